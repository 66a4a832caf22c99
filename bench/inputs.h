// The benchmarks' inputs in memory: the same seeded draws as packed records and as a user's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draws.h"

namespace hashbin_bench {

// One seed for every benchmark, so that their figures speak of the same records.
constexpr std::uint64_t kSeed = 20240601;

// The records of `count` draws of the width's default ball count, back to back.
inline std::vector<std::uint8_t> MakeRecords(unsigned width, std::size_t count) {
  std::vector<std::uint8_t> records(width * count);
  SplitMix64 random{kSeed};
  for (std::size_t i = 0; i < count; ++i) {
    Draw(random, width, DefaultMax(width), &records[i * width]);
  }
  return records;
}

// The same draws as the text file a user would feed in, CR LF ended.
inline std::string MakeInput(unsigned width, std::size_t count) {
  const std::vector<std::uint8_t> records = MakeRecords(width, count);
  std::string text(MaxDrawLine(width) * count, '\0');
  char* p = text.data();
  for (std::size_t i = 0; i < count; ++i) {
    p = AppendDrawLine(p, &records[i * width], width, true);
  }
  text.resize(static_cast<std::size_t>(p - text.data()));
  return text;
}

}  // namespace hashbin_bench
