// The AVX-512 block parser: 64 input bytes at a time classified straight into mask registers
// (digits, separators, CR, LF, end mark), the common form of each line they cover checked on the
// masks at once, and each line's numbers gathered from the ends of its digit runs by one compress.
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

#include "avx512_emitter.h"
#include "block_parser_x86.h"
#include "common_line_masks.h"

namespace hashbin {
namespace {

// This file is built with -mavx512bw -mavx512vbmi -mavx512vbmi2 -mgfni -mbmi and its code runs only
// once the CPU is known to have them: everything here has internal linkage, and nothing here calls
// an inline function of the shared headers, whose copy the linker could otherwise keep for the
// whole program.

struct Avx512Window {
  ByteClasses classes;
  __m512i values;  // each byte's digit plus ten times the digit before it

  explicit Avx512Window(const std::uint8_t* p) {
    const __m512i bytes = _mm512_loadu_si512(p);
    // Byte minus '0' is 0..9 exactly for the digits; every other byte wraps to 10..255.
    const __m512i value = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    classes.digit = _mm512_cmple_epu8_mask(value, _mm512_set1_epi8(9));
    classes.separator = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
                        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t'));
    classes.cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    classes.lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    classes.end_mark = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(26));
    // Byte i of a permutation by this index takes byte i - 1; the mask zeroes byte 0. Made here,
    // not at namespace scope, where it would run at the program's start on any CPU.
    const __m512i previous_byte = _mm512_set_epi8(
        62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
    // Digits as 0..9 and every other byte as 0; each byte plus ten times the byte before it is,
    // at the last digit of a number, the number's value (no number of a common line has three
    // digits). Ten times is 8x + 2x in 16-bit lanes, where a digit shifted by three stays within
    // its byte.
    const __m512i digits = _mm512_maskz_mov_epi8(classes.digit, value);
    const __m512i previous =
        _mm512_maskz_permutexvar_epi8(~std::uint64_t{1}, previous_byte, digits);
    const __m512i tens =
        _mm512_add_epi8(_mm512_slli_epi16(previous, 3), _mm512_add_epi8(previous, previous));
    values = _mm512_add_epi8(digits, tens);
  }

  // The values at the set bits of `ends`, packed to the front in order: a record's numbers.
  template <std::size_t Width>
  void Take(std::uint64_t ends, std::uint8_t* numbers) const {
    const __m512i record = _mm512_maskz_compress_epi8(ends, values);
    _mm512_mask_storeu_epi8(numbers, (std::uint64_t{1} << Width) - 1, record);
  }
};

template <std::size_t Width>
struct Avx512Lines {
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    return ParseInWindows<Width, Avx512Window>(in, in_end, numbers, max_lines);
  }
};

}  // namespace

constinit const BlockParser kAvx512BlockParser = {"avx512", MakeParseTable<Avx512Lines>(),
                                                  MakeEmitTable<Avx512Emitter>()};

}  // namespace hashbin
