// The CPU features of a CPU other than x86: the 16-byte vector registers that the program's own
// build flags let it use (every aarch64; s390x built for z13 or later).
#include "kernels/cpu_features.h"

namespace hashbin {

CpuFeatures DetectCpuFeatures() {
#if defined(__ARM_NEON) || defined(__VX__)
  return kCpuVector16;
#else
  return 0;
#endif
}

}  // namespace hashbin
