// The common line judged from bit masks of its bytes, for the vector kernels: bit i of each mask
// stands for byte i from the start of the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_parser.h"

namespace hashbin {
// Internal linkage on purpose: each kernel compiles this with its own target flags, and the
// linker must never take one kernel's copy (holding instructions some CPUs lack) for another's.
namespace {

struct ByteClasses {
  std::uint64_t digit = 0;      // '0'..'9'
  std::uint64_t separator = 0;  // a space or a tab
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t end_mark = 0;
};

// The bytes a common line of Width numbers may take, and the one after it: two digits per
// number, a separator between two, CR LF.
template <std::size_t Width>
constexpr std::size_t kCommonLineWindow = 3 * Width + 2;

struct CommonLine {
  std::uint64_t number_ends = 0;  // the last digit of each number; none when the line is not common
  std::size_t length = 0;         // up to and including its LF
};

// Judges the line at bit 0: common when it is Width numbers of one or two digits with a single
// space or tab between two, then LF or CR LF, then a byte that is not the end mark. Such a line
// reads as exactly these numbers by the full rules, and its end needs no read. The masks must
// cover kCommonLineWindow<Width> bytes.
template <std::size_t Width>
inline CommonLine JudgeCommonLine(const ByteClasses& c) {
  static_assert(Width >= 1 && kCommonLineWindow<Width> <= 64, "a line window is one 64-bit mask");
  // The first LF, if any, must end a line of 2 * Width - 1 to 3 * Width bytes before it (one-digit
  // numbers and no CR, to two-digit numbers and a CR).
  if (c.lf == 0) return {};
  const unsigned lf = static_cast<unsigned>(__builtin_ctzll(c.lf));
  if (lf < 2 * Width - 1 || lf > 3 * Width) return {};
  const unsigned text_end = lf - static_cast<unsigned>((c.cr >> (lf - 1)) & 1);  // before CR LF
  if (text_end < 2 * Width - 1) return {};
  const std::uint64_t text = (std::uint64_t{1} << text_end) - 1;
  const std::uint64_t digit = c.digit & text;
  const std::uint64_t separator = c.separator & text;
  // Nothing but digits and separators; no separator first, last or next to another; no run of
  // three digits; Width - 1 separators, so Width numbers; the byte after the LF not the end mark.
  const std::uint64_t edges = 1 | (std::uint64_t{1} << (text_end - 1));
  const bool common = (digit | separator) == text &&
                      (separator & ((separator << 1) | edges)) == 0 &&
                      (digit & (digit << 1) & (digit << 2)) == 0 &&
                      static_cast<std::size_t>(__builtin_popcountll(separator)) == Width - 1 &&
                      ((c.end_mark >> (lf + 1)) & 1) == 0;
  if (!common) return {};
  // A digit whose next byte is not a digit ends a number.
  return {digit & ~(digit >> 1), lf + 1};
}

// The classes of the bytes from `offset` on, at bit 0.
inline ByteClasses From(const ByteClasses& c, unsigned offset) {
  return {c.digit >> offset, c.separator >> offset, c.cr >> offset, c.lf >> offset,
          c.end_mark >> offset};
}

// The loop of a vector kernel over windows of 64 input bytes. `Window` classifies the 64 bytes
// at a pointer (`classes`) and writes the numbers that end at the set bits of a mask (`Take`).
// Each window serves every line that it covers whole with the byte after it, so a line costs
// only the mask steps, not a load and classification of its own; the next window starts at the
// first line not served.
template <std::size_t Width, typename Window>
inline ParsedLines ParseInWindows(const std::uint8_t* in, const std::uint8_t* in_end,
                                  std::uint8_t* numbers, std::size_t max_lines) {
  constexpr std::size_t kBytes = 64;
  std::size_t lines = 0;
  while (lines < max_lines && static_cast<std::size_t>(in_end - in) >= kBytes) {
    const Window window(in);
    unsigned offset = 0;
    while (lines < max_lines && offset + kCommonLineWindow<Width> <= kBytes) {
      const CommonLine line = JudgeCommonLine<Width>(From(window.classes, offset));
      if (line.number_ends == 0) return {in + offset, lines};
      window.template Take<Width>(line.number_ends << offset, numbers + lines * Width);
      offset += static_cast<unsigned>(line.length);
      ++lines;
    }
    in += offset;
  }
  return {in, lines};
}

}  // namespace
}  // namespace hashbin
