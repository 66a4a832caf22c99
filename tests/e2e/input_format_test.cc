// End-to-end tests of the input format: how the programs read records, and where a bad token
// ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mixed_input.h"
#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct InputCase {
  std::string name;
  std::string program;
  std::string input;
  std::vector<Record> records;
};

TEST(E2eInputFormat, RecordsComeOutAsTheInputRulesMakeThem) {
  const std::string zeros32_1 = std::string(32, '0') + "1";
  const std::string zeros31_1 = std::string(31, '0') + "1";
  const std::vector<InputCase> cases = {
      {"one line, CR LF", "hashbin6", "1 2 3 4 5 6\r\n", {Iota(1, 6)}},
      {"the last line needs no line end", "hashbin6", "1 2 3 4 5 6", {Iota(1, 6)}},
      {"empty file", "hashbin6", "", {Zeros(6)}},
      {"blank lines only", "hashbin6", "\r\n\r\n", {Zeros(6)}},
      {"Ctrl-Z alone", "hashbin6", "\x1a", {Zeros(6)}},
      {"an empty line after the last", "hashbin6", "1 2 3 4 5 6\r\n\r\n", {Iota(1, 6), Zeros(6)}},
      {"blanks after the last line end", "hashbin6", "1 2 3 4 5 6\r\n   ", {Iota(1, 6), Zeros(6)}},
      {"Ctrl-Z after the last line end", "hashbin6", "1 2 3 4 5 6\r\n\x1a", {Iota(1, 6)}},
      {"leading blank lines", "hashbin6", "\r\n\r\n1 2 3 4 5 6\r\n", {Iota(1, 6)}},
      {"a short line continues, a long one loses its surplus",
       "hashbin6",
       "1 2 3\r\n4 5 6 7\r\n8 9 10 11 12 13\r\n",
       {Iota(1, 6), Iota(8, 6)}},
      {"surplus numbers are discarded",
       "hashbin6",
       "1 2 3 4 5 6 7 8\r\n9 10 11 12 13 14\r\n",
       {Iota(1, 6), Iota(9, 6)}},
      {"LF line ends", "hashbin6", "1 2 3 4 5 6\n7 8 9 10 11 12\n", {Iota(1, 6), Iota(7, 6)}},
      {"a lone CR ends no line",
       "hashbin6",
       "1 2 3 4 5 6\r7 8 9 10 11 12\r\n13 14 15 16 17 18\r19 20 21 22 23 24\r\n25 26 27 28 29 30",
       {Iota(1, 6), Iota(13, 6), Iota(25, 6)}},
      {"nothing after a Ctrl-Z is read",
       "hashbin6",
       "1 2 3 4 5 6\r\n\x1a"
       "7 8 9 10 11 12\r\n",
       {Iota(1, 6)}},
      {"a Ctrl-Z among surplus numbers ends the input",
       "hashbin6",
       "1 2 3 4 5 6 7\x1a\r\n8 9 10 11 12 13\r\n",
       {Iota(1, 6)}},
      {"a Ctrl-Z inside a record ends it with zeros",
       "hashbin6",
       "1 2 3\x1a"
       "4 5 6\r\n",
       {Rec({1, 2, 3, 0, 0, 0})}},
      {"TAB and NUL are blanks",
       "hashbin6",
       "1\t2\0"
       "3 4 5 6\r\n"s,
       {Iota(1, 6)}},
      {"hexadecimal, signs and leading zeros",
       "hashbin6",
       "0x10 $10 x10 -1 +7 010\r\n",
       {Rec({16, 16, 16, 255, 7, 10})}},
      {"a run of 33 characters is two numbers",
       "hashbin6",
       zeros32_1 + " 2 3 4 5\r\n",
       {Rec({0, 1, 2, 3, 4, 5})}},
      {"a run of 32 characters is one number",
       "hashbin6",
       zeros31_1 + " 2 3 4 5 6\r\n",
       {Iota(1, 6)}},
      {"low 8 bits are stored; values outside 1..80 keep three characters",
       "hashbin6",
       "300 256 -1 100 81 99\r\n",
       {Rec({44, 0, 255, 100, 81, 99})}},
      {"hexadecimal patterns are two's complement",
       "hashbin6",
       "$FFFFFFFF $80000001 -$FFFFFFFE $0FFFFFF03 -2147483648 2147483647\r\n",
       {Rec({255, 1, 2, 3, 0, 255})}},
      {"surplus tokens are never converted", "hashbin6", "1 2 3 4 5 6 7,8 $ 0xg\r\n", {Iota(1, 6)}},
      {"a number directly before Ctrl-Z is read whole",
       "hashbin6",
       "1 2 3 4 5 66\x1a",
       {Rec({1, 2, 3, 4, 5, 66})}},
      {"width 10 across lines",
       "hashbin10",
       "1 2 3\n\n4 5 6 7 8 9 10 11\n12\n",
       {Iota(1, 10), Rec({12, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
      {"width 20 ended by Ctrl-Z",
       "hashbin20",
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15\x1a"
       "16 17 18 19 20\r\n",
       {Rec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0})}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    Scratch scratch;
    scratch.Write("in", c.input);
    ExpectSuccess(RunIn(scratch, c.program, {"in", "out", "49"}));
    EXPECT_EQ(scratch.Read("out"), RefLines(c.records, kN));
  }
}

TEST(E2eInputFormat, ABadTokenEndsTheRunBeforeItsRecordIsWritten) {
  const struct {
    std::string name;
    std::string program;
    std::string input;
  } cases[] = {
      {"commas", "hashbin6", "1,2,3,4,5,6\r\n7 8 9 10 11 12\r\n"},
      {"out of range", "hashbin6", "1 2 3 4 5 99999999999\r\n"},
      {"a byte-order mark", "hashbin6",
       "\xEF\xBB\xBF"
       "1 2 3 4 5 6\r\n"},
      {"two bad tokens", "hashbin6", "1 a 3 b 5 6\r\n"},
      {"a bad last token without line end", "hashbin10", "1 2 3 4 5 6 7 8 9 1O"},
      {"a bad token on a continuation line", "hashbin20",
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15 16 17 18 19 2O\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    Scratch scratch;
    scratch.Write("in", c.input);
    scratch.Write("out", "held data before the run\r\n");
    ExpectReport(RunIn(scratch, c.program, {"in", "out", "49"}), c.program, kReadRecord,
                 "Invalid numeric input");
    EXPECT_EQ(scratch.Read("out"), "");
  }
}

TEST(E2eInputFormat, LargeMixedInputGivesExactlyTheReferenceLines) {
  for (const int width : kWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    const MixedInput mixed = MakeMixedInput(40000, width, 7u + static_cast<std::uint32_t>(width));
    Scratch scratch;
    scratch.Write("in", mixed.text);
    ExpectSuccess(RunIn(scratch, program, {"in", "out", "65535"}));
    EXPECT_TRUE(SameBytes(scratch.Read("out"), RefLines(mixed.records, 65535)));
  }
}

TEST(E2eInputFormat, TheBundledExampleGivesItsExpectedOutput) {
  const fs::path input = fs::path(HASHBIN_EXAMPLE_DIR) / "draws6.txt";
  const fs::path expected = fs::path(HASHBIN_EXAMPLE_DIR) / "draws6.expected";
  if (!fs::exists(input) || !fs::exists(expected)) GTEST_SKIP() << "no bundled example";
  // The example is plain draws, one per line, for N = 49; its expected file must agree with
  // the reference as well as with the program.
  std::vector<Record> records;
  std::istringstream lines(ReadFileBytes(input));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    Record record;
    for (int value; numbers >> value;) record.push_back(static_cast<std::uint8_t>(value));
    if (!record.empty()) records.push_back(record);
  }
  EXPECT_TRUE(SameBytes(ReadFileBytes(expected), RefLines(records, kN)));

  Scratch scratch;
  ExpectSuccess(RunIn(scratch, "hashbin6", {input.string(), "out", "49"}));
  EXPECT_TRUE(SameBytes(scratch.Read("out"), ReadFileBytes(expected)));
}

}  // namespace
}  // namespace hashbin::test
