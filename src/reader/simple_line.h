// The common line read straight from the input buffer: Width numbers of one or two decimal digits
// with a single blank or tab between them, ended by CR LF or LF. Such a line gives the same
// numbers as Width ReadNumber calls and a NextLine; every other line is left to those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/input_file.h"

namespace hashbin {

// kSimpleLineRoom and ParseSimpleLine: one definition, which the portable kernel also compiles in
// its own namespace.
#include "kernels/generic/simple_line.h"

// Reads the next record when it is a simple line buffered in full; returns false, consuming
// nothing, otherwise.
template <std::size_t Width>
bool ReadSimpleRecord(InputFile& in, std::uint8_t* numbers) {
  if (in.limit() - in.cursor() < kSimpleLineRoom<Width>) return false;
  const std::uint8_t* next = ParseSimpleLine<Width>(in.cursor(), in.limit(), numbers);
  if (next == nullptr) return false;
  in.ConsumeTo(next);
  return true;
}

}  // namespace hashbin
