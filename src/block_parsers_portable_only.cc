// The block parsers of a build for a CPU without kernels of its own, or one that forces the
// portable path: the portable one alone.
#include "block_parser.h"

namespace hashbin {

std::vector<BuiltBlockParser> BuiltBlockParsers() { return {{&kPortableBlockParser, true}}; }

}  // namespace hashbin
