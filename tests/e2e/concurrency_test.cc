// End-to-end tests of runs at the same time: they never share a file that one of them writes.
// Each case is run many times so that the runs meet at every stage.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "file_locks.h"
#include "programs.h"

namespace hashbin::test {
namespace {

// Each pair of runs is started this many times, so the two processes meet at different points of
// each other's work. The refusal counts are printed, not checked.
constexpr int kRaceTrials = 25;

TEST(E2eConcurrency, TwoRunsWritingOneOutput) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  Scratch scratch;
  // Both races below depend on OFD locks. Where the scratch directory's file system does not
  // support them, the test skips instead of failing.
  if (!OfdLocksWorkIn(scratch.root())) GTEST_SKIP() << "no OFD locks here";
  const std::vector<Record> a = Draws(60000, 6, 49, 51);
  const std::vector<Record> b = Draws(60000, 6, 49, 52);
  const std::string lines_a = RefLines(a, kN), lines_b = RefLines(b, kN);
  scratch.Write("a", PlainInput(a));
  scratch.Write("b", PlainInput(b));
  RunOptions options;
  options.cwd = scratch.root().string();
  int refusals = 0;
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    Child first = Start("hashbin6", {"a", "out", "49"}, options);
    Child second = Start("hashbin6", {"b", "out", "49"}, options);
    const Outcome outcome_a = first.Finish();
    const Outcome outcome_b = second.Finish();
    const bool a_ok = outcome_a.exited && outcome_a.status == 0;
    const bool b_ok = outcome_b.exited && outcome_b.status == 0;
    // At least one run must succeed. A run that failed must have been refused with a message
    // naming "out", never have ended another way.
    ASSERT_TRUE(a_ok || b_ok) << outcome_a << " / " << outcome_b;
    if (!a_ok) ExpectRefusal(outcome_a, "hashbin6", {"out"});
    if (!b_ok) ExpectRefusal(outcome_b, "hashbin6", {"out"});
    refusals += (a_ok ? 0 : 1) + (b_ok ? 0 : 1);
    const std::string out = scratch.Read("out");
    if (a_ok && b_ok) {
      // When both succeed, the second must have started after the first was done. "out" then holds
      // exactly one run's lines, never a mix or a cut-off copy.
      EXPECT_TRUE(out == lines_a || out == lines_b) << out.size() << " bytes, neither run's";
    } else {
      EXPECT_TRUE(SameBytes(out, a_ok ? lines_a : lines_b));
    }
  }
  std::printf("two writers of one output: %d refusals in %d trials\n", refusals, kRaceTrials);
}

TEST(E2eConcurrency, ARunNeverWritesTheFileThatAnotherReads) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  Scratch scratch;
  if (!OfdLocksWorkIn(scratch.root())) GTEST_SKIP() << "no OFD locks here";
  const std::vector<Record> x = Draws(60000, 6, 49, 61);
  const std::vector<Record> other = Draws(20000, 6, 49, 62);
  const std::string x_text = PlainInput(x), x_lines = RefLines(x, kN);
  const std::string other_lines = RefLines(other, kN);
  scratch.Write("other", PlainInput(other));
  RunOptions options;
  options.cwd = scratch.root().string();
  int refusals = 0;
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    // "x" is rewritten each trial, because a writer that succeeded in the previous trial replaced
    // its contents.
    scratch.Write("x", x_text);
    Child reader = Start("hashbin6", {"x", "copy", "49"}, options);
    Child writer = Start("hashbin6", {"other", "x", "49"}, options);
    const Outcome read = reader.Finish();
    const Outcome written = writer.Finish();
    const bool read_ok = read.exited && read.status == 0;
    const bool write_ok = written.exited && written.status == 0;
    if (write_ok) {
      EXPECT_TRUE(SameBytes(scratch.Read("x"), other_lines));
    } else {
      // A refused writer must leave "x" byte for byte as it was, even when the reader was in the
      // middle of it.
      ExpectRefusal(written, "hashbin6", {"x"});
      EXPECT_TRUE(SameBytes(scratch.Read("x"), x_text));
      ++refusals;
    }
    if (read_ok) {
      // The original, or, when the writer was done before the reader began, the writer's lines
      // read back as records.
      const std::string copy = scratch.Read("copy");
      // The reader may see the old "x". It may see the writer's lines only when the writer
      // succeeded, which happens when it finished before the reader opened "x".
      EXPECT_TRUE(copy == x_lines || (write_ok && copy == other_lines))
          << copy.size() << " bytes, from neither version of x";
    } else {
      ExpectRefusal(read, "hashbin6", {"x"});
      // A refused reader is allowed only when the writer held "x" and succeeded. Two refusals in
      // one trial would fail here.
      EXPECT_TRUE(write_ok);
      ++refusals;
    }
  }
  std::printf("a reader and a writer of one file: %d refusals in %d trials\n", refusals,
              kRaceTrials);
}

// Two readers share an input without refusal. This test has no OFD check and no Windows skip, so
// sharing a read works everywhere.
TEST(E2eConcurrency, TwoRunsReadingOneInputBothSucceed) {
  const std::vector<Record> records = Draws(60000, 6, 49, 71);
  const std::string lines = RefLines(records, kN);
  Scratch scratch;
  scratch.Write("in", PlainInput(records));
  RunOptions options;
  options.cwd = scratch.root().string();
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    Child first = Start("hashbin6", {"in", "one", "49"}, options);
    Child second = Start("hashbin6", {"in", "two", "49"}, options);
    ExpectSuccess(first.Finish());
    ExpectSuccess(second.Finish());
    EXPECT_TRUE(SameBytes(scratch.Read("one"), lines));
    EXPECT_TRUE(SameBytes(scratch.Read("two"), lines));
  }
}

}  // namespace
}  // namespace hashbin::test
