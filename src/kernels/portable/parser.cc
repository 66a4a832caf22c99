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
#include "kernels/generic/simple_lines.h"
#include "kernels/generic/line_emitter.h"
// clang-format on

constinit const BlockParser kBlockParser = {"portable", MakeParseTable<SimpleLines>(),
                                            MakeEmitTable<LineEmitter>()};

}  // namespace hashbin::portable
