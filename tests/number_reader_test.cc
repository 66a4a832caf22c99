// The number record reader: byte classes, tokens, line ends, the end mark, failed reads, and the
// fast path held to exactly the same results as the character-at-a-time rules.
#include "reader/number_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "every_block_parser.h"
#include "fake_platform.h"
#include "input_format_cases.h"
#include "kernels/block_parser.h"
#include "reader/input_file.h"
#include "record/record_widths.h"
#include "reference.h"
#include "tool/driver.h"
#include "tool/io_state.h"

namespace hashbin {
namespace {

using Record = std::vector<std::int32_t>;

// Input written as text where {n} is the single byte n: "1 2{13}{10}" is "1 2" CR LF.
std::string Bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, close - i - 1))));
      i = close;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An input file of the fake platform, read directly through the reader's operations.
class Reader {
 public:
  explicit Reader(std::string content, std::size_t capacity = 128) : buffer_(capacity) {
    fake.files["in.txt"].content = std::move(content);
    handle_ = fake.OpenForReading("in.txt").handle;
  }

  InputFile& in() {
    if (!in_) {
      in_ = std::make_unique<InputFile>(fake, handle_, io, buffer_.data(), buffer_.size(), false,
                                        nullptr);
    }
    return *in_;
  }

  int reads() const { return fake.Calls(FakeCall::kRead); }

  FakePlatform fake;
  IoState io;

 private:
  std::vector<char> buffer_;
  FileHandle handle_;
  std::unique_ptr<InputFile> in_;
};

struct ReadOutcome {
  std::vector<Record> records;  // the records that would be written
  int error = 0;                // the code that ended the reading, 0 when it ran to the end
};

// The record loop of the tool, reduced to its reading: width numbers and a line skip per record,
// a check after them and after the end test.
ReadOutcome ReadAll(Reader& reader, std::size_t width) {
  ReadOutcome outcome;
  InputFile& in = reader.in();
  for (int guard = 0; guard < 10000; ++guard) {
    Record record;
    for (std::size_t i = 0; i < width; ++i) record.push_back(ReadNumber(in));
    NextLine(in);
    if (reader.io.pending != 0) {
      outcome.error = reader.io.pending;
      return outcome;
    }
    outcome.records.push_back(record);
    const bool at_end = AtInputEnd(in);
    if (reader.io.pending != 0) {
      outcome.error = reader.io.pending;
      return outcome;
    }
    if (at_end) return outcome;
  }
  ADD_FAILURE() << "the input never ended";
  return outcome;
}

struct RunOutcome {
  int status = -1;
  std::string output;
  std::string standard_error;
  // The writes to the output as the fake logs them, in order: the blocks depend on the buffer
  // size, so they are compared only between runs with equal buffers.
  std::vector<std::string> writes;

  bool operator==(const RunOutcome& other) const {
    return status == other.status && output == other.output &&
           standard_error == other.standard_error;
  }
};

void PrintTo(const RunOutcome& run, std::ostream* os) {
  *os << "status " << run.status << ", output " << ::testing::PrintToString(run.output)
      << ", stderr " << ::testing::PrintToString(run.standard_error) << ", " << run.writes.size()
      << " writes";
}

constexpr std::string_view kBucketCount = "49";

// Runs the whole tool on `input`; `setup` may shape the fake's reads before the run.
RunOutcome RunOn(const std::string& input, std::size_t width, const ToolOptions& options = {},
                 const std::function<void(FakePlatform&)>& setup = nullptr) {
  FakePlatform fake;
  fake.program_name = "hashbin" + std::to_string(width);
  fake.files["in.txt"].content = input;
  if (setup) setup(fake);
  const std::string_view args[] = {"in.txt", "out.txt", kBucketCount};
  RunOutcome run;
  run.status = RunTool(width, args, fake, options);
  run.output = fake.files.count("out.txt") ? fake.Content("out.txt") : "(no output file)";
  run.standard_error = fake.standard_error;
  for (const std::string& entry : fake.log) {
    if (entry.starts_with("write out.txt ")) run.writes.push_back(entry);
  }
  return run;
}

// The output lines of records of `width` numbers, from the tests' own reference.
std::string LinesOf(const std::vector<Record>& records, std::size_t width) {
  std::string out;
  for (const Record& values : records) {
    test::Record bytes(width, 0);
    for (std::size_t i = 0; i < width && i < values.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(values[i]);
    }
    out += test::RefLine(bytes, 49);
  }
  return out;
}

const Record kOneToSix = {1, 2, 3, 4, 5, 6};

// Checks a case of the input format through the reader's operations directly, and through the
// whole tool without the fast path and with `parser`'s. The tool also gets the case after one plain
// line: the first line of a run is read before anything is buffered, so only later lines meet the
// fast path.
void CheckCase(const BlockParser& parser, const test::InputFormatCase& c) {
  const int error = c.invalid ? kInvalidNumericInput : 0;
  Record plain_record;
  std::string plain_line;
  for (std::size_t i = 0; i < c.width; ++i) {
    plain_record.push_back(static_cast<std::int32_t>(c.width + 3 - i));
    plain_line += std::to_string(plain_record.back()) + (i + 1 < c.width ? " " : "\r\n");
  }
  Reader reader(c.input);
  const ReadOutcome read = ReadAll(reader, c.width);
  EXPECT_EQ(read.records, c.records);
  EXPECT_EQ(read.error, error);

  // After a line end, an input that ends at once gives no further record.
  std::vector<Record> after_plain = {plain_record};
  if (!c.input.empty() && c.input[0] != kEndMark) {
    after_plain.insert(after_plain.end(), c.records.begin(), c.records.end());
  }
  for (bool fast_path : {true, false}) {
    SCOPED_TRACE(fast_path ? "fast path" : "plain path");
    const ToolOptions options = {.fast_path = fast_path, .block_parser = &parser};
    RunOutcome run = RunOn(c.input, c.width, options);
    EXPECT_EQ(run.status, c.invalid ? 1 : 0) << run.standard_error;
    EXPECT_EQ(run.output, test::ExpectedOutput(c, 49));

    run = RunOn(plain_line + c.input, c.width, options);
    EXPECT_EQ(run.status, c.invalid ? 1 : 0) << "after a plain line";
    EXPECT_EQ(run.output, LinesOf(after_plain, c.width)) << "after a plain line";
  }
}

// The reader's rules hold whichever block parser takes the common lines; each suite below runs once
// per parser of the build, and skips, saying so, one this CPU cannot run.
class ReaderRulesTest : public EveryBlockParserTest {};
HASHBIN_FOR_EVERY_BLOCK_PARSER(ReaderRulesTest);

// The table of the input format: lines and line ends, blanks, numbers, long runs, the Ctrl-Z
// mark and bad tokens.
TEST_P(ReaderRulesTest, InputFormatCases) {
  for (const test::InputFormatCase& c : test::InputFormatCases()) {
    SCOPED_TRACE(c.name + ": " + ::testing::PrintToString(c.input));
    CheckCase(parser(), c);
  }
}

// Once the input has ended it stays ended, and the system is not asked again.
TEST(NumberReaderTest, EndIsFinalAndReadsNoMore) {
  {
    Reader reader("5");
    EXPECT_EQ(ReadNumber(reader.in()), 5);
    EXPECT_EQ(reader.reads(), 2);  // the data, then the empty read that is the end
    EXPECT_TRUE(AtInputEnd(reader.in()));
    EXPECT_EQ(ReadNumber(reader.in()), 0);
    NextLine(reader.in());
    EXPECT_TRUE(AtInputEnd(reader.in()));
    EXPECT_EQ(reader.reads(), 2);
    EXPECT_EQ(reader.io.pending, 0);
  }
  {
    // Reads of two bytes: the end mark arrives in the second, and nothing after it is read.
    Reader reader(Bytes("1 {26}2 3 4 5 6 7 8 9"));
    reader.fake.read_size = [](int) { return 2; };
    EXPECT_EQ(ReadNumber(reader.in()), 1);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(ReadNumber(reader.in()), 0);
      NextLine(reader.in());
      EXPECT_TRUE(AtInputEnd(reader.in()));
    }
    EXPECT_EQ(reader.reads(), 2);
    EXPECT_EQ(reader.io.pending, 0);
  }
}

// A full 32-character token is ended without looking at the next character, which for a
// terminal or a pipe could mean waiting for input that is not needed yet.
TEST(NumberReaderTest, FullTokenDoesNotReadAhead) {
  Reader reader(std::string(31, '0') + "8" + "5");
  reader.fake.read_size = [](int) { return 32; };
  EXPECT_EQ(ReadNumber(reader.in()), 8);
  EXPECT_EQ(reader.reads(), 1);
  EXPECT_EQ(ReadNumber(reader.in()), 5);
}

constexpr int kReadFault = 23;  // any system code; the reader passes it on unchanged

// A failed read looks like the end of the input to the operation that meets it, and only to that
// one character: the next character asks the system again, and no byte is lost.
TEST(NumberReaderTest, FailedReadEndsOnlyThatCharacter) {
  {
    // The read after "12" fails: the token collected so far is converted.
    Reader reader("12 34");
    reader.fake.read_size = [](int) { return 2; };
    reader.fake.Fail(FakeCall::kRead, 2, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 12);
    EXPECT_EQ(reader.io.pending, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 34);
  }
  {
    // A failure in the middle of a token splits it into two numbers.
    Reader reader("1234");
    reader.fake.read_size = [](int) { return 2; };
    reader.fake.Fail(FakeCall::kRead, 2, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 12);
    EXPECT_EQ(ReadNumber(reader.in()), 34);
    EXPECT_EQ(reader.io.pending, kReadFault);
  }
  {
    // Met among the blanks before a token: 0, and the token comes with the next call.
    Reader reader("   5");
    reader.fake.read_size = [](int) { return 2; };
    reader.fake.Fail(FakeCall::kRead, 2, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 0);
    EXPECT_EQ(reader.io.pending, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 5);
  }
  {
    // NextLine stops where the read failed; the rest of the line is still there.
    Reader reader(Bytes("1 2 3 4 5 6 77 88{13}{10}9"));
    reader.fake.read_size = [](int) { return 12; };
    reader.fake.Fail(FakeCall::kRead, 2, kReadFault);
    for (std::int32_t expected : kOneToSix) EXPECT_EQ(ReadNumber(reader.in()), expected);
    NextLine(reader.in());
    EXPECT_EQ(reader.io.pending, kReadFault);
    EXPECT_EQ(ReadNumber(reader.in()), 77);
  }
  {
    // AtInputEnd answers true for the failed read, consumes nothing, and asks again next time.
    Reader reader(Bytes("1 2 3 4 5 6{13}{10}7"));
    reader.fake.read_size = [](int) { return 13; };
    reader.fake.Fail(FakeCall::kRead, 2, kReadFault);
    for (std::int32_t expected : kOneToSix) EXPECT_EQ(ReadNumber(reader.in()), expected);
    NextLine(reader.in());
    EXPECT_EQ(reader.io.pending, 0);
    EXPECT_TRUE(AtInputEnd(reader.in()));
    EXPECT_EQ(reader.io.pending, kReadFault);
    EXPECT_FALSE(AtInputEnd(reader.in()));
    EXPECT_EQ(ReadNumber(reader.in()), 7);
  }
}

// The code set last before the check is the one that ends the run.
TEST(NumberReaderTest, LastFailureWins) {
  struct Row {
    std::string input;
    int failing_read;  // 0: none
    int error;
  };
  const Row rows[] = {
      // A bad token, then a failed read in the same record: the read's code.
      {Bytes("1 x 3 4 5 6{13}{10}"), 2, kReadFault},
      // A failed read, then a bad token: 106.
      {Bytes("1 2 3 4 x 6{13}{10}"), 2, kInvalidNumericInput},
      {Bytes("a b 1 2 3 4{13}{10}"), 0, kInvalidNumericInput},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.input));
    Reader reader(row.input);
    reader.fake.read_size = [](int) { return 4; };
    if (row.failing_read != 0) reader.fake.Fail(FakeCall::kRead, row.failing_read, kReadFault);
    const ReadOutcome read = ReadAll(reader, 6);
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(read.error, row.error);
  }
}

// A failed read inside a record, through the whole tool: the record is never written, the lines
// before it are, and the run ends with a failure.
TEST_P(ReaderRulesTest, FailedReadEndsTheRunBeforeTheRecord) {
  const std::string input = Bytes("1 2 3 4 5 6{13}{10}7 8 9 10 11 12{13}{10}");
  for (bool fast_path : {true, false}) {
    const ToolOptions options = {.fast_path = fast_path, .block_parser = &parser()};
    const RunOutcome run = RunOn(input, 6, options, [](FakePlatform& fake) {
      fake.read_size = [](int) { return 16; };
      fake.Fail(FakeCall::kRead, 2, kReadFault);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, LinesOf({kOneToSix}, 6));
    EXPECT_NE(run.standard_error, "");
  }
}

// Inputs that exercise every rule that a read straight from the buffer must leave to the
// character-at-a-time reader, and the plain lines it must take itself.
std::vector<std::string> TrickyInputs() {
  std::vector<std::string> inputs = {
      Bytes("1 2 3 4 5 6{13}{10}7 8 9 10 11 12{13}{10}13 14 15 16 17 18{13}{10}"),
      Bytes("1 2 3 4 5 6{10}7 8 9 10 11 12{10}13 14 15 16 17 18 19 20 21 22 23 24 25 26{10}"),
      Bytes("01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20{13}{10}") +
          Bytes("80 79 78 77 76 75 74 73 72 71 70 69 68 67 66 65 64 63 62 61{13}{10}"),
      Bytes("1 2 3 4 5 6"),
      Bytes("0x10 $10 x10 -1 +7 010 0X1f -$FF{13}{10}1 2 3 4 5 6 7 8 9 10{13}{10}"),
      Bytes("100 200 255 256 300 999 1 2 3 4 5 6 7 8 9 10 11 12 13 14{13}{10}"),
      std::string(32, '0') + Bytes("7 2 3 4 5{13}{10}") + std::string(70, '0') +
          Bytes(" 1 2 3{13}{10}"),
      Bytes("1 2 3 4 5 6{13}{10}{26}7 8 9 10 11 12{13}{10}"),
      Bytes("1 2 3 4 5 6 7 8 9 10 11 12{26}13 14 15 16 17 18 19 20{13}{10}"),
      Bytes("1 2 3 4 5 6{13}7 8 9 10 11 12{13}{10}13 14 15 16 17 18{13}{10}"),
      Bytes("1 2 3 4 5 6{13}{13}{10}7 8 9 10 11 12{13}"),
      Bytes("1 2 3 4 5 6{13}{10}7 8 9 10 11 1,2{13}{10}13 14 15 16 17 18{13}{10}"),
      Bytes("{239}{187}{191}1 2 3 4 5 6{13}{10}"),
      Bytes("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25{13}{10}1 2{10}"),
      Bytes("{13}{10}{13}{10}   {13}{10}1 2 3{13}{10}{13}{10}4 5 6 7 8 9 10 11 12 13{13}{10}"),
      Bytes("1{9}2{9}3{9}4{9}5{9}6{9}7{9}8{9}9{9}10{13}{10}1  2  3  4  5  6{13}{10}"),
      Bytes(" 1 2 3 4 5 6{13}{10}1 2 3 4 5 6 {13}{10}1 2 3 4 5 6{0}{13}{10}"),
      Bytes("1 2 3 4 5 6{13}{10}{32}{32}{32}"),
      Bytes("1 2 3 4 5 6{13}{10}{13}{10}"),
      Bytes("1 2 3 4 5 6 zz!{200} 7{13}{10}8 9 10 11 12 13{13}{10}"),
      "",
      Bytes("{26}"),
      Bytes("12 34 56 78 90 99 12 34 56 78 90 99 12 34 56 78 90 99 12 34 56 78{10}"),
  };
  // Many plain lines, so that reads and buffers end at every place inside them.
  std::string plain;
  for (int line = 0; line < 40; ++line) {
    for (int i = 0; i < 20; ++i) {
      if (i) plain += ' ';
      plain += std::to_string(1 + (line * 7 + i * 13) % 80);
    }
    plain += line % 3 == 0 ? "\n" : "\r\n";
  }
  inputs.push_back(plain);
  // The same with the irregular inputs that end normally in between.
  std::string mixed;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Leave out what ends a run early.
    if (inputs[i].find_first_of(Bytes("{26},{239}")) != std::string::npos) continue;
    mixed += inputs[i] + "\r\n" + plain.substr(0, 90 + 13 * i) + "\r\n";
  }
  inputs.push_back(mixed);
  return inputs;
}

// How the input reaches the reader must not change a single byte of the result: reads of any
// size, buffers of any size, and an input that has to be waited for.
TEST_P(ReaderRulesTest, SplitInvariance) {
  struct Split {
    std::string name;
    ToolOptions options;
    std::function<std::size_t(int)> read_size;
    FileKind kind = FileKind::kDisk;
  };
  std::vector<Split> splits;
  for (std::size_t k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 31, 61, 64, 127}) {
    splits.push_back({"reads of " + std::to_string(k), {}, [k](int) { return k; }});
  }
  splits.push_back({"reads of 1, 2, 3, ...", {}, [](int n) { return std::size_t(n); }});
  splits.push_back({"reads cycling 1..10", {}, [](int n) { return std::size_t(n % 10 + 1); }});
  splits.push_back({"scattered reads", {}, [](int n) {
                      return std::size_t((static_cast<unsigned>(n) * 2654435761u >> 24) % 40 + 1);
                    }});
  for (std::size_t size :
       {1, 2, 3, 7, 16, 17, 18, 19, 20, 21, 22, 30, 31, 32, 33, 61, 62, 63, 64, 65, 128, 65536}) {
    splits.push_back({"buffer of " + std::to_string(size), {.buffer_size = size}, nullptr});
  }
  splits.push_back({"buffer of 7, reads cycling", {.buffer_size = 7}, [](int n) {
                      return std::size_t(n % 5 + 1);
                    }});
  splits.push_back({"pipe, buffer of 64, reads cycling",
                    {.buffer_size = 64},
                    [](int n) { return std::size_t(n % 9 + 1); },
                    FileKind::kPipe});

  const std::vector<std::string> inputs = TrickyInputs();
  for (std::size_t width : kRecordWidths) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const RunOutcome expected = RunOn(inputs[i], width, {.fast_path = false});
      for (const Split& split : splits) {
        for (bool fast_path : {true, false}) {
          // The plain path is the same whatever the parser: checked once, with the portable one.
          if (!fast_path && &parser() != &kPortableBlockParser) continue;
          ToolOptions options = split.options;
          options.fast_path = fast_path;
          options.block_parser = &parser();
          const RunOutcome run = RunOn(inputs[i], width, options, [&](FakePlatform& fake) {
            fake.read_size = split.read_size;
            fake.files["in.txt"].kind = split.kind;
          });
          ASSERT_EQ(run, expected)
              << "width " << width << ", input " << i << " " << ::testing::PrintToString(inputs[i])
              << ", " << split.name << (fast_path ? "" : ", plain path");
        }
      }
    }
  }
}

// A generator of inputs: mostly plain lines, many of them with exactly one irregularity (where a
// fast path is most likely to go wrong), and some lines of anything the reader knows.
class InputGenerator {
 public:
  InputGenerator(std::uint32_t seed, std::size_t width) : random_(seed), width_(width) {}

  std::string Next() {
    std::string input;
    const bool bad_tokens = Chance(15);
    const int lines = 1 + Below(60);
    for (int line = 0; line < lines; ++line) {
      const int kind = Below(100);
      if (kind < 5) {
        input += Pick({"\r\n", "\n", "  \r\n", "\t\n", "\r\r\n"});
        continue;
      }
      Line made = kind < 50 ? Plain() : kind < 85 ? NearlyPlain(bad_tokens) : Wild(bad_tokens);
      if (line + 1 == lines && Chance(30)) made.end.clear();  // the last line needs no line end
      input += Join(made);
    }
    if (Chance(10))
      input += Pick({"\r\n", " ", "   ", "\t", "\x1A",
                     "\x1A"
                     "1 2 3\r\n"});
    return input;
  }

 private:
  struct Line {
    std::vector<std::string> tokens;
    std::vector<std::string> separators;  // one after each token but the last
    std::string end;
  };

  static std::string Join(const Line& line) {
    std::string text;
    for (std::size_t i = 0; i < line.tokens.size(); ++i) {
      if (i) text += line.separators[i - 1];
      text += line.tokens[i];
    }
    return text + line.end;
  }

  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::size_t Index(std::size_t n) { return random_() % n; }
  bool Chance(int percent) { return Below(100) < percent; }
  std::string Pick(std::initializer_list<std::string_view> choices) {
    return std::string(choices.begin()[Below(static_cast<int>(choices.size()))]);
  }

  // One or two digits, as the fast path takes them; 0 and 81..99 included.
  std::string PlainNumber() {
    if (Chance(80)) return std::to_string(1 + Below(80));
    if (Chance(50))
      return std::string(1, static_cast<char>('0' + Below(10))) += std::to_string(Below(10));
    return std::to_string(Below(100));
  }

  Line Plain() {
    Line line;
    for (std::size_t i = 0; i < width_; ++i) {
      line.tokens.push_back(PlainNumber());
      if (i + 1 < width_) line.separators.push_back(" ");
    }
    line.end = Pick({"\r\n", "\r\n", "\n"});
    return line;
  }

  Line NearlyPlain(bool bad_tokens) {
    Line line = Plain();
    std::string& token = line.tokens[Index(line.tokens.size())];
    std::string& separator = line.separators[Index(line.separators.size())];
    switch (Below(9)) {
      case 0:
        token = Token(bad_tokens && Chance(30));
        break;
      case 1:
        separator = OddSeparator();
        break;
      case 2:
        line.end = Pick({"\r", "\r\r\n", " \r\n", "\t\n", "", "\n\r", " \n"});
        break;
      case 3:
        line.tokens.pop_back();
        line.separators.pop_back();
        break;
      case 4:
        line.separators.push_back(" ");
        line.tokens.push_back(Chance(50) ? PlainNumber() : Token(bad_tokens && Chance(30)));
        break;
      case 5: {
        // Ctrl-Z anywhere in the line.
        std::string& where = Chance(50) ? token : Chance(50) ? separator : line.end;
        where.insert(Index(where.size() + 1), 1, '\x1A');
        break;
      }
      case 6:
        line.tokens[0] = Pick({" ", "\t", "  "}) + line.tokens[0];
        break;
      case 7:
        separator = bad_tokens ? Pick({",", ".", "x", "\xC8"}) : Pick({"\t", "\x0B", "\x1F"});
        break;
      default:
        token = std::to_string(100 + Below(900));
        break;
    }
    return line;
  }

  Line Wild(bool bad_tokens) {
    Line line;
    std::size_t count = width_;
    if (Chance(40)) count = width_ - 2 + Index(5);
    for (std::size_t i = 0; i < count; ++i) {
      line.tokens.push_back(Token(bad_tokens && Chance(2)));
      if (i + 1 < count) line.separators.push_back(Chance(70) ? " " : OddSeparator());
    }
    if (Chance(3)) line.end += '\x1A';
    if (Chance(10)) line.end += Pick({" ", "  ", "\t", " x", " 1,2"});
    line.end += Pick({"\r\n", "\n", "\r", "\r\r\n"});
    return line;
  }

  std::string OddSeparator() {
    return Pick({"  ", "\t", "\r", std::string_view("\0", 1), "\x0B", " \r ", "\n", "\x1F"});
  }

  // A token that is not plain (or a bad one): any other form of number the reader accepts.
  std::string Token(bool bad) {
    if (bad)
      return Pick({"1,2", "abc", "\xC8", "1.5", "99999999999", "--1",
                   "\xEF\xBB\xBF"
                   "1"});
    switch (Below(9)) {
      case 0:
        return std::string(1, '0') += std::to_string(Below(10));
      case 1:
        return std::to_string(100 + Below(900));
      case 2:
        return Pick({"0x1F", "$a", "x10", "0X0", "$FF", "-$1"});
      case 3:
        return Pick({"+5", "-1", "-0", "+80", "-300"});
      case 4:
        return std::string(static_cast<std::size_t>(28 + Below(45)), '0') +
               std::to_string(Below(100));
      case 5:
        return std::to_string(Below(65536));
      default:
        return PlainNumber();
    }
  }

  std::mt19937 random_;
  std::size_t width_;
};

// Reading straight from the buffer gives exactly what the character-at-a-time rules give, for
// any buffer size and any way the reads arrive: the same output, written in the same blocks, so
// that a write failing anywhere leaves the same bytes and the same report, whichever thread made
// the lines and whether they were queued as records or as text.
TEST_P(ReaderRulesTest, FastPathMatchesPlainPath) {
  for (std::size_t width : kRecordWidths) {
    InputGenerator generator(1000 + static_cast<std::uint32_t>(width), width);
    // Buffers a line long, a few lines long (so the vector parsers' loads meet the end often)
    // and long.
    const std::size_t buffers[] = {65536, 3 * width, 3 * width + 1, 3 * width + 2,
                                   50,    128,       200,           1000};
    for (int round = 0; round < 1000; ++round) {
      const std::string input = generator.Next();
      const std::size_t buffer = buffers[round % std::size(buffers)];
      // Every third run has a write fail, part of the way into one of the first blocks.
      const int failing_write = round % 3 == 0 ? 1 + round / 3 % 4 : 0;
      const std::size_t accepted = static_cast<std::size_t>(round % 11);
      auto failure = [&](FakePlatform& f) {
        if (failing_write != 0) f.Fail(FakeCall::kWrite, failing_write, 112, accepted);
      };
      const RunOutcome plain =
          RunOn(input, width, {.buffer_size = buffer, .fast_path = false, .writer_thread = false},
                failure);
      const ToolOptions options = {.buffer_size = buffer, .block_parser = &parser()};
      const RunOutcome fast = RunOn(input, width, options, [&](FakePlatform& f) {
        failure(f);
        if (round % 2 == 1) f.read_size = [](int n) { return std::size_t(n * 7 % 23 + 1); };
      });
      ASSERT_EQ(fast, plain) << "width " << width << ", round " << round << ", buffer " << buffer
                             << ", write " << failing_write << " failing, input "
                             << ::testing::PrintToString(input);
      ASSERT_EQ(fast.writes, plain.writes) << "width " << width << ", round " << round;
    }
  }
}

// The bytes behind the last one a read delivered are left over from an earlier read; a line that
// ends there with a lone CR must not be taken for a CR LF because of an old LF behind it.
TEST_P(ReaderRulesTest, FastPathNeverLooksPastTheBufferedBytes) {
  for (std::size_t width : kRecordWidths) {
    std::string full_line;  // the longest plain line: 3 * width + 1 bytes
    Record record;
    for (std::size_t i = 0; i < width; ++i) {
      full_line += std::to_string(10 + i) + " ";
      record.push_back(static_cast<std::int32_t>(10 + i));
    }
    full_line.back() = '\r';
    const std::string lone_cr = full_line;
    full_line += '\n';
    const std::string input = full_line + lone_cr + "7 8 9\r\n";
    const std::size_t room = full_line.size();
    auto reads = [room](FakePlatform& fake) {
      // The first read fills the buffer; the second stops one byte short of it, on the lone CR.
      fake.read_size = [room](int n) { return n == 1 ? room : n == 2 ? room - 1 : room; };
    };
    const RunOutcome plain = RunOn(input, width, {.buffer_size = room, .fast_path = false}, reads);
    const RunOutcome fast =
        RunOn(input, width, {.buffer_size = room, .block_parser = &parser()}, reads);
    EXPECT_EQ(fast, plain) << "width " << width;
    // The lone CR ends no line: "7 8 9" is the surplus of the second record.
    EXPECT_EQ(plain.output, LinesOf({record, record}, width));
  }
}

// The generator must reach both ends: runs that finish and runs that stop at a bad token, with
// most lines taken by the fast path. Otherwise the comparison above proves little.
TEST(ExactnessTest, GeneratedInputsCoverBothOutcomes) {
  InputGenerator generator(1006, 6);
  int finished = 0;
  int failed = 0;
  std::size_t lines = 0;
  for (int round = 0; round < 300; ++round) {
    const RunOutcome run = RunOn(generator.Next(), 6);
    (run.status == 0 ? finished : failed) += 1;
    for (char c : run.output) lines += c == '\n';
  }
  EXPECT_GT(finished, 150);
  EXPECT_GT(failed, 10);
  EXPECT_GT(lines, 2000u);
}

}  // namespace
}  // namespace hashbin
