// End-to-end tests of streaming: each record's line reaches a pipe or a terminal before the
// program waits for the next record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

TEST(E2eStreaming, EachLineComesOutBeforeTheInputEnds) {
  // Fails only by never getting the line; the wait is a guard, not a measure of speed.
  constexpr int kPatienceMs = 20'000;
  RunOptions options;
  options.stdin_pipe = true;
  Child child = Start("hashbin6", {StdinName(), StdoutName(), "49"}, options);
  const struct {
    std::string record;
    std::string line;
  } steps[] = {
      {"1 2 3 4 5 6\r\n", kLine123456},
      {"7 8 9 10 11 12\n", RefLine(Iota(7, 6), kN)},
      {"13 14 15\r\n16 17 18\r\n", RefLine(Iota(13, 6), kN)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.record);
    ASSERT_EQ(write(child.stdin_fd(), step.record.data(), step.record.size()),
              static_cast<ssize_t>(step.record.size()));
    ASSERT_EQ(ReadFrom(child.stdout_fd(), step.line.size(), kPatienceMs), step.line);
  }
  child.CloseStdin();
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST(E2eStreaming, ATerminalGetsEachLineWhenItsRecordIsTyped) {
  SKIP_ON_WINDOWS("a pseudo-terminal is no console to a Windows program under Wine");
  constexpr int kPatienceMs = 20'000;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  const int program_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(program_side, 0);
  // Lines as typed, but no echo and the program's bytes passed on unchanged.
  struct termios mode {};
  ASSERT_EQ(tcgetattr(program_side, &mode), 0);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(program_side, TCSANOW, &mode), 0);

  RunOptions options;
  options.stdin_fd = program_side;
  options.stdout_fd = program_side;
  Child child = Start("hashbin6", {"/dev/stdin", "/dev/stdout", "49"}, options);
  close(program_side);
  const struct {
    std::string typed;
    std::string line;
  } steps[] = {
      {"1 2 3 4 5 6\n", kLine123456},
      {"13 14 15\n16 17 18\n", RefLine(Iota(13, 6), kN)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    ASSERT_EQ(write(terminal, step.typed.data(), step.typed.size()),
              static_cast<ssize_t>(step.typed.size()));
    ASSERT_EQ(ReadFrom(terminal, step.line.size(), kPatienceMs), step.line);
  }
  const char end_of_file = static_cast<char>(mode.c_cc[VEOF]);  // typed at the start of a line
  ASSERT_EQ(write(terminal, &end_of_file, 1), 1);
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.err, "");
  close(terminal);
}

// The write calls of a child that has ended, from the system's accounting, which lasts until the
// child is reaped; nothing where the system keeps none.
std::optional<long> WriteCallsOfEnded(const Child& child) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT) != 0) return {};
  std::ifstream accounting("/proc/" + std::to_string(child.pid()) + "/io");
  for (std::string key; accounting >> key;) {
    long value = 0;
    if (!(accounting >> value)) break;
    if (key == "syscw:") return value;
  }
  return {};
}

// A person may watch a terminal for each line; /dev/null and other devices are written in blocks
// as files are.
TEST(E2eStreaming, OnlyATerminalGetsAWriteForEachLine) {
  SKIP_ON_WINDOWS("the system's count of write calls is a Linux one");
  constexpr int kLines = 100;    // their output fits in a terminal's buffer, read after the run
  constexpr int kOwnWrites = 5;  // the most a sanitizer's run-time library writes itself
  Scratch scratch;
  const std::vector<Record> records = Draws(kLines, 6, 49, 7);
  scratch.Write("in", PlainInput(records));
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  const std::string terminal_name = ptsname(terminal);
  {
    // The program's bytes passed on unchanged.
    const int program_side = open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(program_side, 0);
    struct termios mode {};
    ASSERT_EQ(tcgetattr(program_side, &mode), 0);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(tcsetattr(program_side, TCSANOW, &mode), 0);
    close(program_side);
  }
  const struct {
    std::string output;
    bool by_line;
  } cases[] = {{"/dev/null", false}, {"/dev/zero", false}, {terminal_name, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    RunOptions options;
    options.cwd = scratch.root().string();
    Child child = Start("hashbin6", {"in", c.output, "49"}, options);
    const std::optional<long> writes = WriteCallsOfEnded(child);
    const Outcome outcome = child.Finish();
    ExpectSuccess(outcome);
    if (!writes) GTEST_SKIP() << "this system counts no write calls of a process";
    // The count is the process's: a sanitizer's run-time library adds a few writes of its own,
    // never one per line.
    if (c.by_line) {
      EXPECT_GE(*writes, kLines);
      EXPECT_LE(*writes, kLines + kOwnWrites);
      EXPECT_EQ(ReadFrom(terminal, RefLines(records, kN).size(), 5'000), RefLines(records, kN));
    } else {
      EXPECT_GE(*writes, 1);
      EXPECT_LE(*writes, 1 + kOwnWrites) << "the lines of one block";
    }
  }
  close(terminal);
}

}  // namespace
}  // namespace hashbin::test
