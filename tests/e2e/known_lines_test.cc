// End-to-end tests: the documented lines of known records, and the reference the other
// tests take their expected lines from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

TEST(E2eKnownLines, EachProgramWritesTheDocumentedLines) {
  const std::string twenty_80 =
      "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 / 35222\r\n";
  const struct {
    std::string program;
    std::string input;
    std::string n;
    std::string expected;
  } cases[] = {
      {"hashbin6", "1 2 3 4 5 6\r\n", "49", "01 02 03 04 05 06 / 33\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "40000", "01 02 03 04 05 06 / 29372\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "100", "01 02 03 04 05 06 / 64\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "65535", "01 02 03 04 05 06 / 4672\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "2", "01 02 03 04 05 06 / 1\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "10", "01 02 03 04 05 06 07 08 09 10 / 8\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "100", "01 02 03 04 05 06 07 08 09 10 / 35\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "65535",
       "01 02 03 04 05 06 07 08 09 10 / 45821\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "2", "01 02 03 04 05 06 07 08 09 10 / 1\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "2",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 1\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "100",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 43\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "65535",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 16580\r\n"},
      {"hashbin20", "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80\r\n", "65535",
       twenty_80},
      // An empty input still makes one record, of zeros.
      {"hashbin6", "", "49", "00 00 00 00 00 00 / 42\r\n"},
      {"hashbin10", "", "10", "00 00 00 00 00 00 00 00 00 00 / 2\r\n"},
      {"hashbin20", "", "2", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 / 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " N=" + c.n + " input " + ::testing::PrintToString(c.input));
    Scratch scratch;
    scratch.Write("in.txt", c.input);
    ExpectSuccess(RunIn(scratch, c.program, {"in.txt", "out.txt", c.n}));
    EXPECT_EQ(scratch.Read("out.txt"), c.expected);
  }
}

// The rest of the expected lines come from the reference; it must give the known answers first.
TEST(E2eKnownLines, TheTestsReferenceGivesTheKnownAnswers) {
  const std::string digits = "123456789";
  EXPECT_EQ(RefKey(Record(digits.begin(), digits.end())), 0x340BC6E2u);
  EXPECT_EQ(RefKey(Rec({'a', 'b', 'c'})), 0xCADBBE40u);
  EXPECT_EQ(RefKey(Rec({0x1F, 0x06, 0x3B, 0xDB})), 1u);
  EXPECT_EQ(RefKey(Iota(1, 6)), 0x7E0988E1u);
  EXPECT_EQ(RefKey(Iota(1, 10)), 0xDADFA88Eu);
  EXPECT_EQ(RefKey(Iota(1, 20)), 0xA876201Bu);
  EXPECT_EQ(RefKey(Record(20, 80)), 0x76AA08D5u);
  EXPECT_EQ(RefKey(Zeros(6)), 0x4E3D5E62u);
  EXPECT_EQ(RefKey(Zeros(10)), 0x1C759793u);
  EXPECT_EQ(RefKey(Zeros(20)), 0xF02A6486u);
  EXPECT_EQ(RefBucket(0xFFFFFFFFu, 65535), 7996);
  EXPECT_EQ(RefBucket(1, 65535), 1128);
  EXPECT_EQ(RefLine(Iota(1, 6), 40000), "01 02 03 04 05 06 / 29372\r\n");
  EXPECT_EQ(RefLine(Record(20, 80), 65535),
            "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 / 35222\r\n");
  EXPECT_EQ(RefLine(Zeros(6), kN), kZeroLine6);
}

}  // namespace
}  // namespace hashbin::test
