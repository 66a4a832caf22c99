// The AVX2 block parser: 64 input bytes at a time classified into bit masks (digits,
// separators, CR, LF, end mark) with two 32-byte vectors, the common form of each line they
// cover checked on the masks at once, and the numbers taken from the ends of the digit runs; its
// emitter is emitter.h.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/avx2/emitter.h"
#include "kernels/block_parser.h"
#include "kernels/kernel_table.h"

// This file is built with -mavx2 -mbmi and its code runs only once the CPU is known to have them:
// all of it lives in the kernel's namespace, and it calls no inline function of another, whose
// copy built with these flags the linker could otherwise keep for the whole program.
namespace hashbin::avx2 {

#include "kernels/generic/common_lines.h"

namespace {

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

// For each 8-bit mask, the positions of its first four set bits, one per byte, lowest first. A
// plain array: the kernel calls no inline function of the standard library either.
struct EndPositions {
  std::uint32_t of[256] = {};
};
constexpr EndPositions MakeEndPositions() {
  EndPositions positions;
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned found = 0;
    for (unsigned bit = 0; bit < 8 && found < 4; ++bit) {
      if ((mask >> bit) & 1) positions.of[mask] |= bit << (8 * found++);
    }
  }
  return positions;
}
constexpr EndPositions kEndPositions = MakeEndPositions();

struct Avx2Window {
  ByteClasses classes;
  std::uint8_t values[2 * kVector];  // NumberValues of each byte
  __m256i last_digits;               // the digits of the second 32 bytes, for the next 64

  // `before` holds the digits of the 32 bytes in front (NumberValues), or zeros at a line start.
  explicit Avx2Window(const std::uint8_t* p, __m256i before = _mm256_setzero_si256()) {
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
    last_digits = before;
  }

  // The `count` values at the set bits of `ends`, lowest first, to `numbers`, which has room for
  // `room` bytes: eight bytes at a time (TakeGroups) when the room has the 3 bytes they may write
  // past the last, else one at a time.
  void TakeAll(std::uint64_t ends, std::size_t count, std::uint8_t* numbers,
               std::size_t room) const {
    if (room < count + 3) {
      for (std::size_t i = 0; i < count; ++i) {
        numbers[i] = values[__builtin_ctzll(ends)];
        ends &= ends - 1;
      }
    } else {
      TakeGroups(ends, numbers);
    }
  }

  // The values at the set bits of `ends`, lowest first, to `numbers`, and up to 3 bytes more past
  // them. Eight bytes at a time: a byte shuffle by the positions of the ends among them (at most
  // four, as a digit follows no end) packs their values, which a 4-byte store puts after those of
  // the bytes before; its extra bytes are written over by the next.
  void TakeGroups(std::uint64_t ends, std::uint8_t* numbers) const {
    for (unsigned group = 0; group < 8; ++group) {
      const unsigned mask = static_cast<unsigned>(ends >> (8 * group)) & 0xFF;
      const __m128i picked =
          _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 8 * group)),
                           _mm_cvtsi32_si128(static_cast<int>(kEndPositions.of[mask])));
      const std::uint32_t four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(picked));
      std::memcpy(numbers, &four, sizeof four);
      numbers += __builtin_popcount(mask);
    }
  }
};

// The common lines from `in` on, 64 bytes after another at fixed places, so that the loads and
// classes of the next bytes never wait for the judgment of the lines before. Each 64 bytes are
// judged as JudgeCommonLines judges a window, with the bits of the 64 bytes before and after
// carried in: a fault marks a byte of the line that has it, and each LF must bring the count of
// numbers since the start to Width per line. The numbers of every end are taken at once, those
// of a line still under way too (written over if it turns out not common). 64 bytes with a fault,
// a line of another count, or too little room left are served line by line up to the first line
// that is not common; from there, and for the last bytes (less than 128), the lines go window by
// window (ParseInWholeWindows).
template <std::size_t Width>
ParsedLines ParseInChunks(const std::uint8_t* in, const std::uint8_t* in_end, std::uint8_t* numbers,
                          std::size_t max_lines) {
  constexpr std::size_t kBytes = 64;
  // The most LFs of common lines in 64 bytes, each line being at least 2 * Width bytes long.
  constexpr std::size_t kMostLineEnds = 63 / (2 * Width) + 1;
  // As many as lines of mostly two-digit numbers (3 * Width - 2 bytes at least) leave room for:
  // these are checked without a branch, any more after one.
  constexpr std::size_t kUsualLineEnds = 63 / (3 * Width - 2) + 1;
  const std::size_t room = max_lines * Width;
  const std::uint8_t* line_start = in;  // the line under way
  std::size_t lines = 0;
  std::size_t pending = 0;  // the numbers of the line under way taken so far
  if (static_cast<std::size_t>(in_end - in) >= 2 * kBytes) {
    Avx2Window current(in);
    std::uint64_t last_digit = 0, last_cr = 0, last_lf = std::uint64_t{1} << 63;  // bit 63s
    for (const std::uint8_t* chunk = in;
         lines < max_lines && static_cast<std::size_t>(in_end - chunk) >= 2 * kBytes;
         chunk += kBytes) {
      const Avx2Window next(chunk + kBytes, current.last_digits);
      const ByteClasses& c = current.classes;
      const ByteClasses& n = next.classes;
      // Each byte's neighbours: the one before and the one before that, and the one after.
      const std::uint64_t digit_before = (c.digit << 1) | (last_digit >> 63);
      const std::uint64_t digit_before_2 = (c.digit << 2) | (last_digit >> 62);
      const std::uint64_t digit_after = (c.digit >> 1) | (n.digit << 63);
      const std::uint64_t faults =
          ~(c.digit | c.separator | c.cr | c.lf) | (c.separator & ~(digit_before & digit_after)) |
          (c.digit & digit_before & digit_before_2) |
          ((((c.lf << 1) | (last_lf >> 63))) & ~c.digit) | (c.cr & ~((c.lf >> 1) | (n.lf << 63))) |
          (c.cr & ~digit_before) | (c.lf & ~(digit_before | (c.cr << 1) | (last_cr >> 63))) |
          (c.lf & ((c.end_mark >> 1) | (n.end_mark << 63)));
      const std::uint64_t ends = c.digit & ~digit_after;
      const std::size_t line_ends = static_cast<std::size_t>(__builtin_popcountll(c.lf));
      const std::size_t taken = lines * Width + pending;
      const std::size_t chunk_ends = static_cast<std::size_t>(__builtin_popcountll(ends));
      // Every LF here ends a line of Width numbers.
      bool common = faults == 0 && line_ends <= kMostLineEnds && lines + line_ends <= max_lines &&
                    taken + chunk_ends + 3 <= room;
      std::uint64_t rest = c.lf;
      auto check = [&](std::size_t line) {
        const std::uint64_t upto = rest ^ (rest - 1);  // through the line's LF
        common &=
            rest == 0 || pending + static_cast<std::size_t>(__builtin_popcountll(ends & upto)) ==
                             (line + 1) * Width;
        rest &= rest - 1;
      };
      for (std::size_t line = 0; line < kUsualLineEnds; ++line) check(line);
      if (line_ends > kUsualLineEnds) {
        for (std::size_t line = kUsualLineEnds; line < kMostLineEnds; ++line) check(line);
      }
      if (!common) {
        // The lines that end here are served one by one up to the first fault, and the rest go
        // window by window.
        const std::uint64_t clean = (faults & (0 - faults)) - 1;
        std::uint64_t through = 0;  // up to the last LF served here
        for (rest = c.lf & clean; rest != 0 && lines < max_lines; rest &= rest - 1) {
          const std::uint64_t upto = rest ^ (rest - 1);
          std::uint64_t own = ends & upto & ~through;
          if (pending + static_cast<std::size_t>(__builtin_popcountll(own)) != Width) break;
          for (std::uint8_t* out = numbers + lines * Width + pending; own != 0; own &= own - 1) {
            *out++ = current.values[__builtin_ctzll(own)];
          }
          through = upto;
          pending = 0;
          ++lines;
        }
        if (through != 0) line_start = chunk + __builtin_popcountll(through);
        break;
      }
      current.TakeGroups(ends, numbers + taken);
      pending = pending + chunk_ends - line_ends * Width;
      lines += line_ends;
      if (c.lf != 0) line_start = chunk + kBytes - __builtin_clzll(c.lf);
      last_digit = c.digit;
      last_cr = c.cr;
      last_lf = c.lf;
      current = next;
    }
  }
  const ParsedLines rest = ParseInWholeWindows<Width, Avx2Window>(
      line_start, in_end, numbers + lines * Width, max_lines - lines);
  return {rest.next, lines + rest.lines};
}

template <std::size_t Width>
struct Avx2Kernel {
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    return ParseInChunks<Width>(in, in_end, numbers, max_lines);
  }
};

}  // namespace

constinit const BlockParser kBlockParser = {"avx2", MakeParseTable<Avx2Kernel>(),
                                            MakeEmitTable<Avx2Emitter>()};

}  // namespace hashbin::avx2
