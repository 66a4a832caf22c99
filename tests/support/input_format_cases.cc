// The input format cases. Each says in its name which rule it shows; a Ctrl-Z is written "\x1a"
// and a literal is split after it so that no digit joins the escape.
#include "input_format_cases.h"

namespace hashbin::test {
namespace {

using namespace std::string_literals;

// For example, Seq(7, 6) gives {7, 8, 9, 10, 11, 12}.
Numbers Seq(int first, int count) {
  Numbers numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i);
  return numbers;
}

Numbers Zeros(std::size_t count) { return Numbers(count, 0); }

// Numbers of a record of `width`, the rest of it zeros.
Numbers Padded(Numbers numbers, std::size_t width) {
  // resize both fills short lists with zeros and cuts long ones. For example, Padded({12}, 10)
  // gives 12 followed by nine zeros.
  numbers.resize(width, 0);
  return numbers;
}

// Each case gives a name, the record width, the input bytes and the expected records as the
// numbers were read, before storing. A trailing true marks input with a bad token, and its records
// are only those written before that token.
std::vector<InputFormatCase> MakeCases() {
  // Input with no numbers still yields one record of zeros, as in the empty-file and blanks-only
  // cases.
  const Numbers one_to_six = Seq(1, 6);
  const Numbers zeros = Zeros(6);
  // Literals that hold a NUL end in the s suffix, so the std::string keeps the NUL and the bytes
  // after it. Escapes such as "\x1b" are split like Ctrl-Z, so that a hex digit does not join the
  // escape. -2147483647 - 1 is written that way because 2147483648 does not fit an int literal. In
  // the run of 70 characters, 31 zeros and "7" make 7, 30 zeros and "12" make 12, and "000009"
  // makes 9.
  return {
      // Lines and line ends.
      {"one line, CR LF", 6, "1 2 3 4 5 6\r\n", {one_to_six}},
      {"the last line needs no line end", 6, "1 2 3 4 5 6", {one_to_six}},
      {"LF line ends", 6, "1 2 3 4 5 6\n7 8 9 10 11 12\n", {one_to_six, Seq(7, 6)}},
      {"a lone CR ends no line",
       6,
       "1 2 3 4 5 6\r7 8 9 10 11 12\r\n13 14 15 16 17 18\r19 20 21 22 23 24\r\n25 26 27 28 29 30",
       {one_to_six, Seq(13, 6), Seq(25, 6)}},
      {"a lone CR ends no line, the last line without line end",
       6,
       "1 2 3 4 5 6\r7 8 9 10 11 12\r\n13 14 15 16 17 18",
       {one_to_six, Seq(13, 6)}},
      {"only an LF ends a line; the CR before it goes along",
       6,
       "1 2 3 4 5 6\r\r\n7 8 9 10 11 12",
       {one_to_six, Seq(7, 6)}},

      // Empty input and empty records.
      {"empty file", 6, "", {zeros}},
      {"blank lines only", 6, "\r\n\r\n", {zeros}},
      {"blanks only", 6, " \t", {zeros}},
      {"an empty line after the last", 6, "1 2 3 4 5 6\r\n\r\n", {one_to_six, zeros}},
      {"blanks after the last line end", 6, "1 2 3 4 5 6\r\n   ", {one_to_six, zeros}},
      {"a CR after the last line end", 6, "1 2 3 4 5 6\r\n\r", {one_to_six, zeros}},
      {"a TAB after the last line end", 6, "1 2 3 4 5 6\r\n\t", {one_to_six, zeros}},
      {"leading blank lines", 6, "\r\n\r\n1 2 3 4 5 6\r\n", {one_to_six}},

      // Records across lines, and surplus numbers.
      {"a short line continues, a long one loses its surplus",
       6,
       "1 2 3\r\n4 5 6 7\r\n8 9 10 11 12 13\r\n",
       {one_to_six, Seq(8, 6)}},
      {"surplus numbers are discarded",
       6,
       "1 2 3 4 5 6 7 8\r\n9 10 11 12 13 14\r\n",
       {one_to_six, Seq(9, 6)}},
      {"surplus tokens are never converted", 6, "1 2 3 4 5 6 7,8 $ 0xg\r\n", {one_to_six}},
      {"surplus that is no number, high bytes among it, is skipped",
       6,
       "1 2 3 4 5 6 zz!\xc8\r\n7 8 9 10 11 12",
       {one_to_six, Seq(7, 6)}},
      {"a bad token in the surplus of a continued record is skipped",
       6,
       "1 2 3\r\n4 5 6 bad\r\n",
       {one_to_six}},
      {"a record gathered over lines, blank lines among them",
       6,
       "1 2\r\n\r\n \t\r\n3 4 5 6\r\n",
       {one_to_six}},
      {"one number per line", 6, "1\n2\n3\n4\n5\n6\n7 8 9 10 11 12\n", {one_to_six, Seq(7, 6)}},
      {"a short last line is filled with zeros", 6, "7\r\n", {Padded({7}, 6)}},
      {"TAB between numbers, blanks before CR LF, surplus on an LF line",
       6,
       "1\t2\t3\t4\t5\t6   \r\n7 8 9 10 11 12 13 14\n",
       {one_to_six, Seq(7, 6)}},
      {"two lines of width 10",
       10,
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15 16 17 18 19 20\r\n",
       {Seq(1, 10), Seq(11, 10)}},
      {"two lines of width 20",
       20,
       "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n"
       "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n",
       {Seq(1, 20), Seq(1, 20)}},
      {"width 10 across lines",
       10,
       "1 2 3\n\n4 5 6 7 8 9 10 11\n12\n",
       {Seq(1, 10), Padded({12}, 10)}},

      // Blanks: every byte up to 32 but Ctrl-Z.
      {"TAB and NUL are blanks",
       6,
       "1\t2\0"
       "3 4 5 6\r\n"s,
       {one_to_six}},
      {"VT, FF, ESC, US and SOH are blanks",
       6,
       "1\v2\f3\x1b"
       "4\x1f"
       "5\x01"
       "6",
       {one_to_six}},
      {"leading blanks, TAB and NUL",
       6,
       " \t\0"
       "1 2 3 4 5 6 \r\n"s,
       {one_to_six}},

      // Numbers.
      {"hexadecimal, signs and leading zeros",
       6,
       "0x10 $10 x10 -1 +7 010\r\n",
       {{16, 16, 16, -1, 7, 10}}},
      {"zero in every form", 6, "-0 +0 00 0x0 $0 x0", {zeros}},
      {"low 8 bits are stored; values outside 1..80 keep three characters",
       6,
       "300 256 -1 100 81 99\r\n",
       {{300, 256, -1, 100, 81, 99}}},
      {"values beyond a byte",
       6,
       "256 300 -1 -256 65535 $1FF\r\n",
       {{256, 300, -1, -256, 65535, 511}}},
      {"hexadecimal patterns are two's complement",
       6,
       "$FFFFFFFF $80000001 -$FFFFFFFE $0FFFFFF03 -2147483648 2147483647\r\n",
       {{-1, -2147483647, 2, -253, -2147483647 - 1, 2147483647}}},

      // Runs of more than 32 characters are cut after every 32nd; each piece is a number.
      {"a run of 32 characters is one number",
       6,
       std::string(31, '0') + "1 2 3 4 5 6\r\n",
       {one_to_six}},
      {"a run of 33 characters is two numbers",
       6,
       std::string(32, '0') + "1 2 3 4 5\r\n",
       {{0, 1, 2, 3, 4, 5}}},
      {"a run of 70 characters is three numbers",
       6,
       std::string(31, '0') + "7" + std::string(30, '0') + "12" + "000009" + " 4 5 6",
       {{7, 12, 9, 4, 5, 6}}},
      {"a run of 64 characters is exactly two numbers",
       6,
       std::string(31, '0') + "1" + std::string(31, '0') + "2" + " 3 4 5 6\r\n",
       {one_to_six}},
      {"a run of 32 zeros is a number of its own",
       6,
       std::string(32, '0') + " 1 2 3 4 5",
       {{0, 1, 2, 3, 4, 5}}},

      // Ctrl-Z ends the input wherever it stands.
      {"Ctrl-Z alone", 6, "\x1a", {zeros}},
      {"Ctrl-Z before the first line",
       6,
       "\x1a"
       "1 2 3 4 5 6\r\n",
       {zeros}},
      {"Ctrl-Z after the last line end", 6, "1 2 3 4 5 6\r\n\x1a", {one_to_six}},
      {"Ctrl-Z after an LF", 6, "1 2 3 4 5 6\n\x1a", {one_to_six}},
      {"Ctrl-Z right after the last number", 6, "1 2 3 4 5 6\x1a", {one_to_six}},
      {"a number directly before Ctrl-Z is read whole",
       6,
       "1 2 3 4 5 66\x1a",
       {{1, 2, 3, 4, 5, 66}}},
      {"nothing after a Ctrl-Z is read",
       6,
       "1 2 3 4 5 6\r\n\x1a"
       "7 8 9 10 11 12\r\n",
       {one_to_six}},
      {"nothing after a Ctrl-Z is read, not even bad tokens",
       6,
       "1 2 3 4 5 6\r\n\x1a"
       "x y z",
       {one_to_six}},
      {"a Ctrl-Z among surplus numbers ends the input",
       6,
       "1 2 3 4 5 6 7\x1a\r\n8 9 10 11 12 13\r\n",
       {one_to_six}},
      {"a Ctrl-Z among surplus numbers ends the input, the last line without line end",
       6,
       "1 2 3 4 5 6 7\x1a\r\n8 9 10 11 12 13",
       {one_to_six}},
      {"a Ctrl-Z between CR and LF ends the input",
       6,
       "1 2 3 4 5 6\r\x1a\n8 9 10 11 12 13",
       {one_to_six}},
      {"a Ctrl-Z inside a record ends it with zeros",
       6,
       "1 2 3\x1a"
       "4 5 6\r\n",
       {{1, 2, 3, 0, 0, 0}}},
      {"a Ctrl-Z after a blank inside a record", 6, "1 2 3 \x1a 4", {{1, 2, 3, 0, 0, 0}}},
      {"a Ctrl-Z after the first number",
       6,
       "1\x1a"
       "2 3",
       {Padded({1}, 6)}},
      {"a Ctrl-Z inside a token ends it",
       6,
       "12\x1a"
       "34 5 6\r\n",
       {Padded({12}, 6)}},
      {"width 20 ended by Ctrl-Z",
       20,
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15\x1a"
       "16 17 18 19 20\r\n",
       {Padded(Seq(1, 15), 20)}},

      // A bad token ends the run before its record is written.
      {"commas", 6, "1,2,3,4,5,6\r\n7 8 9 10 11 12\r\n", {}, true},
      {"out of range", 6, "1 2 3 4 5 99999999999\r\n", {}, true},
      {"a byte-order mark",
       6,
       "\xEF\xBB\xBF"
       "1 2 3 4 5 6\r\n",
       {},
       true},
      {"two bad tokens", 6, "1 a 3 b 5 6\r\n", {}, true},
      {"DEL in a token", 6, "1 2 3 4 5 \x7f", {}, true},
      {"a sign alone", 6, "1 2 3 4 5 !", {}, true},
      {"a byte above 127 in a token", 6, "1 2 3 4 5 \x80", {}, true},
      {"the piece after a cut is judged on its own",
       6,
       std::string(32, '0') + "x 1 2 3 4",
       {},
       true},
      {"a run of 40 nines is out of range", 6, "1 2 3 4 5 " + std::string(40, '9'), {}, true},
      {"the records before a bad one are written",
       6,
       "1 2 3 4 5 6\r\n7 8 9 10 11 1.2\r\n13 14 15 16 17 18",
       {one_to_six},
       true},
      {"a bad last token without line end, width 10", 10, "1 2 3 4 5 6 7 8 9 1O", {}, true},
      {"a bad token on a continuation line, width 20",
       20,
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15 16 17 18 19 2O\r\n",
       {},
       true},
  };
}

}  // namespace

// The cases are built once, on first use, and the returned reference stays valid for the rest of
// the program.
const std::vector<InputFormatCase>& InputFormatCases() {
  static const std::vector<InputFormatCase> cases = MakeCases();
  return cases;
}

Record Stored(const Numbers& numbers) {
  Record record;
  // The cast keeps the low 8 bits. For example, 300 becomes 44, 256 becomes 0, -1 becomes 255 and
  // 65535 becomes 255, which is why the numeric cases list the numbers before storing.
  for (const std::int32_t number : numbers) record.push_back(static_cast<std::uint8_t>(number));
  return record;
}

// A case's numbers are turned into stored bytes and then passed with `n` to RefLines. For a
// bad-token case, only the records before the bad token are formatted.
std::string ExpectedOutput(const InputFormatCase& c, std::uint16_t n) {
  std::vector<Record> records;
  for (const Numbers& numbers : c.records) records.push_back(Stored(numbers));
  return RefLines(records, n);
}

}  // namespace hashbin::test
