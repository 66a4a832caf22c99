// The block parsers of a build for a CPU without kernels of its own, or one that forces the
// portable path: the portable ones alone, which run on every CPU.
#include "block_parser.h"

namespace hashbin {

std::vector<BuiltBlockParser> BuiltBlockParsers() {
  return {{&kPortableBlockParser, true}, {&kSwarBlockParser, true}};
}

}  // namespace hashbin
