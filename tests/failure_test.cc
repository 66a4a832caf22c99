// Failures inside the record loop and at closing: the exact report, the status, and that the
// output keeps every complete line made before the failure.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fake_platform.h"
#include "tool/exit_status.h"
#include "tool/failure_report.h"
#include "tool_run.h"

namespace hashbin {
namespace {

std::string Report(std::string_view kind, std::string_view location, std::string_view message) {
  return "Exception " + std::string(kind) + " in module hashbin6 at " + std::string(location) +
         ".\r\n" + std::string(message) + "\r\n\r\n";
}

// Three lines of 13 input bytes each; their output lines are 22 bytes each.
const std::string kThreeLines = "1 2 3 4 5 6\r\n6 5 4 3 2 1\r\n9 9 9 9 9 9\r\n";
const std::string kLine1Input = "1 2 3 4 5 6\r\n";
const std::string kLine1 = ExpectedLine({1, 2, 3, 4, 5, 6}, 49);
const std::string kLine2 = ExpectedLine({6, 5, 4, 3, 2, 1}, 49);
const std::string kLine3 = ExpectedLine({9, 9, 9, 9, 9, 9}, 49);

struct FailureCase {
  const char* name;
  std::string input;
  std::function<void(FakePlatform&)> arrange;
  std::size_t buffer_size;
  std::string location;
  std::string message;
  std::string output_left;  // exactly what the output file holds afterwards
};

// The test's name says which case it is; gtest would otherwise dump the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each case runs with the writer thread and without it: what a run leaves must not tell them
// apart.
class CheckPointTest : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(CheckPointTest, ReportsOnceAndKeepsWhatWasDone) {
  const auto& [c, writer_thread] = GetParam();
  FakePlatform fake;
  fake.files["in"].content = c.input;
  if (c.arrange) c.arrange(fake);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"},
                  {.buffer_size = c.buffer_size, .writer_thread = writer_thread}),
            kExitFailure);
  EXPECT_EQ(fake.standard_error, Report("EInOutError", c.location, c.message));
  EXPECT_EQ(fake.Content("out"), c.output_left);
  EXPECT_FALSE(fake.write_wait_timed_out);
}

auto ReadsOf(std::size_t bytes) {
  return [bytes](FakePlatform& fake) { fake.read_size = [bytes](int) { return bytes; }; };
}

// Reads of `bytes` each, the second of them failing with `code`.
auto SecondReadFails(std::size_t bytes, int code) {
  return [bytes, code](FakePlatform& fake) {
    ReadsOf(bytes)(fake);
    fake.Fail(FakeCall::kRead, 2, code);
  };
}

// One line per read and per 30-byte block, with the writer thread's writes held back until the
// run has made `reads` reads: the blocks of the lines before are then still queued.
auto LinesHeldUntilRead(int reads) {
  return [reads](FakePlatform& fake) {
    ReadsOf(13)(fake);
    fake.writes_wait_for_reads = reads;
  };
}

const std::vector<FailureCase> kFailureCases = {
    FailureCase{"BadTokenInFirstRecord", "1 2 3 4 5 6x\r\n", nullptr, 65536, "00000001",
                "Invalid numeric input.", ""},
    FailureCase{"BadTokenKeepsTheLinesBefore", kThreeLines + "1,2,3,4,5,6\r\n7 7 7 7 7 7\r\n",
                nullptr, 65536, "00000001", "Invalid numeric input.", kLine1 + kLine2 + kLine3},
    FailureCase{"BadTokenInTheLastLineWithoutLineEnd", "1 2 3 4 5 6\r\n1 2 3 4 5 0x", nullptr,
                65536, "00000001", "Invalid numeric input.", kLine1},
    FailureCase{"TwoBadTokensGiveOneReport", "1 2 3 4 5 6\r\n1 a 3 b 5 6\r\n", nullptr, 65536,
                "00000001", "Invalid numeric input.", kLine1},
    FailureCase{"ReadFailsInsideARecord", kThreeLines, SecondReadFails(20, 1117), 65536, "00000001",
                "I/O error 1117.", kLine1},
    FailureCase{"LastFailureWinsOverABadToken", "1 x 3 4 5 6\r\n", SecondReadFails(4, 1117), 65536,
                "00000001", "I/O error 1117.", ""},
    // The failed read ends the third number, so the x is the sixth.
    FailureCase{"ABadTokenAfterAFailedReadWins", "1 2 3 4 x\r\n", SecondReadFails(4, 1117), 65536,
                "00000001", "Invalid numeric input.", ""},
    // One-byte reads, the second failing: the piece read so far, and the rest of it that
    // the next reads bring, are no bad numbers; the read's failure is what is reported.
    FailureCase{"ReadFailsAfterTheSignOfANumber", "-1 2 3 4 5 6\r\n", SecondReadFails(1, 1117),
                65536, "00000001", "I/O error 1117.", ""},
    FailureCase{"ReadFailsAfterTheMarkOfAHexNumber", "$1F 2 3 4 5 6\r\n", SecondReadFails(1, 1117),
                65536, "00000001", "I/O error 1117.", ""},
    FailureCase{"ReadFailsInTheMiddleOfAHexNumber", kLine1Input + "0x1F 2 3 4 5 6\r\n",
                SecondReadFails(15, 23), 65536, "00000001", "I/O error 23.", kLine1},
    FailureCase{"ReadFailsInTheEndTest", kThreeLines, SecondReadFails(13, 5), 65536, "00000003",
                "File access denied.", kLine1},
    // A 30-byte buffer holds one 22-byte line: the second line writes out the first. What
    // the system took of a line that failed is cut off again.
    FailureCase{"BlockWriteFailsPartWayThroughALine", kThreeLines,
                [](FakePlatform& fake) { fake.Fail(FakeCall::kWrite, 1, 112, 5); }, 30, "00000002",
                "I/O error 112.", ""},
    FailureCase{"SecondBlockWriteFails", kThreeLines,
                [](FakePlatform& fake) { fake.Fail(FakeCall::kWrite, 2, 223); }, 30, "00000002",
                "I/O error 223.", kLine1},
    FailureCase{"ClosingTheInputFails", kThreeLines,
                [](FakePlatform& fake) { fake.Fail(FakeCall::kClose, 1, 6); }, 65536, "00000004",
                "I/O error 6.", kLine1 + kLine2 + kLine3},
    FailureCase{"WritingOutAtTheCloseFails", kThreeLines,
                [](FakePlatform& fake) { fake.Fail(FakeCall::kWrite, 1, 112, 30); }, 65536,
                "00000005", "I/O error 112.", kLine1},
    // Before the run waits for more of a pipe, it writes out its lines; when that write
    // fails, the failure is a write failure whatever the run was reading.
    FailureCase{"WriteBeforeAWaitInTheEndTestFails", kThreeLines,
                [](FakePlatform& fake) {
                  fake.files["in"].kind = FileKind::kPipe;
                  ReadsOf(13)(fake);
                  fake.Fail(FakeCall::kWrite, 1, 232);
                },
                65536, "00000002", "I/O error 232.", ""},
    FailureCase{"WriteBeforeAWaitInsideANumberFails", kLine1Input + "-1 2 3 4 5 6\r\n",
                [](FakePlatform& fake) {
                  fake.files["in"].kind = FileKind::kPipe;
                  ReadsOf(14)(fake);  // the first line and the sign of the next
                  fake.Fail(FakeCall::kWrite, 1, 232, 3);
                },
                65536, "00000002", "I/O error 232.", ""},
    FailureCase{"ClosingTheOutputFails", kThreeLines,
                [](FakePlatform& fake) { fake.Fail(FakeCall::kClose, 2, 1117); }, 65536, "00000005",
                "I/O error 1117.", kLine1 + kLine2 + kLine3},
    // The blocks of the three lines are queued when the bad token is read, and written
    // before the report.
    FailureCase{"BadTokenWhileBlocksAreQueued", kThreeLines + "1,2\r\n", LinesHeldUntilRead(4), 30,
                "00000001", "Invalid numeric input.", kLine1 + kLine2 + kLine3},
    // The first block's write fails only after the bad token was read; it came first.
    FailureCase{"AQueuedBlockFailsAfterABadTokenWasRead", kThreeLines + "1,2\r\n",
                [](FakePlatform& fake) {
                  LinesHeldUntilRead(4)(fake);
                  fake.Fail(FakeCall::kWrite, 1, 112, 5);
                },
                30, "00000002", "I/O error 112.", ""},
    FailureCase{"AQueuedBlockFailsAfterAFailedRead", kThreeLines + kThreeLines,
                [](FakePlatform& fake) {
                  LinesHeldUntilRead(4)(fake);
                  fake.Fail(FakeCall::kRead, 4, 1117);
                  fake.Fail(FakeCall::kWrite, 2, 1295);
                },
                30, "00000002", "I/O error 1295.", kLine1},
    FailureCase{"AQueuedBlockFailsAndThenClosingTheInputFails", kThreeLines,
                [](FakePlatform& fake) {
                  LinesHeldUntilRead(4)(fake);
                  fake.Fail(FakeCall::kWrite, 1, 112, 5);
                  fake.Fail(FakeCall::kClose, 1, 6);
                },
                30, "00000002", "I/O error 112.", ""},
    // The last line's block is queued when the input is closed; its failure is the close's.
    FailureCase{"TheLastBlockFailsAtTheClose", kThreeLines,
                [](FakePlatform& fake) {
                  LinesHeldUntilRead(4)(fake);
                  fake.Fail(FakeCall::kWrite, 3, 223);
                },
                30, "00000005", "I/O error 223.", kLine1 + kLine2}};

INSTANTIATE_TEST_SUITE_P(Failures, CheckPointTest,
                         ::testing::Combine(::testing::ValuesIn(kFailureCases), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_WriterThread" : "_OneThread");
                         });

// A failed write leaves no part of a line where the file's end is the run's own; a file written
// over in its middle, a pipe and a device keep what the system took.
TEST(Failures, AFailedWriteIsCutBackToTheLastWholeLineWhereTheEndIsTheRunsOwn) {
  const std::string kept = "kept from before\r\n";
  const std::string old = std::string(100, 'o');
  struct Case {
    const char* name;
    std::function<void(FakeFile&)> arrange;
    std::string left_after_a_partial_line;  // of the second of three one-line blocks
  };
  const std::vector<Case> cases = {
      {"created", nullptr, kLine1},
      {"emptied", [](FakeFile& out) { out.content = "an earlier run's lines\r\n"; }, kLine1},
      {"appended to, or inherited at its end",
       [&](FakeFile& out) {
         out.content = kept;
         out.inherited_at = kept.size();
       },
       kept + kLine1},
      {"written over from its start",
       [&](FakeFile& out) {
         out.content = old;
         out.inherited_at = 0;
       },
       kLine1 + kLine2.substr(0, 5) + old.substr(kLine1.size() + 5)},
      {"pipe", [](FakeFile& out) { out.kind = FileKind::kPipe; }, kLine1 + kLine2.substr(0, 5)},
      {"device", [](FakeFile& out) { out.kind = FileKind::kCharDevice; },
       kLine1 + kLine2.substr(0, 5)},
  };
  for (const Case& c : cases) {
    for (const bool writer_thread : {true, false}) {
      // The part of a line comes from a failed write that says what it took, or from a short
      // write before the failure.
      for (const bool short_write : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (writer_thread ? ", writer thread" : ", one thread") +
                     (short_write ? ", short write" : ""));
        FakePlatform fake;
        fake.files["in"].content = kThreeLines;
        if (c.arrange) c.arrange(fake.files["out"]);
        if (short_write) {
          fake.write_limit = 5;
          fake.Fail(FakeCall::kWrite, 7, 112);  // five writes of the first line, one of the next
        } else {
          fake.Fail(FakeCall::kWrite, 2, 112, 5);
        }
        EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"},
                        {.buffer_size = 30, .writer_thread = writer_thread}),
                  kExitFailure);
        EXPECT_EQ(fake.standard_error, Report("EInOutError", "00000002", "I/O error 112."));
        EXPECT_EQ(fake.Content("out"), c.left_after_a_partial_line);
      }
    }
  }
}

TEST(Failures, AFailureThatEndsAtALineEndCutsNothingAndAFailedCutChangesNoReport) {
  {
    FakePlatform fake;
    fake.files["in"].content = kThreeLines;
    fake.Fail(FakeCall::kWrite, 1, 112, kLine1.size());
    EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
    EXPECT_EQ(fake.Content("out"), kLine1);
    EXPECT_EQ(fake.Calls(FakeCall::kTruncate), 0);
  }
  FakePlatform fake;
  fake.files["in"].content = kThreeLines;
  fake.Fail(FakeCall::kWrite, 1, 223, 30);
  fake.Fail(FakeCall::kTruncate, 1, 5);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
  EXPECT_EQ(fake.standard_error, Report("EInOutError", "00000005", "I/O error 223."));
  EXPECT_EQ(fake.Content("out"), (kLine1 + kLine2).substr(0, 30));
}

TEST(Failures, AFailedReadIsAskedAgainOnTheNextCharacter) {
  FakePlatform fake;
  fake.files["in"].content = "1 2 3 4 5 6\r\n";
  fake.read_size = [](int) { return std::size_t{4}; };
  fake.Fail(FakeCall::kRead, 2, 1117);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
  // The failed read looked like the end to one number only; the record read on to its end.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read in 4", "read in failed", "read in 4",
                                                "read in 4", "read in 1"}));
}

// A failed write ends the reading: the run makes no more reads, not even the one it was about to
// wait in.
TEST(Failures, NoReadStartsOnceAWriteHasFailed) {
  for (bool fast_path : {true, false}) {
    SCOPED_TRACE(fast_path ? "fast path" : "plain path");
    FakePlatform fake;
    fake.files["in"] = {kLine1Input + "-1 2 3 4 5 6\r\n" + kThreeLines, FileKind::kPipe};
    fake.read_size = [](int) { return std::size_t{14}; };
    fake.Fail(FakeCall::kWrite, 1, 232);
    EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}, {.fast_path = fast_path}), kExitFailure);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"wait in", "read in 14", "wait in",
                                                  "write out failed after 0"}));
  }
}

TEST(Failures, WriteFailureAtTheCloseLeavesTheOutputOpen) {
  FakePlatform fake;
  fake.files["in"].content = kThreeLines;
  fake.Fail(FakeCall::kWrite, 1, 112);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
  EXPECT_EQ(fake.log.back(), "write out failed after 0");
}

TEST(Failures, OutOfMemoryIsReportedBeforeAnyFileIsTouched) {
  FakePlatform fake;
  fake.files["in"].content = kThreeLines;
  fake.files["out"].content = "precious";
  fake.Fail(FakeCall::kAllocate, 1, 0);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
  EXPECT_EQ(fake.standard_error, Report("EOutOfMemory", "00000006", "Out of memory."));
  EXPECT_EQ(fake.Content("out"), "precious");
  EXPECT_EQ(fake.Calls(FakeCall::kOpenForReading), 0);
}

TEST(Failures, AnyOtherFailureIsReportedWithItsOwnKind) {
  FakePlatform fake;
  fake.files["in"].content = kThreeLines;
  fake.on_read = [] { throw std::runtime_error("the disk caught fire."); };
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), kExitFailure);
  EXPECT_EQ(fake.standard_error, Report("std::runtime_error", "00000007", "the disk caught fire."));
}

TEST(FailureReport, MessagesByCode) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
      {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {112, "I/O error 112"},           {0, "I/O error 0"},
      {-7, "I/O error -7"},           {10071, "I/O error 10071"}};
  for (const auto& [code, message] : cases) {
    ReportText text;
    AppendIoErrorText(text, code);
    EXPECT_EQ(text.view(), message) << code;
  }
}

TEST(FailureReport, OneFullStopAtMostAndTheExactLayout) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Disk full", "Disk full."}, {"Done.", "Done."}, {"", ""}};
  for (const auto& [message, shown] : cases) {
    ReportText text;
    FormatFailureReport(text, "EInOutError", "hashbin20", FailureSite::kCloseOutput, message);
    EXPECT_EQ(text.view(), "Exception EInOutError in module hashbin20 at 00000005.\r\n" +
                               std::string(shown) + "\r\n");
  }
}

TEST(FailureReport, LocationsDifferAndAreEightUpperCaseDigits) {
  ReportText text;
  text.AppendHex8(0xABCDEFu);
  EXPECT_EQ(text.view(), "00ABCDEF");
}

TEST(FailureReport, AnOverlongModuleNameIsCutNotOverrun) {
  ReportText text;
  const std::string name(5000, 'm');
  FormatFailureReport(text, "EInOutError", name, FailureSite::kReadRecord, "Disk full");
  EXPECT_EQ(text.size, sizeof text.data);
}

}  // namespace
}  // namespace hashbin
