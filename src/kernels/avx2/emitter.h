// The AVX2 emitter: each output line's digits made and placed by vector steps, and the buckets
// of eight records at once in 32-bit lanes.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/block_parser.h"
#include "record/crc32.h"

// Only the AVX2 kernel includes this, built with its target flags (AVX2, BMI1): all of it, the
// shared scalar code included, lives in the kernel's namespace, so that the linker never takes
// its code for another file's.
namespace hashbin::avx2 {

#include "kernels/generic/scalar.h"

// Where the bytes of an output line's numbers' slots ("dd " each) and of the "/ " after them come
// from, for the 32-byte vectors that write them. Each 128-bit lane of a vector writes 16 bytes of
// the line from the digits of eight numbers of the record, from `first[lane]` on: the lane's first
// number, or the other lane's when its eight cover both, so that one load serves the two.
template <std::size_t Width>
struct LineLayout {
  static constexpr std::size_t kText = 3 * Width + 2;
  static constexpr std::size_t kVectors = (kText + 2 * 16 - 1) / (2 * 16);
  std::size_t first[2 * kVectors] = {};
  // Per byte: the byte of the lane's digits (the tens of its eight numbers, then their ones) that
  // gives it, or 0x80 for none (a byte shuffle then gives 0); and what to OR in: '0' over a digit,
  // a blank, the slash.
  std::uint8_t digit[kVectors][32] = {};
  std::uint8_t fill[kVectors][32] = {};
};

template <std::size_t Width>
constexpr LineLayout<Width> MakeLineLayout() {
  LineLayout<Width> layout;
  constexpr std::size_t kSlots = 3 * Width;
  for (std::size_t lane = 0; lane < 2 * LineLayout<Width>::kVectors; ++lane) {
    const std::size_t start = lane * 16;
    const std::size_t end = start + 16 < kSlots ? start + 16 : kSlots;
    if (lane % 2 == 1 && (start >= kSlots || (end - 1) / 3 < layout.first[lane - 1] + 8)) {
      layout.first[lane] = layout.first[lane - 1];
    } else {
      layout.first[lane] = start < kSlots ? start / 3 : 0;
    }
    for (std::size_t b = 0; b < 16; ++b) {
      const std::size_t at = start + b;
      std::uint8_t& digit = layout.digit[lane / 2][lane % 2 * 16 + b];
      std::uint8_t& fill = layout.fill[lane / 2][lane % 2 * 16 + b];
      digit = 0x80;
      if (at < kSlots && at % 3 != 2) {
        digit = static_cast<std::uint8_t>(at / 3 - layout.first[lane] + 8 * (at % 3));
        fill = '0';
      } else if (at < kSlots + 2) {
        fill = at < kSlots ? ' ' : "/ "[at - kSlots];
      }
    }
  }
  return layout;
}

template <std::size_t Width>
constexpr LineLayout<Width> kLineLayout = MakeLineLayout<Width>();

// The digits of 8 numbers (0..99) at `low` and of 8 at `high`: in each 128-bit lane, the tens of
// its eight numbers in bytes 0..7 and the ones in bytes 8..15, as 0..9. The numbers go to 16-bit
// lanes; the tens are n * 6554 >> 16, and the low half of n * 6554 is the tenth's fraction, which
// times 10 gives the ones in its high half (both exact up to n = 16383).
inline __m256i Digits(const std::uint8_t* low, const std::uint8_t* high) {
  __m128i bytes;
  if (low == high) {
    std::uint64_t eight;
    std::memcpy(&eight, low, sizeof eight);
    bytes = _mm_set1_epi64x(static_cast<long long>(eight));
  } else {
    bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
  }
  const __m256i n = _mm256_cvtepu8_epi16(bytes);
  const __m256i tenth = _mm256_set1_epi16(6554);
  const __m256i tens = _mm256_mulhi_epu16(n, tenth);
  const __m256i ones = _mm256_mulhi_epu16(_mm256_mullo_epi16(n, tenth), _mm256_set1_epi16(10));
  return _mm256_packus_epi16(tens, ones);
}

// The numbers' slots and "/ " of a record's line, one 32-byte store per vector of the layout,
// then the bucket's eight bytes of text after them; returns the line's end. Writes up to the end
// of the last vector (at most 30 bytes past the "/ ") and 8 bytes from the bucket's text on.
template <std::size_t Width>
inline char* WriteLine(const std::uint8_t* record, char* out, const char* bucket_text) {
  constexpr const LineLayout<Width>& layout = kLineLayout<Width>;
  constexpr std::size_t kWritten = 32 * LineLayout<Width>::kVectors > LineLayout<Width>::kText + 8
                                       ? 32 * LineLayout<Width>::kVectors
                                       : LineLayout<Width>::kText + 8;
  static_assert(kWritten <= LineLayout<Width>::kText + 3 + kEmitSlack,
                "a line of the shortest bucket text is followed by the emitter's slack");
  [&]<std::size_t... V>(std::index_sequence<V...>) {
    ((_mm256_storeu_si256(
         reinterpret_cast<__m256i*>(out + 32 * V),
         _mm256_or_si256(_mm256_shuffle_epi8(
                             Digits(record + layout.first[2 * V], record + layout.first[2 * V + 1]),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.digit[V]))),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.fill[V]))))),
     ...);
  }
  (std::make_index_sequence<LineLayout<Width>::kVectors>{});
  std::uint64_t text;
  std::memcpy(&text, bucket_text, sizeof text);
  std::memcpy(out + LineLayout<Width>::kText, &text, sizeof text);
  return out + LineLayout<Width>::kText +
         static_cast<unsigned char>(bucket_text[kBucketTextSize - 1]);
}

// The buckets of 8 records from their CRC registers, in 32-bit lanes: the key (register plus
// Width, 0 taken as 1), then the scramble and scale of BucketOf, on eight lanes at once.
inline __m256i BucketsOf(__m256i registers, std::uint32_t width, __m256i n) {
  using Lanes = std::uint32_t __attribute__((vector_size(32)));
  __m256i x = _mm256_add_epi32(registers, _mm256_set1_epi32(static_cast<int>(width)));
  x = _mm256_sub_epi32(x, _mm256_cmpeq_epi32(x, _mm256_setzero_si256()));  // 0 becomes 1
  return reinterpret_cast<__m256i>(
      ScrambleAndScale<Lanes>(reinterpret_cast<Lanes>(x), reinterpret_cast<Lanes>(n)));
}

// The buckets of the 8 records from `group` on.
template <std::size_t Width>
inline __m256i GroupBuckets(const std::uint8_t* group, __m256i n) {
  const __m256i registers =
      _mm256_setr_epi32(static_cast<int>(KeyRegister<Width>(group)),
                        static_cast<int>(KeyRegister<Width>(group + Width)),
                        static_cast<int>(KeyRegister<Width>(group + 2 * Width)),
                        static_cast<int>(KeyRegister<Width>(group + 3 * Width)),
                        static_cast<int>(KeyRegister<Width>(group + 4 * Width)),
                        static_cast<int>(KeyRegister<Width>(group + 5 * Width)),
                        static_cast<int>(KeyRegister<Width>(group + 6 * Width)),
                        static_cast<int>(KeyRegister<Width>(group + 7 * Width)));
  return BucketsOf(registers, Width, n);
}

template <std::size_t Width>
struct Avx2Emitter {
  // Eight records at a time: their buckets in one vector, then their lines. The buckets of the
  // next eight are asked for before the lines of these, so that their long chain of multiplies
  // overlaps the writing. The last group reads the numbers of up to 7 records past the last
  // (within the spare records) and writes only the lines asked for.
  static char* Emit(const std::uint8_t* numbers, std::size_t lines, char* out,
                    const LineTexts& texts) {
    if (lines == 0) return out;
    const __m256i n = _mm256_set1_epi32(texts.bucket_count);
    const char* const bucket_texts = texts.bucket_texts;  // not reloaded after each store
    __m256i next = GroupBuckets<Width>(numbers, n);
    for (std::size_t first = 0;; first += 8) {
      const std::uint8_t* group = numbers + first * Width;
      alignas(32) std::uint32_t buckets[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), next);
      const bool more = lines - first > 8;
      if (more) next = GroupBuckets<Width>(group + 8 * Width, n);
      const std::size_t count = more ? 8 : lines - first;
      for (std::size_t r = 0; r < count; ++r) {
        out = WriteLine<Width>(group + r * Width, out, bucket_texts + buckets[r] * kBucketTextSize);
      }
      if (!more) return out;
    }
  }
};

}  // namespace hashbin::avx2
