// The common lines judged from bit masks of their bytes, for the vector kernels: bit i of each
// mask stands for byte i of a 64-byte window.
//
// Without an include guard, and included inside a kernel's namespace (after <cstddef>, <cstdint>
// and kernels/block_parser.h at file scope): each kernel compiles its own copy with its own target
// flags, and the linker must never take one kernel's copy (holding instructions some CPUs lack)
// for another's.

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

// The lines at the start of a window that are common, judged all at once.
struct CommonLines {
  std::size_t lines = 0;
  unsigned length = 0;            // up to and including the last one's LF
  std::uint64_t number_ends = 0;  // the last digit of each of their numbers
};

// The most common lines of Width numbers that end before the last byte of a 64-byte window: the
// shortest is Width one-digit numbers, the separators between them and LF.
template <std::size_t Width>
constexpr std::size_t kMostCommonLinesInWindow = 63 / (2 * Width);

// Judges, with whole-window mask steps, the lines from bit 0 on (the start of a line) and returns
// the longest run of common lines, at most `max_lines`, each ending before the last byte, whose
// next byte the window lacks. A line is common when it is Width numbers of one or two digits with
// a single space or tab between two, then LF or CR LF, then a byte that is not the end mark: such
// a line reads as exactly these numbers by the full rules, and its end needs no read. Each step
// marks a fault at a byte of the line that has it, so a line is common when no fault comes at or
// before its LF and it holds exactly Width numbers.
template <std::size_t Width>
inline CommonLines JudgeCommonLines(const ByteClasses& c, std::size_t max_lines) {
  const std::uint64_t digit = c.digit;
  const std::uint64_t starts = (c.lf << 1) | 1;  // the first byte of each line
  const std::uint64_t faults =
      ~(digit | c.separator | c.cr | c.lf)              // a byte no common line has
      | (c.separator & ~((digit << 1) & (digit >> 1)))  // a separator not between two digits
      | (digit & (digit << 1) & (digit << 2))           // the third digit of a run
      | (starts & ~digit)                               // a line (empty too) not starting with one
      | (c.cr & ~(c.lf >> 1))                           // a CR not followed by LF
      | (c.cr & ~(digit << 1))                          // a CR not after a digit
      | (c.lf & ~((digit | c.cr) << 1))                 // an LF after neither
      | (c.lf & (c.end_mark >> 1));                     // an LF before the end mark
  // Faults are allowed at the last byte and after the first fault; numbers end where a digit is not
  // followed by one.
  const std::uint64_t clean = ((faults & (0 - faults)) - 1) & (~std::uint64_t{0} >> 1);
  const std::uint64_t ends = digit & ~(digit >> 1);
  std::uint64_t line_ends = c.lf & clean;
  std::uint64_t through = 0;  // the bytes up to the last common line's LF
  std::size_t lines = 0;
  // Without branches, for the lines a window can hold: each is common when it ends in the clean
  // part and brings the count of numbers to Width per line, and all before it are common.
  for (std::size_t line = 0; line < kMostCommonLinesInWindow<Width>; ++line) {
    const std::uint64_t upto = line_ends ^ (line_ends - 1);  // through the line's LF
    const bool common =
        line_ends != 0 && lines == line && line < max_lines &&
        static_cast<std::size_t>(__builtin_popcountll(ends & upto)) == (line + 1) * Width;
    lines += common ? 1 : 0;
    through = common ? upto : through;
    line_ends &= line_ends - 1;
  }
  return {lines, static_cast<unsigned>(__builtin_popcountll(through)), ends & through};
}

// The loop of a vector kernel that judges the lines of a window at once (JudgeCommonLines) and
// takes all their numbers in one step (`TakeAll`, given the end mask, how many numbers there are
// and the room for numbers left, in bytes); the next window starts at the first line not served.
// A window that serves no line stops the loop at its first line, which is not common.
template <std::size_t Width, typename Window>
inline ParsedLines ParseInWholeWindows(const std::uint8_t* in, const std::uint8_t* in_end,
                                       std::uint8_t* numbers, std::size_t max_lines) {
  constexpr std::size_t kBytes = 64;
  std::size_t lines = 0;
  while (lines < max_lines && static_cast<std::size_t>(in_end - in) >= kBytes) {
    const Window window(in);
    const CommonLines served = JudgeCommonLines<Width>(window.classes, max_lines - lines);
    if (served.lines == 0) break;
    window.TakeAll(served.number_ends, served.lines * Width, numbers + lines * Width,
                   (max_lines - lines) * Width);
    lines += served.lines;
    in += served.length;
  }
  return {in, lines};
}
