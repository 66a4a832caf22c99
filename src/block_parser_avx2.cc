// The AVX2 block parser: 64 input bytes at a time classified into bit masks (digits,
// separators, CR, LF, end mark) with two 32-byte vectors, the common form of each line they
// cover checked on the masks at once, and the numbers taken from the ends of the digit runs.
#include <immintrin.h>

#include "block_parser_x86.h"
#include "common_line_masks.h"

namespace hashbin {
namespace {

// This file is built with -mavx2 -mbmi and its code runs only once the CPU is known to have them:
// everything here has internal linkage, and nothing here calls an inline function of the shared
// headers, whose copy the linker could otherwise keep for the whole program.

constexpr std::size_t kVector = 32;

std::uint64_t Mask(__m256i lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

// Each byte's digit plus ten times the digit of the byte before it (`before` holds the vector in
// front, or zeros), where a byte that is not a digit counts 0: at the last digit of a number, the
// number's value, as no number of a common line has more than two digits. At most 99.
__m256i NumberValues(__m256i digits, __m256i before) {
  // The 32 bytes moved up by one across the two 128-bit lanes: byte i takes byte i - 1, byte 0
  // the last byte of `before`.
  const __m256i carry = _mm256_permute2x128_si256(before, digits, 0x21);
  const __m256i previous = _mm256_alignr_epi8(digits, carry, 15);
  // Ten times as 8x + 2x, in 16-bit lanes: a digit shifted by three stays within its byte.
  const __m256i tens =
      _mm256_add_epi8(_mm256_slli_epi16(previous, 3), _mm256_add_epi8(previous, previous));
  return _mm256_add_epi8(digits, tens);
}

struct Avx2Window {
  ByteClasses classes;
  std::uint8_t values[2 * kVector];  // NumberValues of each byte

  explicit Avx2Window(const std::uint8_t* p) {
    __m256i before = _mm256_setzero_si256();
    for (unsigned v = 0; v < 2; ++v) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + v * kVector));
      // Byte minus '0' is 0..9 exactly for the digits; every other byte wraps to 10..255, and the
      // unsigned minimum with 9 tells the two apart.
      const __m256i value = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
      const __m256i is_digit =
          _mm256_cmpeq_epi8(_mm256_min_epu8(value, _mm256_set1_epi8(9)), value);
      const __m256i is_separator =
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')));
      const unsigned shift = v * kVector;
      classes.digit |= Mask(is_digit) << shift;
      classes.separator |= Mask(is_separator) << shift;
      classes.cr |= Mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))) << shift;
      classes.lf |= Mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))) << shift;
      classes.end_mark |= Mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(26))) << shift;
      const __m256i digits = _mm256_and_si256(value, is_digit);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + shift), NumberValues(digits, before));
      before = digits;
    }
  }

  // One number per set bit of `ends`, lowest first: the value at that bit's byte.
  template <std::size_t Width>
  void Take(std::uint64_t ends, std::uint8_t* numbers) const {
    for (std::size_t i = 0; i < Width; ++i) {
      numbers[i] = values[__builtin_ctzll(ends)];
      ends &= ends - 1;
    }
  }
};

template <std::size_t Width>
struct Avx2Lines {
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    return ParseInWindows<Width, Avx2Window>(in, in_end, numbers, max_lines);
  }
};

}  // namespace

constinit const BlockParser kAvx2BlockParser = {"avx2", MakeParseTable<Avx2Lines>(), {}};

}  // namespace hashbin
