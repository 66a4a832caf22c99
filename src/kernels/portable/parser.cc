// The portable block parser: the simple lines read a byte at a time, in C++ for every CPU.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/block_parser.h"
#include "reader/input_file.h"
#include "record/crc32.h"

namespace hashbin::portable {

// This kernel's own copies of the shared scalar code; the emitter uses them, so comes after.
// clang-format off
#include "kernels/generic/scalar.h"
#include "kernels/generic/simple_line.h"
#include "kernels/generic/line_emitter.h"
// clang-format on

template <std::size_t Width>
struct SimpleLines {
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    std::size_t lines = 0;
    while (lines < max_lines && in_end - in >= kSimpleLineRoom<Width>) {
      const std::uint8_t* next = ParseSimpleLine<Width>(in, in_end, numbers + lines * Width);
      if (next == nullptr || next == in_end || *next == kEndMark) break;
      in = next;
      ++lines;
    }
    return {in, lines};
  }
};

constinit const BlockParser kBlockParser = {"portable", MakeParseTable<SimpleLines>(),
                                            MakeEmitTable<LineEmitter>()};

}  // namespace hashbin::portable
