// The CPU features of an x86 CPU, asked of the CPU itself.
#include "kernels/cpu_features.h"

namespace hashbin {

CpuFeatures DetectCpuFeatures() {
  __builtin_cpu_init();
  // Each name must be a literal for the compiler's test, hence one line per feature.
  const struct {
    bool present;
    CpuFeatures feature;
  } tests[] = {
      {__builtin_cpu_supports("sse2") != 0, kCpuSse2},
      {__builtin_cpu_supports("avx2") != 0, kCpuAvx2},
      {__builtin_cpu_supports("bmi") != 0, kCpuBmi},
      {__builtin_cpu_supports("bmi2") != 0, kCpuBmi2},
      {__builtin_cpu_supports("avx512bw") != 0, kCpuAvx512bw},
      {__builtin_cpu_supports("avx512vbmi") != 0, kCpuAvx512vbmi},
      {__builtin_cpu_supports("avx512vbmi2") != 0, kCpuAvx512vbmi2},
      {__builtin_cpu_supports("gfni") != 0, kCpuGfni},
  };
  CpuFeatures features = 0;
  for (const auto& test : tests) {
    if (test.present) features |= test.feature;
  }
  return features;
}

}  // namespace hashbin
