// The input format as a table of cases: the bytes of an input and the records a run makes of
// them, or where a bad token ends it. The reader tests run it through the fake platform, the
// end-to-end tests through the built programs, and the fuzz seeds are made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"

namespace hashbin::test {

// The numbers of a record as the reader gives them, before only their low 8 bits are stored.
using Numbers = std::vector<std::int32_t>;

struct InputFormatCase {
  std::string name;
  std::size_t width;  // numbers per record: one of the programs' widths
  std::string input;
  std::vector<Numbers> records;  // every record the run writes, in order
  bool invalid = false;          // a bad token ends the run after `records`, with status 1
};

// Every case, each name unique.
const std::vector<InputFormatCase>& InputFormatCases();

// The record as stored: each number's low 8 bits.
Record Stored(const Numbers& numbers);

// The output of a run of the case with `n` buckets: the lines of its records.
std::string ExpectedOutput(const InputFormatCase& c, std::uint16_t n);

}  // namespace hashbin::test
