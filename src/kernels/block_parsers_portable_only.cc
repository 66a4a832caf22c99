// The block parsers of a build for a CPU without kernels of its own, or one that forces the
// portable path: the portable C++ ones alone, the SWAR one where this build's CPU has 16-byte
// vector registers.
#include "kernels/block_parser.h"

namespace hashbin {

std::vector<BuiltBlockParser> BuiltBlockParsers() {
  return {{&kPortableBlockParser, true}, {&kSwarBlockParser, kSwarBlockParserRunsHere}};
}

}  // namespace hashbin
