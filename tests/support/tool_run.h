// Running the whole tool on the fake platform, and the lines it should write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "reference.h"
#include "tool/driver.h"

namespace hashbin {

// The output line of one record, from the tests' own reference.
inline std::string ExpectedLine(const std::vector<std::uint8_t>& numbers, std::uint16_t n) {
  return test::RefLine(numbers, n);
}

inline std::string ExpectedLines(std::initializer_list<std::vector<std::uint8_t>> records,
                                 std::uint16_t n) {
  std::string lines;
  for (const auto& record : records) lines += ExpectedLine(record, n);
  return lines;
}

inline int RunOn(FakePlatform& fake, std::size_t width, std::vector<std::string_view> args,
                 const ToolOptions& options = {}) {
  return RunTool(width, args, fake, options);
}

}  // namespace hashbin
