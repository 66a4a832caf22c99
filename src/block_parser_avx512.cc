// The AVX-512 block parser: 64 input bytes at a time classified straight into mask registers
// (digits, separators, CR, LF, end mark), the common form of all the lines they cover checked on
// the masks at once, and the numbers of those lines gathered from the ends of their digit runs by
// one compress; and its emitter.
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

// This file is built with -mavx512bw -mavx512vbmi -mavx512vbmi2 -mgfni -mbmi -mbmi2 and its code
// runs only once the CPU is known to have them: everything here has internal linkage, and nothing
// here calls an inline function of the shared headers, whose copy the linker could otherwise keep
// for the whole program.

// The bits of `x` at the set bits of `m`, packed to the bottom in order.
inline std::uint64_t PackBits(std::uint64_t x, std::uint64_t m) {
#if defined(__x86_64__) || defined(_M_X64)
  return _pext_u64(x, m);
#else
  // A 32-bit build has the 32-bit instruction only.
  const auto low = static_cast<std::uint32_t>(m);
  return _pext_u32(static_cast<std::uint32_t>(x), low) |
         (std::uint64_t{
              _pext_u32(static_cast<std::uint32_t>(x >> 32), static_cast<std::uint32_t>(m >> 32))}
          << __builtin_popcount(low));
#endif
}

// 64 input bytes classified into masks (bit i for byte i), and the value of each number at its
// last digit.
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
};

// In the sequence of number ends and LFs of common lines, in order, every (Width + 1)-th is an
// LF: the bits of those places.
template <std::size_t Width>
constexpr std::uint64_t LineEndPlaces() {
  std::uint64_t places = 0;
  for (std::size_t i = Width; i < 64; i += Width + 1) places |= std::uint64_t{1} << i;
  return places;
}

// Serves all the common lines of each window at once. The window's region runs to its last LF
// that has a byte after it in the window; in it, one set of whole-window mask steps marks every
// byte that breaks the common form, at a byte of the line it breaks, and the lines before the
// first mark are common but for their count of numbers. The counts are checked together: in the
// sequence of number ends and LFs, each LF must come after Width more ends. The numbers of every
// served line are then gathered by one compress and stored at once. The next window starts after
// the last line served; a line not served whose LF is in the region is not common, and the
// parser stops there.
// The values at the set bits of `ends`, packed to the front in order: the numbers of `lines`
// lines, at most 32 (each takes a digit and the byte after it).
template <std::size_t Width>
inline void Take(const Avx512Window& window, std::uint64_t ends, std::size_t lines,
                 std::uint8_t* numbers) {
  const __m512i packed = _mm512_maskz_compress_epi8(ends, window.values);
  _mm512_mask_storeu_epi8(numbers, ~std::uint64_t{0} >> (64 - lines * Width), packed);
}

template <std::size_t Width>
struct Avx512Lines {
  static_assert(kCommonLineWindow<Width> <= 64, "a common line and the byte after it fit a window");

  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    constexpr std::size_t kBytes = 64;
    std::size_t lines = 0;
    while (lines < max_lines && static_cast<std::size_t>(in_end - in) >= kBytes) {
      const Avx512Window window(in);
      const ByteClasses& c = window.classes;
      // LFs with the byte after them in the window; none means the first line is not common,
      // as a common line and the byte after it are never longer than the window.
      const std::uint64_t lf = c.lf & (~std::uint64_t{0} >> 1);
      if (lf == 0) break;
      const unsigned last_lf = 63u - static_cast<unsigned>(__builtin_clzll(lf));
      const std::uint64_t region = (std::uint64_t{2} << last_lf) - 1;
      const std::uint64_t digit = c.digit;
      const std::uint64_t line_starts = (lf << 1) | 1;
      const std::uint64_t broken =
          region &
          (~(digit | c.separator | c.cr | c.lf)              // a byte of no common line
           | (line_starts & ~digit)                          // a line not starting with a digit
           | (c.separator & ~((digit << 1) & (digit >> 1)))  // a separator not between digits
           | (c.cr & ~(lf >> 1))                             // a CR not before an LF
           | (lf & ~((digit | c.cr) << 1))                   // an LF after neither digit nor CR
           | (digit & (digit << 1) & (digit << 2))           // a third digit in a row
           | (lf & (c.end_mark >> 1)));                      // an LF before the end mark
      // The LFs before the first mark (all when none): each ends a common line but for its count.
      const std::uint64_t whole_lines = lf & ~broken & (broken - 1);
      const std::uint64_t number_ends = digit & ~(digit >> 1);
      // The place of the first LF out of its place among the ends and LFs of the region; the
      // lines up to it have Width numbers each.
      const std::uint64_t sequence = (number_ends | lf) & region;
      const std::uint64_t misplaced = PackBits(lf, sequence) ^ LineEndPlaces<Width>();
      const std::size_t counted = static_cast<std::size_t>(
          (misplaced == 0 ? 64 : __builtin_ctzll(misplaced)) / (Width + 1));
      std::size_t served = static_cast<std::size_t>(__builtin_popcountll(whole_lines));
      served = counted < served ? counted : served;
      served = max_lines - lines < served ? max_lines - lines : served;
      if (served == 0) break;
      const std::size_t region_lines = static_cast<std::size_t>(__builtin_popcountll(lf));
      if (served != region_lines) {
        // A line of the region is not served (not common, or past `max_lines`): the served lines
        // end at the LF of the last of them, and the parser stops there.
        std::uint64_t served_lfs = lf;
        for (std::size_t i = served; i < region_lines; ++i) {
          served_lfs &= ~(std::uint64_t{1} << (63 - __builtin_clzll(served_lfs)));
        }
        const unsigned end = 64u - static_cast<unsigned>(__builtin_clzll(served_lfs));
        Take<Width>(window, number_ends & (~std::uint64_t{0} >> (64 - end)), served,
                    numbers + lines * Width);
        return {in + end, lines + served};
      }
      // The next window starts after the region, an address that depends on the LFs alone, so
      // that the checks of this window and the loads of the next overlap.
      Take<Width>(window, number_ends & region, served, numbers + lines * Width);
      in += last_lf + 1;
      lines += region_lines;
    }
    return {in, lines};
  }
};

}  // namespace

constinit const BlockParser kAvx512BlockParser = {"avx512", MakeParseTable<Avx512Lines>(),
                                                  MakeEmitTable<Avx512Emitter>()};

}  // namespace hashbin
