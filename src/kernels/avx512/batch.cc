// The AVX-512 batch kernel of libhashbin: the keys of 16 records at a time by the emitter's GF(2)
// affine steps, and their buckets in the same vectors.

#include "library/batch.h"

#include <cstring>

#include "kernels/avx512/emitter.h"
#include "kernels/avx512/intrinsics.h"

// Everything built here with the kernel's flags is in its namespace (see emitter.h); no inline
// function of the standard library is called.
namespace hashbin::avx512 {
namespace {

template <std::size_t Width>
struct Avx512Batch {
  // A group's loads reach at most one record past its 16 (the emitter's rule); groups that would
  // pass the caller's records go through a copy padded with zeros.
  static constexpr std::size_t kGroupReach = kKeyGroup + 1;

  template <typename Store>
  static void Groups(const std::uint8_t* records, std::size_t count, Store store) {
    std::size_t g = 0;
    for (; g + kGroupReach <= count; g += kKeyGroup) {
      store(g, kKeyGroup, KeysOfGroup<Width>(records + g * Width));
    }
    if (g == count) return;
    alignas(64) std::uint8_t tail[(kKeyGroup + kGroupReach) * Width] = {};
    const std::size_t rest = count - g;
    std::memcpy(tail, records + g * Width, rest * Width);
    for (std::size_t t = 0; t < rest; t += kKeyGroup) {
      store(g + t, rest - t < kKeyGroup ? rest - t : kKeyGroup,
            KeysOfGroup<Width>(tail + t * Width));
    }
  }

  static void Keys(const std::uint8_t* records, std::size_t count, std::uint32_t* keys) {
    Groups(records, count, [keys](std::size_t at, std::size_t lanes, __m512i group) {
      const auto mask = static_cast<__mmask16>((1u << lanes) - 1u);
      _mm512_mask_storeu_epi32(keys + at, mask, group);
    });
  }

  static void Buckets(const std::uint8_t* records, std::size_t count, std::uint16_t n,
                      std::uint16_t* buckets) {
    Groups(records, count, [buckets, n](std::size_t at, std::size_t lanes, __m512i group) {
      const auto mask = static_cast<__mmask16>((1u << lanes) - 1u);
      _mm512_mask_cvtepi32_storeu_epi16(buckets + at, mask, BucketsOf(group, n));
    });
  }
};

}  // namespace

extern const BatchKernel kBatchKernel = MakeBatchKernel<Avx512Batch>("avx512", RecordWidths{});

}  // namespace hashbin::avx512
