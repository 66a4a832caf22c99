// The x86 block parsers, each in a file of its own built with its own target flags.
#pragma once

#include "kernels/block_parser.h"

namespace hashbin {

// AVX2 and BMI1: 64 bytes classified at a time, with two 32-byte vectors.
extern const BlockParser kAvx2BlockParser;

// AVX-512 BW, VBMI and VBMI2, GFNI, BMI1 and BMI2: 64 bytes classified at a time, the numbers of
// all the lines they hold gathered by one compress; the keys as GF(2) affine products, 16 records
// at a time.
extern const BlockParser kAvx512BlockParser;

}  // namespace hashbin
