// An independent model of the input rules and the numeric syntax, written from the rules alone,
// against which the fuzz targets hold the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hashbin_fuzz {

struct ModelInteger {
  bool accepted = false;
  std::int32_t value = 0;      // meaningful only when accepted
  std::int32_t error_pos = 0;  // 1-based position of the failure, 0 when accepted
};

// The numeric syntax: leading spaces, one sign, a decimal or hexadecimal magnitude.
ModelInteger ModelParseInteger(std::string_view text);

struct ModelOutput {
  std::string lines;     // every line a failure-free run writes, or the lines before a bad record
  bool invalid = false;  // a record held a token that is not a number
  std::size_t records = 0;
};

// The output of a whole run with no failing system call: records of `width` numbers cut from
// `input` by the reader's rules, each written as its line for `bucket_count` buckets.
ModelOutput ModelRun(std::string_view input, std::size_t width, std::uint16_t bucket_count);

}  // namespace hashbin_fuzz
