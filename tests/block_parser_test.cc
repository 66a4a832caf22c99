// The block parsers on their own: each takes only lines the portable parser takes, with the same
// numbers, reads nothing past the end it is given, and takes the common lines all the way.
#include "kernels/block_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "every_block_parser.h"
#include "record/crc32.h"
#include "record/record.h"
#include "record/record_widths.h"
#include "reference.h"

namespace hashbin {
namespace {

class BlockParserTest : public EveryBlockParserTest {};
HASHBIN_FOR_EVERY_BLOCK_PARSER(BlockParserTest);

// Runs `check.template operator()<Width>()` for every listed width.
template <typename Check>
void ForEveryWidth(Check check) {
  [&]<std::size_t... Widths>(std::index_sequence<Widths...>) {
    (check.template operator()<Widths>(), ...);
  }
  (RecordWidths{});
}

// Lines of every form near the common one: the common line itself with either line end and
// either separator, and each way of leaving it by one step.
std::string NearlyCommonLines(std::size_t width, std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string text;
  for (int line = 0; line < count; ++line) {
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < width; ++i) {
      const unsigned value = below(100);
      numbers.push_back(below(8) == 0 && value < 10 ? "0" + std::to_string(value)
                                                    : std::to_string(value));
    }
    std::vector<std::string> separators(width - 1, " ");
    if (below(4) == 0) separators[below(width - 1)] = "\t";
    std::string end = below(2) ? "\r\n" : "\n";
    switch (below(16)) {
      case 0:
        numbers[below(width)] = std::to_string(100 + below(900));
        break;
      case 1:
        separators[below(width - 1)] = std::string(1, "\r\x0B\x1A,"[below(4)]);
        break;
      case 2:
        separators[below(width - 1)] = below(2) ? "  " : std::string(1, '\0');
        break;
      case 3:
        end = std::vector<std::string>{
            "\r", "\r\r\n", " \n", " 7\r\n", "\x1A\n", "\n\x1A", "7"}[below(7)];
        break;
      case 4:
        numbers.pop_back();
        separators.pop_back();
        break;
      case 5:
        numbers[0] = " " + numbers[0];
        break;
      case 6:
        numbers[below(width)] = std::string(1, "+-$x"[below(4)]) + "1";
        break;
      case 7:
        text += "\r\n";
        break;
      default:
        break;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      text += numbers[i];
      if (i + 1 < numbers.size()) text += separators[i];
    }
    text += end;
  }
  return text;
}

// From every line start and with the buffer ending at many places, the parser takes lines the
// portable parser takes too, with the same numbers and the same end, and perhaps fewer of them.
// Each buffer is a heap block ending where the parser is told it ends, so that a read past it is
// an error under the address sanitizer.
TEST_P(BlockParserTest, TakesOnlyWhatThePortableParserTakes) {
  ForEveryWidth([this]<std::size_t Width>() {
    SCOPED_TRACE("width " + std::to_string(Width));
    const ParseLinesFn parse = parser().For<Width>();
    const ParseLinesFn portable = kPortableBlockParser.For<Width>();
    const std::string text = NearlyCommonLines(Width, 77 + Width, 60);
    std::size_t taken = 0;
    for (std::size_t start = 0; start < text.size();) {
      for (std::size_t length = 0; start + length <= text.size(); length += length < 80 ? 1 : 37) {
        const std::vector<std::uint8_t> buffer(
            text.begin() + static_cast<std::ptrdiff_t>(start),
            text.begin() + static_cast<std::ptrdiff_t>(start + length));
        const std::uint8_t* in = buffer.data();
        const std::uint8_t* in_end = in + buffer.size();
        std::vector<std::uint8_t> numbers(8 * Width), expected(8 * Width);
        const ParsedLines got = parse(in, in_end, numbers.data(), 8);
        const ParsedLines want = portable(in, in_end, expected.data(), got.lines);
        ASSERT_EQ(got.lines, want.lines) << "a line the portable parser leaves, at " << start;
        ASSERT_EQ(got.next, want.next) << "at " << start << ", buffer of " << length;
        numbers.resize(got.lines * Width);
        expected.resize(got.lines * Width);
        ASSERT_EQ(numbers, expected) << "at " << start << ", buffer of " << length;
        taken += got.lines;
      }
      start = text.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    EXPECT_GT(taken, 1000u) << "the parser took too few lines for this to prove much";
  });
}

// Common lines are taken all the way, however they are mixed, up to `max_lines` at a time; the
// parser stops before a line that is not followed by a buffered byte other than the end mark.
TEST_P(BlockParserTest, TakesEveryCommonLine) {
  ForEveryWidth([this]<std::size_t Width>() {
    SCOPED_TRACE("width " + std::to_string(Width));
    std::string text;
    std::vector<std::uint8_t> records;
    std::mt19937 random(5 + Width);
    const int lines = 40;
    for (int line = 0; line < lines; ++line) {
      for (std::size_t i = 0; i < Width; ++i) {
        const std::uint8_t value = static_cast<std::uint8_t>(random() % 100);
        records.push_back(value);
        text += std::to_string(value);
        if (i + 1 < Width) text += random() % 5 ? " " : "\t";
      }
      text += random() % 3 ? "\r\n" : "\n";
    }
    const std::size_t common = text.size();
    text += std::string(64, 'z');  // room for any load, and not a line to take
    const std::vector<std::uint8_t> buffer(text.begin(), text.end());
    // Room for as many records as asked for: a parser may use all of it.
    std::vector<std::uint8_t> numbers((lines + 100) * Width);
    const ParseLinesFn parse = parser().For<Width>();
    std::size_t done = 0;
    const std::uint8_t* in = buffer.data();
    for (std::size_t step : {7, 1, 13, 100}) {
      const ParsedLines parsed =
          parse(in, buffer.data() + buffer.size(), numbers.data() + done * Width, step);
      EXPECT_EQ(parsed.lines, std::min<std::size_t>(step, lines - done));
      done += parsed.lines;
      in = parsed.next;
    }
    EXPECT_EQ(in, buffer.data() + common);
    numbers.resize(records.size());
    EXPECT_EQ(numbers, records);

    // The last line ends the buffer, or an end mark follows it: that line is left to the full
    // rules.
    for (const std::string& tail : {std::string(), std::string("\x1A") + std::string(63, 'z')}) {
      const std::vector<std::uint8_t> ended(text.begin(), text.begin() + common);
      std::vector<std::uint8_t> with_tail = ended;
      with_tail.insert(with_tail.end(), tail.begin(), tail.end());
      const ParsedLines parsed =
          parse(with_tail.data(), with_tail.data() + with_tail.size(), numbers.data(), lines);
      EXPECT_LT(parsed.lines, std::size_t{lines});
    }
  });
}

// Common lines of random numbers below `below` (some with a leading zero), blanks or tabs, CR LF
// or LF.
std::string CommonLines(std::size_t width, int count, unsigned below, std::mt19937& random) {
  std::string text;
  for (int line = 0; line < count; ++line) {
    for (std::size_t i = 0; i < width; ++i) {
      const unsigned value = static_cast<unsigned>(random() % below);
      text += random() % 9 == 0 && value < 10 ? "0" + std::to_string(value) : std::to_string(value);
      if (i + 1 < width) text += random() % 6 ? " " : "\t";
    }
    text += random() % 2 ? "\r\n" : "\n";
  }
  return text;
}

// One edit anywhere in a run of common lines, in texts enough that line ends (and CR LF split in
// two) fall at every place where a parser may cut its input into blocks: the parser takes every
// line that ends before the edit (and before the byte after it), and then nothing the portable
// parser does not take too; also when it may take only a few lines.
TEST_P(BlockParserTest, TakesEveryLineBeforeAnEdit) {
  ForEveryWidth([this]<std::size_t Width>() {
    SCOPED_TRACE("width " + std::to_string(Width));
    const ParseLinesFn parse = parser().For<Width>();
    const ParseLinesFn portable = kPortableBlockParser.For<Width>();
    struct Edit {
      bool insert;
      char byte;
    };
    const Edit edits[] = {{false, 'x'}, {false, '\r'}, {false, '\n'}, {false, '\x1A'},
                          {false, ' '}, {false, '7'},  {true, '7'},   {true, ' '},
                          {true, '\r'}, {true, '\n'}};
    std::mt19937 random(23 + Width);
    for (int texts = 0; texts < 16; ++texts) {
      // Some of one-digit numbers only: the shortest lines, the most to a block.
      const std::string text = CommonLines(Width, 14, texts % 4 == 3 ? 10 : 100, random);
      for (const Edit& edit : edits) {
        SCOPED_TRACE(text + "edit " + std::to_string(edit.byte) + (edit.insert ? " inserted" : ""));
        std::size_t untouched = 0;  // the lines whose LF and next byte come before the edit
        for (std::size_t at = 0; at < text.size(); ++at) {
          if (at >= 2 && text[at - 2] == '\n') ++untouched;
          std::string edited = text;
          if (edit.insert) {
            edited.insert(at, 1, edit.byte);
          } else {
            edited[at] = edit.byte;
          }
          edited += std::string(64, 'z');
          const std::vector<std::uint8_t> buffer(edited.begin(), edited.end());
          const std::uint8_t* in_end = buffer.data() + buffer.size();
          for (const std::size_t most : {std::size_t{5}, std::size_t{100}}) {
            std::vector<std::uint8_t> numbers(most * Width), expected(most * Width);
            const ParsedLines got = parse(buffer.data(), in_end, numbers.data(), most);
            ASSERT_GE(got.lines, std::min(most, untouched)) << "at " << at << ", most " << most;
            const ParsedLines want = portable(buffer.data(), in_end, expected.data(), got.lines);
            ASSERT_EQ(got.lines, want.lines) << "at " << at << ", most " << most;
            ASSERT_EQ(got.next, want.next) << "at " << at << ", most " << most;
            numbers.resize(got.lines * Width);
            expected.resize(want.lines * Width);
            ASSERT_EQ(numbers, expected) << "at " << at << ", most " << most;
          }
        }
      }
    }
  });
}

// Short and long common lines, the buffer starting at every line and ending at every place: a
// parser takes only lines that end before the last byte of the buffer, with the numbers and ends
// that the portable parser reads from them when given room past the end for its reads (without
// it, the portable parser leaves a line that starts less than its longest line before the end).
TEST_P(BlockParserTest, TakesALineNearTheEndOnlyWithAByteAfterIt) {
  ForEveryWidth([this]<std::size_t Width>() {
    SCOPED_TRACE("width " + std::to_string(Width));
    const ParseLinesFn parse = parser().For<Width>();
    const ParseLinesFn portable = kPortableBlockParser.For<Width>();
    // The shortest lines and the longest, mixed, so that line ends fall at every place of a
    // parser's blocks.
    std::mt19937 random(41 + Width);
    std::string text;
    for (std::size_t line = 0; line < 24; ++line) {
      const bool longest = random() % 3 == 0;
      const std::string end = random() % 2 ? "\r\n" : "\n";
      for (std::size_t i = 0; i < Width; ++i) {
        text += std::to_string(longest ? 10 + random() % 90 : random() % 10);
        text += i + 1 < Width ? " " : end;
      }
    }
    constexpr std::size_t kMost = 30;
    for (std::size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
      for (std::size_t length = 0; start + length <= text.size(); ++length) {
        const auto from = text.begin() + static_cast<std::ptrdiff_t>(start);
        const std::vector<std::uint8_t> buffer(from, from + static_cast<std::ptrdiff_t>(length));
        std::vector<std::uint8_t> roomy = buffer;
        roomy.resize(length + 64, 'z');
        std::vector<std::uint8_t> numbers(kMost * Width), expected(kMost * Width);
        const ParsedLines got = parse(buffer.data(), buffer.data() + length, numbers.data(), kMost);
        const ParsedLines want =
            portable(roomy.data(), roomy.data() + roomy.size(), expected.data(), got.lines);
        SCOPED_TRACE("from " + std::to_string(start) + ", buffer of " + std::to_string(length));
        ASSERT_EQ(got.lines, want.lines);
        ASSERT_EQ(got.next - buffer.data(), want.next - roomy.data());
        ASSERT_TRUE(got.lines == 0 || got.next < buffer.data() + length);
        numbers.resize(got.lines * Width);
        expected.resize(got.lines * Width);
        ASSERT_EQ(numbers, expected);
      }
    }
  });
}

// Numbers 0..99 whose key wraps to 0 (the CRC register ends at minus Width), which must come out
// as key 1: random numbers in front, and four last bytes solved for, until all four are below 100.
// From a register of 0, four CRC steps are linear in the four bytes and one-to-one.
std::vector<std::uint8_t> RecordWhoseKeyWraps(std::size_t width, std::mt19937& random) {
  auto steps = [](std::uint32_t reg, std::uint32_t bytes) {
    for (int i = 0; i < 4; ++i) reg = Crc32Step(reg, static_cast<std::uint8_t>(bytes >> (8 * i)));
    return reg;
  };
  // Each bit of the bytes' effect, reduced by its leading bit, with the bytes that give it.
  std::array<std::uint32_t, 32> effect{}, cause{};
  for (int k = 0; k < 32; ++k) {
    std::uint32_t e = steps(0, 1u << k), c = 1u << k;
    for (int bit = 31; bit >= 0; --bit) {
      if (((e >> bit) & 1) == 0) continue;
      if (effect[bit] == 0) {
        effect[bit] = e;
        cause[bit] = c;
        break;
      }
      e ^= effect[bit];
      c ^= cause[bit];
    }
  }
  const std::uint32_t target = 0u - static_cast<std::uint32_t>(width);
  for (;;) {
    std::vector<std::uint8_t> record(width);
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::size_t i = 0; i + 4 < width; ++i) {
      record[i] = static_cast<std::uint8_t>(random() % 100);
      reg = Crc32Step(reg, record[i]);
    }
    std::uint32_t want = target ^ steps(reg, 0), bytes = 0;
    for (int bit = 31; bit >= 0; --bit) {
      if ((want >> bit) & 1) {
        want ^= effect[bit];
        bytes ^= cause[bit];
      }
    }
    bool small = true;
    for (std::size_t i = 0; i < 4; ++i) {
      record[width - 4 + i] = static_cast<std::uint8_t>(bytes >> (8 * i));
      small = small && record[width - 4 + i] < 100;
    }
    if (small) return record;
  }
}

// Every emitter makes the reference's lines: for any N, for every count of records up to 40 (so
// every tail of a vector group), with 0, 99 and a key that wraps to 0 among the numbers. The
// buffers hold exactly what the contract grants, so that a read or write past it is an error under
// the address sanitizer.
TEST_P(BlockParserTest, EmitsTheOutputLinesOfItsRecords) {
  ForEveryWidth([this]<std::size_t Width>() {
    SCOPED_TRACE("width " + std::to_string(Width));
    const EmitLinesFn emit = parser().EmitFor<Width>();
    std::mt19937 random(11 + Width);
    constexpr std::size_t kMost = 40;
    std::vector<std::uint8_t> all((kMost + kEmitSpareRecords) * Width);
    for (std::uint8_t& number : all) number = static_cast<std::uint8_t>(random() % 100);
    all[0] = 0;
    all[Width + 1] = 99;
    const std::vector<std::uint8_t> wraps = RecordWhoseKeyWraps(Width, random);
    ASSERT_EQ(test::RefKey(wraps), 1u);
    std::copy(wraps.begin(), wraps.end(), all.begin() + 5 * Width);
    for (const std::uint16_t n : {2, 3, 49, 1000, 65535}) {
      std::vector<char> texts((n + 1u) * kBucketTextSize);
      for (std::size_t bucket = 0; bucket <= n; ++bucket) {
        MakeBucketText(texts.data() + bucket * kBucketTextSize, static_cast<std::uint16_t>(bucket));
      }
      const LineTexts line_texts{n, texts.data()};
      for (std::size_t lines = 0; lines <= kMost; ++lines) {
        std::string expected;
        for (std::size_t i = 0; i < lines; ++i) {
          const std::uint8_t* record = &all[i * Width];
          expected += test::RefLine(test::Record(record, record + Width), n);
        }
        const std::vector<std::uint8_t> numbers(
            all.begin(),
            all.begin() + static_cast<std::ptrdiff_t>((lines + kEmitSpareRecords) * Width));
        std::vector<char> out(lines * MaxRecordLine(Width) + kEmitSlack);
        char* end = emit(numbers.data(), lines, out.data(), line_texts);
        ASSERT_EQ(std::string(out.data(), end), expected)
            << "N " << n << ", " << lines << " records";
      }
    }
  });
}

// What a run chooses from and what the fuzzing and the benchmarks go through.
TEST(BlockParserChoiceTest, ThePortableParserRunsEverywhereAndComesLast) {
  const std::vector<const BlockParser*> usable = UsableBlockParsers();
  ASSERT_FALSE(usable.empty());
  EXPECT_EQ(usable.back(), &kPortableBlockParser);
  std::string names;
  for (const BuiltBlockParser& built : BuiltBlockParsers()) {
    names += std::string(built.parser->name) + (built.runs_here ? " " : " (not on this CPU) ");
  }
  std::cout << "block parsers: " << names << "\n";
}

}  // namespace
}  // namespace hashbin
