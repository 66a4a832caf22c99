// The simple lines taken one after the other by ParseSimpleLine: the portable block parser, and
// the way on of a faster one for the lines of a rarer form. Without an include guard, and included
// inside a kernel's namespace after simple_line.h (see there) and kernels/block_parser.h.

// Takes lines while each is simple, buffered whole and followed by a byte that is not the end mark.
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
