// The batch kernels of an x86 build, each in a file of its own built with its own target flags.
#pragma once

#include "library/batch.h"

namespace hashbin {

// AVX2: the keys by table lookups, their buckets eight at a time.
extern const BatchKernel kAvx2BatchKernel;

// AVX-512 and GFNI: the keys of 16 records at a time as GF(2) affine products, and their buckets.
extern const BatchKernel kAvx512BatchKernel;

}  // namespace hashbin
