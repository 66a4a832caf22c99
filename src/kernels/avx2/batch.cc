// The AVX2 batch kernel of libhashbin: the keys by the emitter's per-position tables, their
// buckets eight at a time in 32-bit lanes.
#include "library/batch.h"

#include <immintrin.h>

#include "kernels/avx2/emitter.h"

// Everything built here with the kernel's flags is in its namespace (see emitter.h); no inline
// function of the standard library is called.
namespace hashbin::avx2 {
namespace {

template <std::size_t Width>
struct Avx2Batch {
  static void Keys(const std::uint8_t* records, std::size_t count, std::uint32_t* keys) {
    for (std::size_t i = 0; i < count; ++i) keys[i] = RecordKey<Width>(records + i * Width);
  }

  static void Buckets(const std::uint8_t* records, std::size_t count, std::uint16_t n,
                      std::uint16_t* buckets) {
    const __m256i lanes_n = _mm256_set1_epi32(n);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
      const __m256i lanes = GroupBuckets<Width>(records + i * Width, lanes_n);
      // Each bucket fits 16 bits: the eight go out in one 128-bit store.
      const __m128i packed =
          _mm_packus_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buckets + i), packed);
    }
    for (; i < count; ++i) {
      const __m256i lanes =
          BucketsOf(_mm256_set1_epi32(static_cast<int>(KeyRegister<Width>(records + i * Width))),
                    Width, lanes_n);
      buckets[i] = static_cast<std::uint16_t>(_mm256_cvtsi256_si32(lanes));
    }
  }
};

}  // namespace

extern const BatchKernel kBatchKernel = MakeBatchKernel<Avx2Batch>("avx2", RecordWidths{});

}  // namespace hashbin::avx2
