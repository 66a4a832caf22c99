// End-to-end tests of failures with real faults: the report, the status and what the output
// keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;

TEST(E2eFailures, ABadTokenKeepsEveryCompleteLineBeforeIt) {
  // Lines of width 6 with N = 49 are 23 or 24 bytes; picks them to make exactly `total` bytes
  // when `exact`, else at least `total`.
  auto prefix_of = [](std::size_t total, bool exact) {
    auto can_make = [](std::size_t bytes) {
      for (std::size_t lines = 0; 23 * lines <= bytes; ++lines) {
        if (bytes <= 24 * lines) return true;
      }
      return false;
    };
    std::vector<Record> chosen;
    std::size_t made = 0;
    for (const Record& record : Draws(total / 10 + 100, 6, 49, 3)) {
      if (made >= total) break;
      const std::size_t size = RefLine(record, kN).size();
      if (exact && (made + size > total || !can_make(total - made - size))) continue;
      chosen.push_back(record);
      made += size;
    }
    return chosen;
  };
  const struct {
    std::string name;
    std::size_t bytes;
    bool exact;
    std::string bad_record;
  } cases[] = {
      {"in the first record", 0, true, "1 2 x 4 5 6\r\n"},
      {"after about 100 bytes", 100, false, "1 2 3 4 5 6,\r\n"},
      {"after exactly 256 bytes", 256, true, "1 2 3 4 5 6,\r\n"},
      {"after about 300 bytes", 300, false, "$ 2 3 4 5 6\r\n"},
      {"after more than a buffer", 300000, false, "1 2 3 4 5 -\r\n"},
      {"in the last record, without line end", 256, true, "1 2 3 4 5 0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Record> before = prefix_of(c.bytes, c.exact);
    const std::string kept = RefLines(before, kN);
    if (c.exact) {
      ASSERT_EQ(kept.size(), c.bytes);
    }
    Scratch scratch;
    // A good record after the bad one must not be written either.
    const std::string after = c.bad_record.ends_with("\n") ? "7 8 9 10 11 12\r\n" : "";
    scratch.Write("in", PlainInput(before) + c.bad_record + after);
    scratch.Write("out", "data of an earlier run\r\n");
    ExpectReport(RunIn(scratch, "hashbin6", {"in", "out", "49"}), "hashbin6", kReadRecord,
                 "Invalid numeric input");
    EXPECT_TRUE(SameBytes(scratch.Read("out"), kept));
  }
}

TEST(E2eFailures, WriteFailuresAreReportedWithTheSystemsCode) {
  enum class Sink { kDevFull, kFileSizeLimit, kClosedPipe };
  const std::vector<Record> few = Draws(20, 6, 49, 1);
  // More than any output buffer the tool may use (its memory stays below 4 MB), so that a block
  // write fails before the close.
  const std::vector<Record> many = Draws(250000, 6, 49, 2);
  const struct {
    std::string name;
    Sink sink;
    const std::vector<Record>* records;
    rlim_t limit;
    std::string message;
    int site;
  } cases[] = {
      // A character device gets each line at its end, so the first line already fails.
      {"/dev/full", Sink::kDevFull, &few, 0, "I/O error 112", kWriteLine},
      {"file-size limit, a small output fails at its close", Sink::kFileSizeLimit, &few, 100,
       "I/O error 223", kCloseOutput},
      {"file-size limit, a large output fails in a block write", Sink::kFileSizeLimit, &many, 65536,
       "I/O error 223", kWriteLine},
      {"pipe without reader, small output", Sink::kClosedPipe, &few, 0, "I/O error 232",
       kCloseOutput},
      {"pipe without reader, large output", Sink::kClosedPipe, &many, 0, "I/O error 232",
       kWriteLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file-size limit is a POSIX resource limit; Windows has none.
    if (c.sink == Sink::kFileSizeLimit && OnWindows()) continue;
    Scratch scratch;
    scratch.Write("in", PlainInput(*c.records));
    RunOptions options;
    options.cwd = scratch.root().string();
    std::string output = "out";
    int pipe_ends[2] = {-1, -1};
    switch (c.sink) {
      case Sink::kDevFull:
        output = "/dev/full";
        break;
      case Sink::kFileSizeLimit:
        options.file_size_limit = c.limit;
        break;
      case Sink::kClosedPipe:
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        close(pipe_ends[0]);  // the reader is gone before the run starts
        options.stdout_fd = pipe_ends[1];
        output = StdoutName();
        break;
    }
    const Outcome outcome = RunProgram("hashbin6", {"in", output, "49"}, options);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    EXPECT_EQ(outcome.signal, 0) << "no run may end by a signal";
    if (c.sink == Sink::kClosedPipe && OnWindows()) {
      // Wine gives a pipe without a reader the code of a pipe being closed (232) or of a pipe
      // with no process at its other end (233).
      ExpectReport(
          outcome, "hashbin6", c.site,
          outcome.err.find("I/O error 233") != std::string::npos ? "I/O error 233" : c.message);
      continue;
    }
    ExpectReport(outcome, "hashbin6", c.site, c.message);
    if (c.sink == Sink::kFileSizeLimit) {
      // The system takes bytes up to the limit; every one of them is kept.
      EXPECT_TRUE(SameBytes(scratch.Read("out"), RefLines(*c.records, kN).substr(0, c.limit)));
    }
  }
}

TEST(E2eFailures, AReadFailureIsReportedWithTheSystemsCode) {
  SKIP_ON_WINDOWS("Wine reads /proc/self/mem as a device that is not ready (21)");
  // Reading a process's own memory at offset 0 fails with EIO.
  Scratch scratch;
  scratch.Write("out", "data of an earlier run\r\n");
  ExpectReport(RunIn(scratch, "hashbin6", {"/proc/self/mem", "out", "49"}), "hashbin6", kReadRecord,
               "I/O error 1117");
  EXPECT_EQ(scratch.Read("out"), "");
}

TEST(E2eFailures, TheReportGoesToStderrAloneAndNamesTheRunningFile) {
  {
    SCOPED_TRACE("stderr redirected to a file");
    Scratch scratch;
    scratch.Write("in", "1 2 3 4 5 6\r\n7 8 nine 10\r\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    options.stderr_path = (scratch / "errors").string();
    const Outcome outcome = RunProgram("hashbin10", {"in", "out", "49"}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(scratch.Read("errors"),
              Report(ModuleName("hashbin10"), kReadRecord, "Invalid numeric input"));
    EXPECT_EQ(scratch.Read("out"), "");  // ten numbers: both lines make the first record
  }
  {
    SCOPED_TRACE("a copy under another name, started under a third");
    Scratch scratch;
    const std::string copy = ModuleName("draw-sorter");
    fs::copy_file(ProgramPath("hashbin20"), scratch / copy);
    fs::permissions(scratch / copy, fs::perms::owner_all);
    scratch.Write("in", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n$$\r\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    options.argv0 = "hashbin6";
    const Outcome failed =
        StartFile((scratch / copy).string(), {"in", "out", "2"}, options).Finish();
    ExpectReport(failed, "draw-sorter", kReadRecord, "Invalid numeric input");
    EXPECT_EQ(scratch.Read("out"),
              "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 1\r\n");
    const Outcome refused = StartFile((scratch / copy).string(), {}, options).Finish();
    ExpectRefusal(refused, "draw-sorter", {"usage: " + copy + " INPUT OUTPUT N"});
  }
}

}  // namespace
}  // namespace hashbin::test
