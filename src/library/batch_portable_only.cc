// The batch kernels of a build without vector kernels: the portable one alone.
#include "library/batch.h"

namespace hashbin {

std::vector<const BatchKernel*> UsableBatchKernels() { return {&kPortableBatchKernel}; }

}  // namespace hashbin
