// The AVX-512 block parser: 64 input bytes at a time classified straight into mask registers
// (digits, separators, CR, LF, end mark), the common form of all the lines they cover checked on
// the masks at once, and the numbers of those lines gathered from the ends of their digit runs by
// one compress; and its emitter.
#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/avx512/emitter.h"
#include "kernels/avx512/intrinsics.h"
#include "kernels/block_parser.h"
#include "kernels/kernel_table.h"

namespace hashbin::avx512 {

#include "kernels/generic/common_lines.h"

namespace {

// This file is built with -mavx512bw -mavx512vbmi -mavx512vbmi2 -mgfni -mbmi -mbmi2 and its code
// runs only once the CPU is known to have them: all of it lives in the kernel's namespace, and it
// calls no inline function of another, whose copy built with these flags the linker could
// otherwise keep for the whole program.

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

// The low `count` bits of `x` (all for 64).
inline std::uint64_t LowBits(std::uint64_t x, unsigned count) {
#if defined(__x86_64__) || defined(_M_X64)
  return _bzhi_u64(x, count);
#else
  return count >= 64 ? x : x & ((std::uint64_t{1} << count) - 1);
#endif
}

// 64 input bytes classified into masks (bit i for byte i), and their digits.
struct Avx512Block {
  ByteClasses classes;
  __m512i digits;  // each digit as 0..9, every other byte as 0

  explicit Avx512Block(const std::uint8_t* p) {
    const __m512i bytes = _mm512_loadu_si512(p);
    // Byte minus '0' is 0..9 exactly for the digits; every other byte wraps to 10..255.
    const __m512i value = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    classes.digit = _mm512_cmple_epu8_mask(value, _mm512_set1_epi8(9));
    classes.separator = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
                        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t'));
    classes.cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    classes.lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    classes.end_mark = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(26));
    digits = _mm512_maskz_mov_epi8(classes.digit, value);
  }
};

// Each byte's digit plus ten times the digit before it (the last byte of the block before, for
// byte 0): at the last digit of a number, the number's value, as no number of a common line has
// three digits. Ten times is 8x + 2x in 16-bit lanes, where a digit shifted by three stays within
// its byte.
inline __m512i NumberValues(__m512i before, __m512i digits) {
  // Byte i of a permutation of (before, digits) by this index takes byte 63 + i: byte i - 1 of
  // `digits`, or the last byte of `before`. Made here, not at namespace scope, where it would run
  // at the program's start on any CPU.
  const __m512i previous_byte =
      _mm512_set_epi8(126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112,
                      111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98, 97, 96,
                      95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77,
                      76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63);
  const __m512i previous = _mm512_permutex2var_epi8(before, previous_byte, digits);
  const __m512i tens =
      _mm512_add_epi8(_mm512_slli_epi16(previous, 3), _mm512_add_epi8(previous, previous));
  return _mm512_add_epi8(digits, tens);
}

// The values at the set bits of `ends`, packed to the front in order; the first `count` of them
// (at most 32: each number takes a digit and the byte after it) are stored.
inline void TakeNumbers(__m512i values, std::uint64_t ends, std::size_t count,
                        std::uint8_t* numbers) {
  const __m512i packed = _mm512_maskz_compress_epi8(ends, values);
  _mm512_mask_storeu_epi8(numbers, (std::uint64_t{1} << count) - 1, packed);
}

// In the sequence of number ends and LFs of common lines, in order, an LF follows every Width
// ends. kLineEndPlaces<Width>.row[0][open] has the bits of the LFs' places in a block whose first
// line has `open` numbers before the block.
template <std::size_t Width>
constexpr std::array<std::array<std::uint64_t, Width + 1>, 1> MakeLineEndPlaces() {
  std::array<std::array<std::uint64_t, Width + 1>, 1> places{};
  for (std::size_t open = 0; open <= Width; ++open) {
    for (std::size_t i = Width - open; i < 64; i += Width + 1) {
      places[0][open] |= std::uint64_t{1} << i;
    }
  }
  return places;
}
template <std::size_t Width>
constexpr PlainTable<std::uint64_t, 1, Width + 1> kLineEndPlaces =
    Plain(MakeLineEndPlaces<Width>());

// Serves the common lines block by block: 64-byte blocks at a fixed stride from the first line,
// so that the loads and the classification of a block never wait for the lines before it. The
// mask steps of a block look one byte past each edge, into the block before (kept from the step
// before; the first block starts a line) and the block after (loaded a step ahead). They mark
// every byte that breaks the common form at a byte of the line it breaks: a byte that no common
// line has; a separator not between two digits; a CR not before an LF; a third digit in a row; an
// LF before the end mark. The count of numbers per line is checked on the sequence of number ends
// and LFs in order (pext of the LFs out of both): each LF must come after Width ends. That count
// also refuses what the marks let pass: a line that is empty or a lone CR, so that every line
// starts with a digit and every LF follows a digit or a CR LF. A block without a mark
// or a misplaced LF has every number and line of it taken (the numbers by one compress, those of
// a line running on into the next block too); otherwise the lines before the first fault are
// served and the parser stops there, as it does at the last block it can read whole with the
// block after it.
template <std::size_t Width>
struct Avx512Lines {
  static_assert(Width >= 1 && 2 * Width <= 64, "a line holds at most 32 numbers");

  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    constexpr std::ptrdiff_t kBytes = 64;
    if (in_end - in < kBytes || max_lines == 0) return {in, 0};
    const std::size_t capacity = max_lines * Width;
    // The block before, as far as the steps look back into it: its last byte ends a line.
    std::uint64_t before_digit = 0;
    __m512i before_digits = _mm512_setzero_si512();
    const std::uint8_t* line_end = in;  // after the last line served
    std::size_t lines = 0;
    std::size_t taken = 0;  // numbers stored, those of the line not yet ended too
    std::size_t open = 0;   // numbers of the line not yet ended
    const std::uint8_t* base = in;
    Avx512Block block(base);
    for (;;) {
      const bool ahead = in_end - base >= 2 * kBytes;
      // The first byte of the block after; when it cannot be read, taken as an end mark, which
      // leaves to the next call every line that it would end or continue.
      const Avx512Block next = ahead ? Avx512Block(base + kBytes) : block;
      const std::uint64_t next_digit = ahead ? next.classes.digit & 1 : 0;
      const std::uint64_t next_lf = ahead ? next.classes.lf & 1 : 0;
      const std::uint64_t next_end_mark = ahead ? next.classes.end_mark & 1 : 1;

      const ByteClasses& c = block.classes;
      const std::uint64_t digit = c.digit;
      const std::uint64_t after_digit = (digit << 1) | (before_digit >> 63);
      const std::uint64_t after_two_digits = after_digit & ((digit << 2) | (before_digit >> 62));
      const std::uint64_t before_a_digit = (digit >> 1) | (next_digit << 63);
      const std::uint64_t broken =
          ~(digit | c.separator | c.cr | c.lf) | (c.separator & ~(after_digit & before_a_digit)) |
          (c.cr & ~((c.lf >> 1) | (next_lf << 63))) | (digit & after_two_digits) |
          (c.lf & ((c.end_mark >> 1) | (next_end_mark << 63)));
      const std::uint64_t ends = digit & ~before_a_digit;
      const std::uint64_t sequence = ends | c.lf;
      const std::uint64_t packed_lfs = PackBits(c.lf, sequence);
      const std::uint64_t misplaced =
          LowBits(packed_lfs ^ kLineEndPlaces<Width>.row[0][open],
                  static_cast<unsigned>(__builtin_popcountll(sequence)));
      const std::size_t block_lines = static_cast<std::size_t>(__builtin_popcountll(c.lf));
      const __m512i values = NumberValues(before_digits, block.digits);
      const std::size_t block_numbers = static_cast<std::size_t>(__builtin_popcountll(ends));

      if (!ahead || (broken | misplaced) != 0 || block_lines > max_lines - lines) {
        // The lines before the first mark, those before the first misplaced LF, and at most
        // `max_lines` in all.
        const std::uint64_t whole = c.lf & ~broken & (broken - 1);
        const std::uint64_t counted = packed_lfs & ((misplaced & (0 - misplaced)) - 1);
        std::size_t served = static_cast<std::size_t>(__builtin_popcountll(whole));
        const auto counted_lines = static_cast<std::size_t>(__builtin_popcountll(counted));
        served = counted_lines < served ? counted_lines : served;
        served = max_lines - lines < served ? max_lines - lines : served;
        if (!ahead) {
          // A line starting less than kCommonLineWindow<Width> - 1 bytes before the end is left
          // to the portable parser, which needs that room for its reads, so that both take the
          // same lines of any buffer.
          const auto room = static_cast<unsigned>(in_end - base) - (kCommonLineWindow<Width> - 1);
          const std::size_t room_lines =
              1 + static_cast<std::size_t>(__builtin_popcountll(LowBits(c.lf, room)));
          served = room_lines < served ? room_lines : served;
        }
        if (served == 0) return {line_end, lines};
        std::uint64_t served_lfs = c.lf;
        for (std::size_t i = 1; i < served; ++i) served_lfs &= served_lfs - 1;
        const unsigned end = static_cast<unsigned>(__builtin_ctzll(served_lfs)) + 1;
        TakeNumbers(values, ends, served * Width - open, numbers + taken);
        return {base + end, lines + served};
      }

      // Every line of the block is served, and the numbers of the line that runs on are kept.
      TakeNumbers(values, ends, capacity - taken < block_numbers ? capacity - taken : block_numbers,
                  numbers + taken);
      taken += block_numbers;
      lines += block_lines;
      if (c.lf != 0) {
        const unsigned last_lf = 63u - static_cast<unsigned>(__builtin_clzll(c.lf));
        line_end = base + last_lf + 1;
        open = static_cast<std::size_t>(__builtin_popcountll(ends >> last_lf));
      } else {
        open += block_numbers;
      }
      if (lines == max_lines) return {line_end, lines};
      before_digit = digit;
      before_digits = block.digits;
      block = next;
      base += kBytes;
    }
  }
};

}  // namespace

constinit const BlockParser kBlockParser = {"avx512", MakeParseTable<Avx512Lines>(),
                                            MakeEmitTable<Avx512Emitter>()};

}  // namespace hashbin::avx512
