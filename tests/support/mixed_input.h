// Generated input of every form the reader accepts, mixed with plain lines, with the records it
// must give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"

namespace hashbin::test {

struct MixedInput {
  std::string text;
  std::vector<Record> records;  // known by construction, not by reading `text`
};

// `record_count` records of `width` numbers, odd records landing at every spot of a read buffer,
// also across its ends; after them a Ctrl-Z and a line that must never be read.
MixedInput MakeMixedInput(std::size_t record_count, int width, std::uint32_t seed);

}  // namespace hashbin::test
