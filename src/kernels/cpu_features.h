// The CPU features that a kernel may need, and the one test of this CPU for them.
#pragma once

#include <cstdint>

namespace hashbin {

// A set of features, one bit each. The build's kernel table names them without the kCpu prefix.
using CpuFeatures = std::uint32_t;

inline constexpr CpuFeatures kCpuSse2 = 1u << 0;
inline constexpr CpuFeatures kCpuAvx2 = 1u << 1;
inline constexpr CpuFeatures kCpuBmi = 1u << 2;
inline constexpr CpuFeatures kCpuBmi2 = 1u << 3;
inline constexpr CpuFeatures kCpuAvx512bw = 1u << 4;
inline constexpr CpuFeatures kCpuAvx512vbmi = 1u << 5;
inline constexpr CpuFeatures kCpuAvx512vbmi2 = 1u << 6;
inline constexpr CpuFeatures kCpuGfni = 1u << 7;
// 16-byte vector registers on a CPU other than x86 (aarch64, s390x from z13 on): there the
// program's own build flags say whether it may use them, not a question to the CPU.
inline constexpr CpuFeatures kCpuVector16 = 1u << 8;

// The features of this CPU. Built with the program's own flags, never a kernel's: it runs before
// any kernel is known to be safe. One file per CPU family, chosen by the build.
CpuFeatures DetectCpuFeatures();

}  // namespace hashbin
