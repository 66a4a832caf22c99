// The SWAR block parser, portable C++: the input read sixteen bytes at a time in the compiler's
// generic vector type, each block classified with plain arithmetic into per-byte flags (digits,
// blanks, CR, LF), the common form checked on the flags, and the numbers that end in it taken
// through a table, with no branch on the data. It is fast where the CPU has 16-byte vector
// registers (every x86-64, aarch64, and z/Architecture from z13 on).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/block_parser.h"
#include "kernels/kernel_table.h"
#include "reader/input_file.h"
#include "record/crc32.h"

namespace hashbin::swar {

// This kernel's own copies of the shared scalar code; the emitter uses them, so comes after.
// clang-format off
#include "kernels/generic/scalar.h"
#include "kernels/generic/simple_line.h"
#include "kernels/generic/simple_lines.h"
#include "kernels/generic/line_emitter.h"
// clang-format on

namespace {

// The helpers below pass 16-byte vectors by value, only to each other within this file (built
// with SSE2 on 32-bit x86), so the note that such values travel differently on a 32-bit x86
// without SSE concerns no caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

constexpr std::uint64_t kOnes = 0x0101010101010101;

// The number written for the last number of a line carries this flag (numbers are below 100).
constexpr std::uint8_t kLastInLine = 0x80;

// Sixteen bytes: each operation acts on every byte, and the compiler makes of it what the CPU
// offers. Element i is the byte at offset i whatever the byte order. A flag byte is 0xFF or 0.
using Bytes = std::uint8_t __attribute__((vector_size(16)));
// The same bytes as two 64-bit words, the first eight in the first.
using Words = std::uint64_t __attribute__((vector_size(16)));

Bytes Every(std::uint8_t byte) { return Bytes{} + byte; }

// Each byte moved on by `Shift` places, those of `before` (the block in front of `now`) coming in
// at the start. Shifts of the two words, which hold their first byte at the low end on a
// little-endian machine and at the high end on a big-endian one.
template <unsigned Shift>
Bytes Back(const Bytes& before, const Bytes& now) {
  const Words words = reinterpret_cast<Words>(now);
  // The word in front of each word: the second of `before`, then the first of `now`.
  const Words front = __builtin_shufflevector(reinterpret_cast<Words>(before), words, 1, 2);
  if constexpr (std::endian::native == std::endian::big) {
    return reinterpret_cast<Bytes>((words >> (8 * Shift)) | (front << (64 - 8 * Shift)));
  } else {
    return reinterpret_cast<Bytes>((words << (8 * Shift)) | (front >> (64 - 8 * Shift)));
  }
}

// The flags of eight bytes, `half` 0 or 1, as bits 0..7: byte i keeps only bit i, and the sum of
// all bytes (no two bits alike, so no carry) gathers in the top byte.
unsigned Gather(const Bytes& flags, std::size_t half) {
  std::uint64_t word = reinterpret_cast<Words>(flags)[half];
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return static_cast<unsigned>(((word & 0x8040201008040201) * kOnes) >> 56);
}

bool AnyFlag(const Bytes& flags) {
  const Words words = reinterpret_cast<Words>(flags);
  return (words[0] | words[1]) != 0;
}

// Where the numbers that end in eight bytes go: for each 8-bit mask of the bytes that follow a
// number (no two side by side, so at most four), the place of each such byte, and their count. The
// unused places are 0: their bytes are written past the numbers taken, and written over by the
// next.
struct NumberSlots {
  std::uint8_t at[4] = {};
  std::uint8_t count = 0;
};
// The tables read at run time are plain arrays: indexing a std::array calls an inline function of
// the standard library, which an unoptimised build keeps, outside this kernel's namespace.
struct NumberSlotTable {
  NumberSlots of[256];
};
constexpr NumberSlotTable MakeNumberSlots() {
  NumberSlotTable slots{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    NumberSlots& of_mask = slots.of[mask];
    for (unsigned byte = 0; byte < 8; ++byte) {
      if (((mask >> byte) & 1) != 0 && of_mask.count < 4) {
        of_mask.at[of_mask.count++] = static_cast<std::uint8_t>(byte);
      }
    }
  }
  return slots;
}
constexpr NumberSlotTable kNumberSlots = MakeNumberSlots();

// The flags the numbers of whole lines carry, from the first number of a line on, as many as
// make a whole count of lines and of 8-byte words, and eight more.
template <std::size_t Width>
struct LineFlags {
  static constexpr std::size_t kPeriod = Width % 8 == 0   ? Width
                                         : Width % 4 == 0 ? 2 * Width
                                         : Width % 2 == 0 ? 4 * Width
                                                          : 8 * Width;
  std::uint8_t at[kPeriod + 8] = {};
};
template <std::size_t Width>
constexpr LineFlags<Width> MakeLineFlags() {
  LineFlags<Width> flags;
  for (std::size_t i = 0; i < sizeof flags.at; ++i) {
    flags.at[i] = i % Width == Width - 1 ? kLastInLine : 0;
  }
  return flags;
}
template <std::size_t Width>
constexpr LineFlags<Width> kLineFlags = MakeLineFlags<Width>();

// The check that numbers are those of whole lines, Width to a line with only the last one flagged,
// clearing their flags: how far it got, and whether it met a line of another count of numbers.
struct WholeLines {
  std::size_t done = 0;    // the numbers checked and cleared
  std::size_t period = 0;  // where in the flags of whole lines `done` is
  bool differ = false;     // the 8-byte word or number at `done` is not of whole lines
};

// Goes on with the check in whole 8-byte words up to `count` numbers.
template <std::size_t Width>
void CheckWords(WholeLines& check, std::uint8_t* numbers, std::size_t count) {
  constexpr std::uint64_t kFlagBits = kOnes * kLastInLine;
  const auto& flags = kLineFlags<Width>.at;
  for (; !check.differ && check.done + 8 <= count; check.done += 8) {
    std::uint64_t got, want;
    std::memcpy(&got, numbers + check.done, sizeof got);
    std::memcpy(&want, flags + check.period, sizeof want);
    if (((got & kFlagBits) ^ want) != 0) {
      check.differ = true;
      return;
    }
    got &= ~kFlagBits;
    std::memcpy(numbers + check.done, &got, sizeof got);
    check.period = check.period + 8 == LineFlags<Width>::kPeriod ? 0 : check.period + 8;
  }
}

// Ends the check at `count` numbers; `done` is then at least up to the 8-byte word where the
// numbers of a line of another count than Width begin, or `count`.
template <std::size_t Width>
void CheckRest(WholeLines& check, std::uint8_t* numbers, std::size_t count) {
  CheckWords<Width>(check, numbers, count);
  for (; !check.differ && check.done < count; ++check.done, ++check.period) {
    if ((numbers[check.done] & kLastInLine) != kLineFlags<Width>.at[check.period]) {
      check.differ = true;
      return;
    }
    numbers[check.done] &= ~kLastInLine;
  }
}

struct BlockRun {
  const std::uint8_t* next;  // after the LF of the last line taken
  std::size_t lines;
  // Where the lines the run left may go to the portable parser up to: the end of the block not
  // taken, the end of the line of another count of numbers, or in_end when the run ran out.
  const std::uint8_t* stop;
};

// Takes the common lines from `in` on, a block at a time, up to the first block that holds
// anything else (a rarer form) or the first line of another count of numbers. Each line taken is a
// common line: Width numbers of one or two digits, a single blank or tab between two, LF or CR LF,
// then a byte that is not the end mark; it gives the same numbers as the full rules. A block is
// read only while a line that ends in it starts at least the portable parser's longest line before
// `in_end` and a byte after it is there to be read.
template <std::size_t Width>
BlockRun TakeBlocks(const std::uint8_t* in, const std::uint8_t* in_end, std::uint8_t* numbers,
                    std::size_t max_lines) {
  constexpr std::size_t kBytes = sizeof(Bytes);
  constexpr std::size_t kStretch = 8;
  std::uint8_t* out = numbers;  // where the next number goes, of the line under way too
  WholeLines check;
  const std::uint8_t* p = in;
  const std::uint8_t* stop = in_end;
  // Four numbers may end in eight bytes, and four bytes are written for each eight (so eight for
  // a block).
  if (in_end - in >= static_cast<std::ptrdiff_t>(Width + kBytes + 1) &&
      max_lines * Width >= kBytes / 2) {
    const std::uint8_t* const last = in_end - (Width + kBytes + 1);
    std::uint8_t* const out_last = numbers + (max_lines * Width - kBytes / 2);
    // The flags and digit values of the block before; a line start has none before it.
    Bytes digit_before{}, cr_before{}, digits_before{};
    for (bool more = true; more;) {
      // Stretches of blocks, after each the check of their numbers: a line of another count of
      // numbers ends the run at most a stretch after it.
      for (std::size_t block = 0; block < kStretch; ++block, p += kBytes) {
        if (p > last || out > out_last) {
          more = false;
          break;
        }
        Bytes bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        const Bytes value = bytes - Every('0');  // '0'..'9' give 0..9, all else 10 and more
        const Bytes digit = reinterpret_cast<Bytes>(value < Every(10));
        const Bytes cr = reinterpret_cast<Bytes>(bytes == Every('\r'));
        const Bytes lf = reinterpret_cast<Bytes>(bytes == Every('\n'));
        // A blank, tab, CR or LF: the bytes other than digits a common line has.
        const Bytes mark = reinterpret_cast<Bytes>(bytes == Every(' ')) |
                           reinterpret_cast<Bytes>(bytes == Every('\t')) | cr | lf;
        // The flags of the byte before each byte, and of the one before that.
        const Bytes digit_1 = Back<1>(digit_before, digit);
        const Bytes digit_2 = Back<2>(digit_before, digit);
        const Bytes cr_1 = Back<1>(cr_before, cr);
        // Each fault is flagged at a byte of the line that has it. Without them, a line is runs of
        // one or two digits, each followed by one mark, with an LF after the last or after a CR
        // that follows it; so each number is followed by one mark, a CR or LF after the last.
        const Bytes faults = ~(digit | mark)                 // a byte no common line has
                             | (mark & ~(digit_1 | cr_1))    // a mark after neither
                             | (cr_1 & ~lf)                  // a CR not followed by LF
                             | (digit & digit_1 & digit_2);  // a third digit in a row
        const Bytes ends = mark & digit_1;                   // the byte after each number
        // At the byte after a number, the number (the digit before it plus ten times the one before
        // that, at most 99, so no carry), flagged when a CR or LF follows it.
        const Bytes digits = value & digit;
        const Bytes tens = Back<2>(digits_before, digits);
        const Bytes twice = tens + tens;
        const Bytes numbers_here = Back<1>(digits_before, digits) + (twice + twice) +
                                   (twice + twice) + twice + ((cr | lf) & Every(kLastInLine));
        std::uint8_t here[kBytes];
        std::memcpy(here, &numbers_here, sizeof here);

        std::size_t taken = 0;
        for (std::size_t half = 0; half < 2; ++half) {
          const NumberSlots& slots = kNumberSlots.of[Gather(ends, half)];
          for (std::size_t i = 0; i < 4; ++i) out[taken + i] = here[8 * half + slots.at[i]];
          taken += slots.count;
        }
        if (AnyFlag(faults)) {
          stop = p + kBytes;
          more = false;
          break;
        }
        out += taken;
        digit_before = digit;
        cr_before = cr;
        digits_before = digits;
      }
      CheckWords<Width>(check, numbers, static_cast<std::size_t>(out - numbers));
      more &= !check.differ;
    }
  }
  // Each LF of the blocks read flagged the number before it: the lines taken are those up to the
  // first that does not hold Width numbers with only the last one flagged.
  const std::size_t written = static_cast<std::size_t>(out - numbers);
  CheckRest<Width>(check, numbers, written);
  std::size_t lines = check.done / Width;
  const std::uint8_t* next = p;
  if (!check.differ) {
    // Every LF read ended a line taken, and so did a CR read last, whose LF is not read yet: that
    // line is not taken. The lines taken end at the last LF.
    if (lines != 0 && p[-1] == '\r') --lines;
    while (next != in && next[-1] != '\n') --next;
  } else {
    // A line of another count of numbers, the first not taken (or one before it in the same
    // eight numbers), which the portable parser may still take.
    next = in;
    for (std::size_t line = 0; line < lines; ++line) {
      next = static_cast<const std::uint8_t*>(std::memchr(next, '\n', in_end - next)) + 1;
    }
    stop = next + 1;
  }
  // An end mark right after the last line taken (the first byte of the next block) leaves that
  // line to the full rules.
  if (lines != 0 && *next == kEndMark) {
    --lines;
    --next;
    while (next != in && next[-1] != '\n') --next;
  }
  return {next, lines, stop};
}

template <std::size_t Width>
struct SwarKernel {
  // Block runs, and after each the lines up to where it stopped one at a time by the portable
  // parser: those before a rarer form, or the line of a rarer form, which it may take; then block
  // runs again, as long as lines are taken. After a run that took none, the portable parser takes
  // a few lines more, so that input mostly of rarer forms is not read twice over.
  static ParsedLines Lines(const std::uint8_t* in, const std::uint8_t* in_end,
                           std::uint8_t* numbers, std::size_t max_lines) {
    constexpr std::size_t kPortableStretch = 16;
    constexpr ParseLinesFn portable = &SimpleLines<Width>::Lines;
    std::size_t lines = 0;
    while (lines < max_lines) {
      const BlockRun run =
          TakeBlocks<Width>(in, in_end, numbers + lines * Width, max_lines - lines);
      const std::size_t before = lines;
      lines += run.lines;
      in = run.next;
      while (lines < max_lines && in < run.stop) {
        const ParsedLines one = portable(in, in_end, numbers + lines * Width, 1);
        if (one.lines == 0) return {in, lines};
        in = one.next;
        ++lines;
      }
      if (run.lines == 0 && lines < max_lines) {
        const ParsedLines more =
            portable(in, in_end, numbers + lines * Width,
                     max_lines - lines < kPortableStretch ? max_lines - lines : kPortableStretch);
        in = more.next;
        lines += more.lines;
      }
      if (lines == before) break;
    }
    return {in, lines};
  }
};

}  // namespace

constinit const BlockParser kBlockParser = {"swar", MakeParseTable<SwarKernel>(),
                                            MakeEmitTable<LineEmitter>()};

}  // namespace hashbin::swar
