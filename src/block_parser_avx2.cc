// The AVX2 block parser: each line's bytes classified 32 at a time into bit masks, the common
// form checked on the masks at once, and the numbers taken from the ends of the digit runs.
#include <immintrin.h>

#include "block_parser_x86.h"
#include "common_line_masks.h"

namespace hashbin {
namespace {

// This file is built with -mavx2 -mbmi and its code runs only once the CPU is known to have them:
// everything here has internal linkage, and nothing here calls an inline function of the shared
// headers, whose copy the linker could otherwise keep for the whole program.

constexpr std::size_t kVector = 32;

// One 32-byte vector of a line: its bytes' classes, and for each byte the value of a number that
// would end there (0 for a byte that is not a digit).
struct Classified {
  ByteClasses classes;
  __m256i digits;  // '0'..'9' as 0..9, any other byte as 0
};

Classified Classify(const std::uint8_t* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  // Byte minus '0' is 0..9 exactly for the digits; every other byte wraps to 10..255, and the
  // unsigned minimum with 9 tells the two apart.
  const __m256i value = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
  const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(value, _mm256_set1_epi8(9)), value);
  const __m256i is_separator = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                                               _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')));
  auto mask = [](__m256i lanes) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)));
  };
  Classified out;
  out.classes.digit = mask(is_digit);
  out.classes.separator = mask(is_separator);
  out.classes.cr = mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
  out.classes.lf = mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
  out.classes.end_mark = mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(26)));
  out.digits = _mm256_and_si256(value, is_digit);
  return out;
}

// Each byte's digit plus ten times the digit of the byte before it (`before` holds the vector in
// front, or zeros): at the last digit of a number, the number's value, as no number has more than
// two digits and a byte that is not a digit counts 0. At most 99, so bytes do not overflow.
__m256i NumberValues(__m256i digits, __m256i before) {
  // The 32 bytes shifted up by one across the two 128-bit lanes: byte i takes byte i - 1, byte 0
  // the last byte of `before`.
  const __m256i carry = _mm256_permute2x128_si256(before, digits, 0x21);
  const __m256i previous = _mm256_alignr_epi8(digits, carry, 15);
  // Ten times as 8x + 2x, in 16-bit lanes: a digit shifted by three stays within its byte.
  const __m256i tens =
      _mm256_add_epi8(_mm256_slli_epi16(previous, 3), _mm256_add_epi8(previous, previous));
  return _mm256_add_epi8(digits, tens);
}

template <std::size_t Width>
struct Avx2Lines {
  static constexpr std::size_t kVectors = (kCommonLineWindow<Width> + kVector - 1) / kVector;
  static_assert(kVectors <= 2, "a line window is one 64-bit mask");
  static constexpr std::size_t kLoad = kVectors * kVector;

  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    std::size_t lines = 0;
    alignas(kVector) std::uint8_t values[kLoad];
    while (lines < max_lines && static_cast<std::size_t>(in_end - in) >= kLoad) {
      ByteClasses classes;
      __m256i before = _mm256_setzero_si256();
      for (std::size_t v = 0; v < kVectors; ++v) {
        const Classified part = Classify(in + v * kVector);
        const unsigned shift = static_cast<unsigned>(v * kVector);
        classes.digit |= part.classes.digit << shift;
        classes.separator |= part.classes.separator << shift;
        classes.cr |= part.classes.cr << shift;
        classes.lf |= part.classes.lf << shift;
        classes.end_mark |= part.classes.end_mark << shift;
        _mm256_store_si256(reinterpret_cast<__m256i*>(values + v * kVector),
                           NumberValues(part.digits, before));
        before = part.digits;
      }
      const CommonLine line = JudgeCommonLine<Width>(classes);
      if (line.number_ends == 0) break;
      // One number per set bit, lowest first: the value at the bit's byte.
      std::uint64_t ends = line.number_ends;
      std::uint8_t* out = numbers + lines * Width;
      for (std::size_t i = 0; i < Width; ++i) {
        out[i] = values[__builtin_ctzll(ends)];
        ends &= ends - 1;
      }
      in += line.length;
      ++lines;
    }
    return {in, lines};
  }
};

}  // namespace

constinit const BlockParser kAvx2BlockParser = {"avx2", MakeParseTable<Avx2Lines>()};

}  // namespace hashbin
