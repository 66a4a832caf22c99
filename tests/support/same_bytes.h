// Compares long outputs without printing megabytes: sizes and the first difference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace hashbin::test {

// On a mismatch it gives both sizes and the first differing byte (the shorter length when one is a
// prefix of the other), then up to 80 bytes of each side around that byte.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  // The window starts 40 bytes before the difference: a difference at 100 shows bytes 60 to 139,
  // and one at 10 shows bytes from 0; `substr` stops at the end.
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "got " << actual.size() << " bytes, expected " << expected.size()
         << "; first difference at byte " << at
         << "\n  got:      " << ::testing::PrintToString(std::string(actual.substr(from, 80)))
         << "\n  expected: " << ::testing::PrintToString(std::string(expected.substr(from, 80)));
}

}  // namespace hashbin::test
