// End-to-end tests of signals: SIGINT, SIGTERM and SIGHUP stop a run at a safe point; what it
// leaves is whole lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

// Whole lines, the start of the full output.
::testing::AssertionResult WholeLinesOf(std::string_view output, std::string_view full) {
  if (!full.starts_with(output)) return SameBytes(output, full.substr(0, output.size()));
  if (!output.empty() && !output.ends_with("\r\n")) {
    return ::testing::AssertionFailure() << "the output ends inside a line, at " << output.size();
  }
  return ::testing::AssertionSuccess();
}

// The run either ended by `signal`, writing nothing to stderr, or had finished before it came.
void ExpectEndedBy(const Outcome& outcome, int signal_number) {
  EXPECT_TRUE((!outcome.exited && outcome.signal == signal_number) ||
              (outcome.exited && outcome.status == 0))
      << outcome;
  EXPECT_EQ(outcome.err, "");
}

TEST(E2eSignals, AStopAtAnyMomentLeavesWholeLinesAndEndsByTheSignal) {
  SKIP_ON_WINDOWS("POSIX signals");
  const std::vector<Record> records = Draws(400000, 6, 49, 31);
  const std::string full = RefLines(records, kN);
  Scratch scratch;
  scratch.Write("big", PlainInput(records));
  std::mt19937 rng(7);
  int stopped = 0;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", trial " + std::to_string(trial));
      RunOptions options;
      options.cwd = scratch.root().string();
      const bool to_pipe = trial % 2 == 1;
      Child child = Start("hashbin6", {"big", to_pipe ? "/dev/stdout" : "out", "49"}, options);
      std::string early;
      if (to_pipe) {
        // The test reads slowly, so the run waits in its writes to the pipe.
        early =
            ReadFrom(child.stdout_fd(),
                     std::uniform_int_distribution<std::size_t>(1, full.size() / 2)(rng), 20'000);
      } else {
        usleep(std::uniform_int_distribution<useconds_t>(0, 25'000)(rng));
      }
      kill(child.pid(), signal_number);
      const Outcome outcome = child.Finish();
      ExpectEndedBy(outcome, signal_number);
      stopped += outcome.exited ? 0 : 1;
      const std::string output = to_pipe ? early + outcome.out : scratch.Read("out");
      EXPECT_TRUE(WholeLinesOf(output, full));
      if (outcome.exited) {
        EXPECT_TRUE(SameBytes(output, full));
      }
    }
  }
  EXPECT_GT(stopped, 0) << "no run was still going when its signal came";
}

TEST(E2eSignals, AStopEndsAWaitForInputAndKeepsTheLinesMadeSoFar) {
  SKIP_ON_WINDOWS("POSIX signals");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Scratch scratch;
    RunOptions options;
    options.stdin_pipe = true;  // never closed: the run waits for more
    options.cwd = scratch.root().string();
    Child waiting = Start("hashbin6", {"-", "out", "49"}, options);
    const std::string typed = "1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n13 14";
    ASSERT_EQ(write(waiting.stdin_fd(), typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    // Waits until the run sits in its read of more input.
    for (int i = 0; i < 2000 && scratch.Read("out").size() < 2 * kLine123456.size(); ++i) {
      usleep(5'000);
    }
    usleep(50'000);
    kill(waiting.pid(), signal_number);
    const Outcome outcome = waiting.Finish();
    EXPECT_TRUE(!outcome.exited && outcome.signal == signal_number) << outcome;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(scratch.Read("out"), kLine123456 + RefLine(Iota(7, 6), kN));
  }
}

// A signal that whoever starts the run ignores stays ignored: `nohup` keeps a run going when
// its terminal goes away.
TEST(E2eSignals, AnIgnoredSignalStaysIgnored) {
  SKIP_ON_WINDOWS("POSIX signals");
  Scratch scratch;
  RunOptions options;
  options.stdin_pipe = true;
  options.cwd = scratch.root().string();
  options.ignored_signals = {SIGHUP};
  Child child = Start("hashbin6", {"-", "out", "49"}, options);
  ASSERT_EQ(write(child.stdin_fd(), "1 2 3 4 5 6\r\n", 13), 13);
  for (int i = 0; i < 2000 && scratch.Read("out").size() < kLine123456.size(); ++i) usleep(5'000);
  kill(child.pid(), SIGHUP);
  usleep(100'000);
  ASSERT_EQ(write(child.stdin_fd(), "7 8 9 10 11 12\r\n", 16), 16);
  child.CloseStdin();
  ExpectSuccess(child.Finish());
  EXPECT_EQ(scratch.Read("out"), kLine123456 + RefLine(Iota(7, 6), kN));
}

// The state letter of process `pid` in /proc: 'S' while it sleeps in a system call.
char ProcessState(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() ? stat[close_paren + 2]
                                                                           : '?';
}

TEST(E2eSignals, ASecondSignalEndsAWriteOutThatCannotFinish) {
  SKIP_ON_WINDOWS("POSIX signals");
  const std::vector<Record> records = Draws(100000, 6, 49, 41);
  Scratch scratch;
  scratch.Write("big", PlainInput(records));
  RunOptions options;
  options.cwd = scratch.root().string();
  // Its output is a pipe that nobody reads: the run is soon stuck in a write.
  Child child = Start("hashbin6", {"big", "-", "49"}, options);
  const auto stuck = [&] {
    int waiting = 0;
    return ioctl(child.stdout_fd(), FIONREAD, &waiting) == 0 && waiting >= 4096 &&
           ProcessState(child.pid()) == 'S';
  };
  for (int i = 0; i < 2000 && !stuck(); ++i) usleep(5'000);
  ASSERT_TRUE(stuck());
  kill(child.pid(), SIGTERM);
  usleep(200'000);
  // Still writing out the lines it holds, which nobody takes.
  int status = 0;
  EXPECT_EQ(waitpid(child.pid(), &status, WNOHANG), 0);
  kill(child.pid(), SIGTERM);
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(!outcome.exited && outcome.signal == SIGTERM) << outcome;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(RefLines(records, kN).starts_with(outcome.out));
}

}  // namespace
}  // namespace hashbin::test
