// The driver on the fake platform: arguments, the order of the early checks, refusals, and how
// output reaches the file for each kind of file.
#include "tool/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "record/record_widths.h"
#include "tool/exit_status.h"
#include "tool_run.h"

namespace hashbin {
namespace {

// Thirteen bytes: six numbers, then CR LF. It is the input of the tests that run width 6, and a
// read size of 13 takes exactly this one line per read.
constexpr std::string_view kRecord = "1 2 3 4 5 6\r\n";

// One row of the refusal table. The name becomes the test's name, the arguments go to the run
// unchanged, and the line is the whole of what standard error must hold.
struct RefusalCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string stderr_line;
};

// The test's name says which case it is; gtest would otherwise dump the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Each instance receives one RefusalCase from the list given to INSTANTIATE_TEST_SUITE_P below.
class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Nothing is opened, nothing is created, one line says why, and the status says "refused".
TEST_P(RefusalTest, RefusesBeforeTouchingAnyFile) {
  // Both files exist before the run. This lets the checks below show that the existing output
  // keeps "precious" and that no third file appears.
  FakePlatform fake;
  fake.files["in"].content = std::string(kRecord);
  fake.files["out"].content = "precious";
  EXPECT_EQ(RunOn(fake, 6, GetParam().args), kExitRefused);
  EXPECT_EQ(fake.standard_error, GetParam().stderr_line);
  EXPECT_EQ(fake.Calls(FakeCall::kOpenForReading), 0);
  EXPECT_EQ(fake.Calls(FakeCall::kCreateForWriting), 0);
  EXPECT_EQ(fake.Content("out"), "precious");
  // Two entries afterwards prove that no name was created, including "new" in NOfOne, which did
  // not exist beforehand.
  EXPECT_EQ(fake.files.size(), 2u);
}

// The line is for a wrong count of arguments. "hashbin6" is what the fake reports when
// program_name is left alone; NamesTheProgramItRunsAs shows that the line follows that name.
constexpr char kUsage[] =
    "hashbin6: usage: hashbin6 INPUT OUTPUT N  (N: the bucket count, 2 to 65535)\n";

// The argument is quoted exactly as given, so the trailing blank of "49 " shows inside the quotes.
std::string BadN(std::string_view n) {
  return "hashbin6: bad bucket count '" + std::string(n) +
         "': N must be a whole number from 2 to 65535\n";
}

// The first fourteen rows leave a count other than three after empty arguments are dropped and a
// first "--" is taken away. For example, {"in", "", "out"} is two arguments, and "-h", "--HELP",
// "/?" and "-?" are each a single name. The last five rows have three arguments but a bucket count
// outside 2 to 65535, or one that is not a whole number. The lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Driver, RefusalTest,
    ::testing::Values(RefusalCase{"NoArguments", {}, kUsage},
                      RefusalCase{"TwoArguments", {"in", "out"}, kUsage},
                      RefusalCase{"FourArguments", {"in", "out", "49", "x"}, kUsage},
                      RefusalCase{"EmptyArgumentsDoNotCount", {"in", "", "out"}, kUsage},
                      RefusalCase{"HelpWithAnotherArgument", {"--help", "in"}, kUsage},
                      RefusalCase{"VersionTwice", {"--version", "--version"}, kUsage},
                      RefusalCase{"OnlyTheLongWordsAreOptions", {"-h"}, kUsage},
                      RefusalCase{"OptionsAreCaseSensitive", {"--HELP"}, kUsage},
                      RefusalCase{"SlashQuestionIsAFileNameHere", {"/?"}, kUsage},
                      RefusalCase{"DashQuestionIsAFileNameHere", {"-?"}, kUsage},
                      RefusalCase{"DoubleDashAlone", {"--"}, kUsage},
                      RefusalCase{"HelpAfterDoubleDashIsAName", {"--", "--help"}, kUsage},
                      RefusalCase{"VersionAfterDoubleDashIsAName", {"--", "--version"}, kUsage},
                      RefusalCase{
                          "DoubleDashCountsOnlyOnce", {"--", "in", "out", "49", "x"}, kUsage},
                      RefusalCase{"NOfOne", {"in", "new", "1"}, BadN("1")},
                      RefusalCase{"NTooLarge", {"in", "out", "65536"}, BadN("65536")},
                      RefusalCase{"NNegative", {"in", "out", "-2"}, BadN("-2")},
                      RefusalCase{"NNotANumber", {"in", "out", "4x"}, BadN("4x")},
                      RefusalCase{"NWithTrailingBlank", {"in", "out", "49 "}, BadN("49 ")}),
    [](const auto& test) { return std::string(test.param.name); });

// Empty arguments drop out wherever they stand. The six arguments here leave in, out, 49, so the
// one record is written with 49 buckets.
TEST(Driver, EmptyArgumentVanishesAndTheRestMoveUp) {
  FakePlatform fake;
  fake.files["in"].content = std::string(kRecord);
  EXPECT_EQ(RunOn(fake, 6, {"", "in", "", "out", "49", ""}), kExitSuccess);
  EXPECT_EQ(fake.Content("out"), ExpectedLines({{1, 2, 3, 4, 5, 6}}, 49));
  EXPECT_EQ(fake.standard_error, "");
}

// Each pair is a text and the count it must mean. 2 and 65535 are the two ends of the range.
// "$FFFF" and "0x31" are two hexadecimal spellings (65535 and 49). "  +49" shows that leading
// blanks and a plus sign are accepted, while the refusal list shows that a trailing blank is not.
TEST(Driver, BucketCountTakesTheWholeNumberSyntax) {
  for (const auto& [text, n] : std::vector<std::pair<std::string_view, std::uint16_t>>{
           {"2", 2}, {"65535", 65535}, {"$FFFF", 65535}, {"  +49", 49}, {"0x31", 49}}) {
    FakePlatform fake;
    fake.files["in"].content = std::string(kRecord);
    EXPECT_EQ(RunOn(fake, 6, {"in", "out", text}), kExitSuccess) << text;
    EXPECT_EQ(fake.Content("out"), ExpectedLines({{1, 2, 3, 4, 5, 6}}, n)) << text;
  }
}

// The input is opened before any output is created. A missing input is refused with the system's
// reason, and "out" is neither made nor asked for.
TEST(Driver, MissingInputCreatesNoOutput) {
  FakePlatform fake;
  EXPECT_EQ(RunOn(fake, 6, {"missing", "out", "49"}), kExitRefused);
  EXPECT_EQ(fake.standard_error,
            "hashbin6: cannot open input 'missing': No such file or directory\n");
  EXPECT_EQ(fake.files.count("out"), 0u);
  EXPECT_EQ(fake.Calls(FakeCall::kCreateForWriting), 0);
}

// Outputs that cannot be had: the run is refused, nothing is written, and every file that
// existed before holds what it held.
TEST(Driver, OutputsThatCannotBeHadAreRefusedAndLeaveEveryFileAlone) {
  // The output name, a setup step run on the fake before the run, and the exact refusal line. A
  // null setup means none.
  struct Case {
    const char* output;
    std::function<void(FakePlatform&)> arrange;
    std::string_view stderr_line;
  };
  // The three cases are a create call that fails by injection, an output that names the input, and
  // an existing entry of unknown kind.
  const std::vector<Case> cases = {
      {"out", [](FakePlatform& fake) { fake.Fail(FakeCall::kCreateForWriting, 1, 5); },
       "hashbin6: cannot create output 'out': injected failure\n"},
      {"in", nullptr, "hashbin6: cannot create output 'in': it is the input file\n"},
      {"odd", [](FakePlatform& fake) { fake.files["odd"].kind = FileKind::kUnknown; },
       "hashbin6: cannot create output 'odd': not a file, device or pipe that can be written\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files["in"].content = std::string(kRecord);
    if (c.arrange) c.arrange(fake);
    // Every file is copied before the run so it can be compared afterwards. This covers "in" when
    // it was named as the output, and "odd", which must still be there.
    const auto before = fake.files;
    EXPECT_EQ(RunOn(fake, 6, {"in", c.output, "49"}), kExitRefused) << c.output;
    EXPECT_EQ(fake.standard_error, c.stderr_line);
    EXPECT_EQ(fake.Calls(FakeCall::kWrite), 0) << c.output;
    for (const auto& [name, file] : before) EXPECT_EQ(fake.Content(name), file.content) << name;
  }
}

// The platform's program name is both the prefix and the word in the usage. Width 20 with one
// argument is still refused.
TEST(Driver, NamesTheProgramItRunsAs) {
  FakePlatform fake;
  fake.program_name = "renamed";
  EXPECT_EQ(RunOn(fake, 20, {"in"}), kExitRefused);
  EXPECT_EQ(fake.standard_error,
            "renamed: usage: renamed INPUT OUTPUT N  (N: the bucket count, 2 to 65535)\n");
}

// --help and --version, as the sole argument, answer on standard output and touch no file; on
// Windows /? and -? ask for the help too, and every line ends in CR LF.
TEST(Driver, HelpAndVersionAnswerOnStandardOutputAlone) {
  // The arguments, the record width, the platform conventions, and the text pieces that must and
  // must not appear in standard output.
  struct Case {
    std::vector<std::string_view> args;
    std::size_t width;
    Conventions conventions;
    std::vector<std::string> wanted;  // pieces the answer must hold
    std::vector<std::string> unwanted;
  };
  // POSIX help must point to man and SIGPIPE and hold no CR and no /?. Windows help must name the
  // .txt and .html manuals and not man or SIGPIPE. Empty arguments around --help still leave it
  // the sole argument. /? and -? are answered only under Windows conventions.
  const std::vector<Case> cases = {
      {{"--help"},
       6,
       Conventions::kPosix,
       {"Usage: prog [--] INPUT OUTPUT N\n", "record of 6 numbers", "man prog", "SIGPIPE"},
       {"\r", "/?", "hashbin-manual"}},
      {{"", "--help", ""}, 20, Conventions::kPosix, {"record of 20 numbers"}, {}},
      {{"--help"},
       6,
       Conventions::kWindows,
       {"Usage: prog [--] INPUT OUTPUT N\r\n", "--help | /? | --version\r\n", "hashbin-manual.txt",
        "hashbin-manual.html"},
       {"man ", "SIGPIPE"}},
      {{"/?"}, 10, Conventions::kWindows, {"Usage: prog", "record of 10 numbers"}, {}},
      {{"-?"}, 10, Conventions::kWindows, {"Usage: prog", "record of 10 numbers"}, {}},
      {{"--version"},
       10,
       Conventions::kPosix,
       {"prog (hashbin) " HASHBIN_VERSION "\nCopyright (c) 2026 the hashbin authors\n", "MIT",
        "without warranty"},
       {"\r"}},
      {{"--version"},
       10,
       Conventions::kWindows,
       {"prog (hashbin) " HASHBIN_VERSION "\r\nCopyright (c) 2026 the hashbin authors\r\n"},
       {}},
  };
  for (const Case& c : cases) {
    // The printed arguments are attached to every failure inside this loop iteration, so a failure
    // names its case.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakePlatform fake;
    fake.program_name = "prog";
    fake.conventions = c.conventions;
    fake.files["in"].content = std::string(kRecord);
    EXPECT_EQ(RunOn(fake, c.width, c.args), kExitSuccess);
    for (const std::string& piece : c.wanted) {
      EXPECT_NE(fake.standard_output.find(piece), std::string::npos) << piece;
    }
    for (const std::string& piece : c.unwanted) {
      EXPECT_EQ(fake.standard_output.find(piece), std::string::npos) << piece;
    }
    // Equal counts of LF and CR, with every LF directly after a CR, leave no room for a bare CR.
    // Each LF claims a distinct CR, so all CRs are used up.
    if (c.conventions == Conventions::kWindows) {
      // Every LF has its CR, and no CR stands alone.
      const std::string& out = fake.standard_output;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(out.begin(), out.end(), '\r'));
      for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
        // The first bad LF stops the iteration instead of repeating one fault. The `at > 0` test
        // keeps out[at - 1] from reading before the string.
        ASSERT_TRUE(at > 0 && out[at - 1] == '\r') << at;
      }
    }
    EXPECT_EQ(fake.standard_error, "");
    // An empty log means the fake recorded no call at all: no open, no create and no write.
    EXPECT_TRUE(fake.log.empty());
  }
}

// Every line of the help fits a terminal of 80 columns, whichever program prints it.
TEST(Driver, HelpFitsIn80Columns) {
  // Every width is tried under both conventions. The program name appears in the help, so ".exe"
  // adds its length on Windows lines.
  for (const Conventions conventions : {Conventions::kPosix, Conventions::kWindows}) {
    for (const std::size_t width : kRecordWidths) {
      std::string name = "hashbin" + std::to_string(width);
      if (conventions == Conventions::kWindows) name += ".exe";
      FakePlatform fake;
      fake.program_name = name;
      fake.conventions = conventions;
      ASSERT_EQ(RunOn(fake, width, {"--help"}), kExitSuccess);
      std::istringstream lines(fake.standard_output);
      int count = 0;
      for (std::string line; std::getline(lines, line); ++count) {
        // The CR is stripped before measuring, so a CR LF line is judged by its visible columns.
        if (line.ends_with('\r')) line.pop_back();
        EXPECT_LE(line.size(), 80u) << name << ": " << line;
      }
      // Requiring more than 20 lines keeps an empty or cut-short help from passing the width check
      // trivially.
      EXPECT_GT(count, 20) << name;
    }
  }
}

// A help or version that cannot be written fails, with the system's words for why.
TEST(Driver, AnswerThatCannotBeWrittenIsAFailureInTheSystemsWords) {
  // The fake fails every write to standard output with the given code and reason. The status is
  // kExitFailure, not kExitRefused, and the system's reason closes the line.
  for (const std::string_view arg : {"--help", "--version"}) {
    FakePlatform fake;
    fake.standard_output_error = 112;
    fake.standard_output_reason = "No space left on device";
    EXPECT_EQ(RunOn(fake, 6, {arg}), kExitFailure) << arg;
    EXPECT_EQ(fake.standard_error,
              "hashbin6: cannot write to standard output: No space left on device\n")
        << arg;
  }
}

// A first -- ends the options: the three arguments after it are names and N, whatever they look
// like. Anywhere else -- is an ordinary name.
TEST(Driver, AFirstDoubleDashEndsTheOptions) {
  // Each case gives the arguments and which of them must be read as the input and the output.
  // {"in", "--", "49"} makes "--" the output, because it is not first. {"", "--", ...} still
  // counts as a first "--" because the empty argument drops out. In {"--", "--", "out", "49"}, the
  // second "--" is the input's name.
  const struct {
    std::vector<std::string_view> args;
    std::string_view input;
    std::string_view output;
  } cases[] = {
      {{"--", "--help", "out", "49"}, "--help", "out"},
      {{"--", "--version", "out", "49"}, "--version", "out"},
      {{"--", "in", "out", "49"}, "in", "out"},
      {{"", "--", "in", "", "out", "49"}, "in", "out"},
      {{"--", "--", "out", "49"}, "--", "out"},
      {{"in", "--", "49"}, "in", "--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    for (const Conventions conventions : {Conventions::kPosix, Conventions::kWindows}) {
      FakePlatform fake;
      fake.conventions = conventions;
      // Only the expected input exists. A successful run therefore proves which argument was
      // opened for reading.
      fake.files[std::string(c.input)].content = std::string(kRecord);
      EXPECT_EQ(RunOn(fake, 6, c.args), kExitSuccess);
      EXPECT_EQ(fake.Content(c.output), ExpectedLines({{1, 2, 3, 4, 5, 6}}, 49));
      EXPECT_EQ(fake.Content(c.input), kRecord);
      EXPECT_EQ(fake.standard_output, "");
      EXPECT_EQ(fake.standard_error, "");
    }
  }
  // On Windows too, a /? after -- is no request for help.
  FakePlatform fake;
  fake.conventions = Conventions::kWindows;
  EXPECT_EQ(RunOn(fake, 6, {"--", "/?"}), kExitRefused);
  EXPECT_EQ(fake.standard_output, "");
  EXPECT_EQ(fake.standard_error, kUsage);
}

// Which writes reach the system, for each kind of output file.
std::vector<std::string> Writes(const FakePlatform& fake) {
  // rfind(..., 0) == 0 is a prefix test. The writes are kept in the order they were logged.
  std::vector<std::string> writes;
  for (const std::string& entry : fake.log) {
    if (entry.rfind("write ", 0) == 0) writes.push_back(entry);
  }
  return writes;
}

TEST(Driver, OnlyATerminalIsWrittenLineByLine) {
  // by_line assumes the three 49-bucket lines have one length, so each terminal write is one third
  // of expected.size().
  const std::string input = "1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n13 14 15 16 17 18\r\n";
  const std::string expected =
      ExpectedLines({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}}, 49);
  const std::vector<std::string> one_block = {"write out " + std::to_string(expected.size())};
  const std::vector<std::string> by_line(3, "write out " + std::to_string(expected.size() / 3));
  struct Case {
    const char* name;
    FileKind kind;
    bool terminal;
    const std::vector<std::string>& writes;
  };
  // The null device is a character device too, but not a terminal, so it gets one block. Only the
  // terminal is written line by line. Both the fast path and the full steps must give the same
  // writes.
  for (const Case& c : {Case{"file", FileKind::kDisk, false, one_block},
                        Case{"pipe", FileKind::kPipe, false, one_block},
                        Case{"null device", FileKind::kCharDevice, false, one_block},
                        Case{"terminal", FileKind::kCharDevice, true, by_line}}) {
    for (const bool fast_path : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fast_path ? ", fast path" : ", full steps"));
      FakePlatform fake;
      fake.files["in"].content = input;
      fake.files["out"].kind = c.kind;
      fake.files["out"].terminal = c.terminal;
      ASSERT_EQ(RunOn(fake, 6, {"in", "out", "49"}, {.fast_path = fast_path}), kExitSuccess);
      EXPECT_EQ(fake.Content("out"), expected);
      EXPECT_EQ(Writes(fake), c.writes);
    }
  }
}

TEST(Driver, BlocksHoldWholeLinesAndShortWritesAreRepeated) {
  std::string input;
  std::string expected;
  // Forty lines and N = 1000 with a 100-byte buffer. More writes than expected.size() / 7 means
  // the output could not have gone in whole blocks with one write each. Yet the content must
  // arrive complete.
  for (std::uint8_t i = 1; i <= 40; ++i) {
    input += std::to_string(i) + " 2 3 4 5 6\n";
    expected += ExpectedLine({i, 2, 3, 4, 5, 6}, 1000);
  }
  FakePlatform fake;
  fake.files["in"].content = input;
  fake.write_limit = 7;
  ASSERT_EQ(RunOn(fake, 6, {"in", "out", "1000"}, {.buffer_size = 100}), kExitSuccess);
  EXPECT_EQ(fake.Content("out"), expected);
  EXPECT_GT(Writes(fake).size(), expected.size() / 7);
}

TEST(Driver, PipeInputGetsTheLinesSoFarWrittenBeforeEachWait) {
  // A device written in blocks, or a file, gets its lines before each wait as a pipe does.
  for (const FileKind output : {FileKind::kPipe, FileKind::kCharDevice, FileKind::kDisk}) {
    SCOPED_TRACE(static_cast<int>(output));
    FakePlatform fake;
    fake.files["in"] = {"1 2 3 4 5 6\r\n6 5 4 3 2 1\r\n", FileKind::kPipe};
    fake.files["out"].kind = output;
    // With pipe input and 13-byte reads, the log must alternate: each line is written before the
    // next read. The final "read in 0" is the end of the input, with nothing left to write.
    fake.read_size = [](int) { return std::size_t{13}; };  // one line per read
    ASSERT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitSuccess);
    const std::string first = ExpectedLine({1, 2, 3, 4, 5, 6}, 49);
    const std::string second = ExpectedLine({6, 5, 4, 3, 2, 1}, 49);
    EXPECT_EQ(fake.Content("out"), first + second);
    // The reader of the output gets each line before the run waits for the next one.
    std::vector<std::string> order;
    for (const std::string& entry : fake.log) {
      if (entry.rfind("write ", 0) == 0 || entry.rfind("read ", 0) == 0) order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "read in 13", "write out " + std::to_string(first.size()), "read in 13",
                         "write out " + std::to_string(second.size()), "read in 0"}));
  }
}

// Disk input with the same one-line reads gives a single write. Writing before each read depends
// on pipe input, not on the read size.
TEST(Driver, DiskInputNeverFlushesEarly) {
  FakePlatform fake;
  fake.files["in"].content = "1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n";
  fake.files["out"].kind = FileKind::kPipe;
  fake.read_size = [](int) { return std::size_t{13}; };
  ASSERT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitSuccess);
  EXPECT_EQ(Writes(fake).size(), 1u);
}

TEST(Driver, OnlyDiskOutputsAreWrittenByASecondThreadWhileTheRunReadsOn) {
  // The case gives the output kind and whether a writer thread is requested. writes_after_reads
  // says whether every logged read must come before every write.
  struct Case {
    const char* name;
    FileKind output;
    bool writer_thread;
    bool writes_after_reads;
  };
  const std::vector<Case> cases = {{"disk", FileKind::kDisk, true, true},
                                   {"disk, no thread", FileKind::kDisk, false, false},
                                   {"pipe", FileKind::kPipe, true, false}};
  // Four 13-byte lines give four reads of data plus the read of 0, which is the fifth read
  // writes_wait_for_reads counts. A 30-byte buffer holds one 23- or 24-byte line per block.
  std::string input;
  std::string expected;
  for (std::uint8_t i = 1; i <= 4; ++i) {
    input += std::to_string(i) + " 2 3 4 5 6\r\n";
    expected += ExpectedLine({i, 2, 3, 4, 5, 6}, 49);
  }
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.files["in"].content = input;
    fake.files["out"].kind = c.output;
    fake.read_size = [](int) { return std::size_t{13}; };  // one line per read
    // Writes off the run's thread wait for the read that finds the end: three blocks are queued
    // by then, one line each, and the run fills the fourth.
    fake.writes_wait_for_reads = 5;
    ASSERT_EQ(
        RunOn(fake, 6, {"in", "out", "49"}, {.buffer_size = 30, .writer_thread = c.writer_thread}),
        kExitSuccess)
        << c.name;
    EXPECT_EQ(fake.Content("out"), expected) << c.name;
    // This check shows that the writes waiting for the fifth read were released by that read, not
    // by the fake giving up.
    EXPECT_FALSE(fake.write_wait_timed_out) << c.name;
    std::vector<std::string> order;
    for (const std::string& entry : fake.log) {
      if (entry.starts_with("write ") || entry.starts_with("read ")) order.push_back(entry);
    }
    // Nine entries are five reads and four writes, one write per line.
    ASSERT_EQ(order.size(), 9u) << c.name;
    // std::is_partitioned is true only when no read follows a write. It must be true only for disk
    // output written by the second thread. On pipe output the writes interleave with the reads
    // even when a thread is asked for.
    const bool reads_first = std::is_partitioned(
        order.begin(), order.end(), [](const auto& e) { return e.starts_with("read "); });
    EXPECT_EQ(reads_first, c.writes_after_reads) << c.name;
  }
}

// A record short on its line takes numbers from the next line: 4 5 plus 6. The rest of that line,
// 7 8 9, gives no third record.
TEST(Driver, OtherWidthsUseTheSameRules) {
  FakePlatform fake;
  fake.files["in"].content = "1 2 3\n4 5\n6 7 8 9\n";
  ASSERT_EQ(RunOn(fake, 3, {"in", "out", "7"}), kExitSuccess);
  EXPECT_EQ(fake.Content("out"), ExpectedLines({{1, 2, 3}, {4, 5, 6}}, 7));
}

}  // namespace
}  // namespace hashbin
