// The batch kernels of an x86 build, each with the test of this CPU that says whether it may run:
// the same tests as for the block parsers of the same instructions.
#include "library/batch_x86.h"

#include "kernels/block_parser.h"
#include "library/batch.h"

namespace hashbin {

std::vector<const BatchKernel*> UsableBatchKernels() {
  std::vector<const BatchKernel*> usable = {&kPortableBatchKernel};
  for (const BuiltBlockParser& built : BuiltBlockParsers()) {
    if (!built.runs_here) continue;
#if HASHBIN_KERNEL_AVX2
    if (built.parser->name == "avx2") usable.push_back(&kAvx2BatchKernel);
#endif
#if HASHBIN_KERNEL_AVX512
    if (built.parser->name == "avx512") usable.push_back(&kAvx512BatchKernel);
#endif
  }
  return usable;
}

}  // namespace hashbin
