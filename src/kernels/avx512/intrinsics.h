// The intrinsics header for the AVX-512 kernel's files, with GCC's false warning about it kept off.
#pragma once

// GCC 12 starts the results of some AVX-512 intrinsics from an undefined vector, which its
// -Wmaybe-uninitialized takes for a read of an uninitialised value wherever they are inlined; the
// warning is given at the header's lines, so it is silenced for them alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
