// The portable block parser and the choice among the block parsers.
#include "kernels/block_parser.h"

#include "kernels/portable/portable_emitter.h"
#include "reader/input_file.h"
#include "reader/simple_line.h"

namespace hashbin {
namespace {

template <std::size_t Width>
struct PortableLines {
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    std::size_t lines = 0;
    // Each line needs kSimpleLineRoom<Width> buffered bytes for ParseSimpleLine's reads, so a run
    // with less left stops here and leaves the rest to the caller.
    while (lines < max_lines && in_end - in >= kSimpleLineRoom<Width>) {
      // The record is written to its slot before the line is known to be taken, which the contract
      // allows, as every one of the max_lines slots is the parser's to use.
      const std::uint8_t* next = ParseSimpleLine<Width>(in, in_end, numbers + lines * Width);
      // A line is refused when it fails to parse, ends exactly at in_end, or is followed by the
      // end mark, so every taken line has a byte other than the end mark buffered after it.
      if (next == nullptr || next == in_end || *next == kEndMark) break;
      in = next;
      ++lines;
    }
    return {in, lines};
  }
};

}  // namespace

const BlockParser kPortableBlockParser = {"portable", MakeParseTable<PortableLines>(),
                                          MakeEmitTable<PortableEmitter>()};

std::vector<const BlockParser*> UsableBlockParsers() {
  std::vector<const BlockParser*> usable;
  for (const BuiltBlockParser& built : BuiltBlockParsers()) {
    // Filtering keeps the build's order of preference.
    if (built.runs_here) usable.push_back(built.parser);
  }
  return usable;
}

const BlockParser& FastestBlockParser() { return *UsableBlockParsers().back(); }

}  // namespace hashbin
