// End-to-end tests of `-` and the names of the standard streams: the descriptors the tool
// already holds, used as they are, at their offsets and in their modes, never opened anew or
// emptied; closed ones never take a file's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_locks.h"
#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;

// hashbin6 with `in` and `out` as its standard input and output, as a shell's redirections give
// them; they stay open for the caller to check and close.
Outcome RunOnDescriptors(int in, int out, const std::vector<std::string>& args) {
  // The given descriptors become the child's 0 and 1 through dup2, so the run and the caller share
  // one open file description for each. Its offset, its O_APPEND mode and the bytes written before
  // the run are all visible to both sides.
  RunOptions options;
  options.stdin_fd = in;
  options.stdout_fd = out;
  return RunProgram("hashbin6", args, options);
}

// Each of the three name pairs runs four ways: through pipes, on files whose offsets a shell has
// already moved, on an appending output, and with one file behind both streams, where the run must
// refuse.
TEST(E2eStandardStreams, DashAndStreamNamesUseTheHeldDescriptors) {
  SKIP_ON_WINDOWS(
      "descriptor names and offsets are POSIX; \"-\" through pipes is in E2eArguments and "
      "E2eStreaming");
  const std::string line = RefLine(Iota(1, 6), kN);
  for (const auto& [input, output] : std::vector<std::pair<std::string, std::string>>{
           {"-", "-"}, {"/dev/stdin", "/dev/stdout"}, {"/dev/fd/0", "/dev/fd/1"}}) {
    SCOPED_TRACE(input + " " + output);
    {
      SCOPED_TRACE("pipes");
      RunOptions options;
      options.stdin_bytes = "1 2 3 4 5 6\r\n";
      // With stdin_bytes set and no stdout_fd, the child's stdin is a pipe fed the record and its
      // stdout is a captured pipe, so the line is checked in outcome.out.
      const Outcome outcome = RunProgram("hashbin6", {input, output, "49"}, options);
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(outcome.out, line);
    }
    {
      SCOPED_TRACE("files at their offsets: a header already read and one already written");
      Scratch scratch;
      scratch.Write("in", "header to skip\n1 2 3 4 5 6\r\n");
      const int in = open((scratch / "in").c_str(), O_RDONLY | O_CLOEXEC);
      const int out =
          open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_TRUE(in >= 0 && out >= 0);
      // 15 is the length of "header to skip\n", so the shared offset sits on the record. A run
      // that reopened the file and read from offset 0 would meet the header line as well.
      ASSERT_EQ(lseek(in, 15, SEEK_SET), 15);
      // The output's shared offset is now 7. A run that truncated the file or wrote from offset 0
      // would destroy "header\n".
      ASSERT_EQ(write(out, "header\n", 7), 7);
      const Outcome outcome = RunOnDescriptors(in, out, {input, output, "49"});
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(outcome.err, "");
      // The shell's next command writes on where the tool stopped.
      ASSERT_EQ(write(out, "footer\n", 7), 7);
      close(in);
      close(out);
      // This text results only if the run wrote at offset 7 and left the shared offset just past
      // its line, where the footer then lands.
      EXPECT_EQ(scratch.Read("out"), "header\n" + line + "footer\n");
    }
    {
      SCOPED_TRACE("an output opened for appending keeps what it holds");
      Scratch scratch;
      scratch.Write("in", "1 2 3 4 5 6\r\n");
      scratch.Write("log", "earlier lines\n");
      const int in = open((scratch / "in").c_str(), O_RDONLY | O_CLOEXEC);
      // O_APPEND belongs to the open file description, so the child's descriptor 1 appends too.
      // Reopening the name with truncation would lose "earlier lines\n".
      const int log = open((scratch / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_TRUE(in >= 0 && log >= 0);
      const Outcome outcome = RunOnDescriptors(in, log, {input, output, "49"});
      close(in);
      close(log);
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(scratch.Read("log"), "earlier lines\n" + line);
    }
    {
      SCOPED_TRACE("one file as both streams is refused and left alone");
      Scratch scratch;
      scratch.Write("data", "1 2 3 4 5 6\r\n");
      const int in = open((scratch / "data").c_str(), O_RDONLY | O_CLOEXEC);
      // These are two separate descriptions of one file, one read-only and one appending. The run
      // gets only descriptors here, not the file's name, yet must find that both are the same file
      // and refuse with status 2.
      const int out = open((scratch / "data").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_TRUE(in >= 0 && out >= 0);
      const Outcome outcome = RunOnDescriptors(in, out, {input, output, "49"});
      close(in);
      close(out);
      EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
      // Unchanged contents show that nothing was appended before the refusal.
      EXPECT_EQ(scratch.Read("data"), "1 2 3 4 5 6\r\n");
    }
  }
}

TEST(E2eStandardStreams, ClosedOnesNeverLetTheReportIntoTheOutput) {
  SKIP_ON_WINDOWS("closed descriptors 0 to 2 are a POSIX start-up state");
  // Each set closes 2 and at least one of 0 and 1. A file the program opens takes the lowest free
  // descriptor, so its output could become descriptor 2, and a report written to stderr would then
  // land in out.txt.
  for (const std::vector<int>& closed : {std::vector<int>{0, 2}, {1, 2}, {0, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    Scratch scratch;
    scratch.Write("bad.in", "1 2 3 4 5 6\n7 8 bad 9 10 11\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    options.closed_fds = closed;
    const Outcome outcome = RunProgram("hashbin6", {"bad.in", "out.txt", "49"}, options);
    // The second record holds "bad", so the run fails with status 1 after writing only the first
    // line. out.txt must hold exactly that line and nothing of the report.
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    EXPECT_EQ(scratch.Read("out.txt"), kLine123456);
    // The input keeps its bytes even in the sets where opening it could take a descriptor from 0
    // to 2.
    EXPECT_EQ(scratch.Read("bad.in"), "1 2 3 4 5 6\n7 8 bad 9 10 11\n");
  }
}

// A standard stream closed when the program starts is refused by every name: never read as an
// empty input, which would give a line of zeros and status 0, nor written into nothing.
TEST(E2eStandardStreams, ClosedOnesNamedAsFilesAreRefused) {
  SKIP_ON_WINDOWS("closed descriptors 0 to 2 are a POSIX start-up state");
  // Each case names one closed standard stream by one of its names, together with the reason the
  // refusal must contain. The other name in the arguments is a file of the scratch directory.
  const struct {
    std::vector<std::string> args;
    int closed;
    std::string reason;
  } cases[] = {
      {{"-", "out", "49"}, 0, "standard input is closed"},
      {{"/dev/stdin", "out", "49"}, 0, "standard input is closed"},
      {{"/dev/fd/0", "out", "49"}, 0, "standard input is closed"},
      {{"in", "-", "49"}, 1, "standard output is closed"},
      {{"in", "/dev/stdout", "49"}, 1, "standard output is closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Scratch scratch;
    WriteInputAndOutput(scratch);
    // The snapshot after the run must equal this one, so neither the held "out" nor anything else
    // may be created, emptied or changed.
    const auto before = scratch.Snapshot();
    RunOptions options;
    options.cwd = scratch.root().string();
    // Only this one descriptor is closed in the child, after its 0, 1 and 2 were set up, so the
    // program starts with it closed.
    options.closed_fds = {c.closed};
    ExpectRefusal(RunProgram("hashbin6", c.args, options), "hashbin6", {c.reason});
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

// A descriptor opened by the test as a shell opens a redirection.
int OpenAsShell(const fs::path& path, int flags) {
  // EXPECT rather than ASSERT, so the function can still return a value. A failed open gives -1,
  // and the later writes on it fail their own assertions. The mode 0644 is used only together with
  // O_CREAT.
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

TEST(E2eStandardStreams, NamesOfTheOutputStreamWriteWhereTheShellStands) {
  SKIP_ON_WINDOWS("/dev/fd and /proc names do not reach a Windows program's streams");
  // For each name of standard output there are three scenes: a group redirection, an appending
  // redirection, and a write redirection onto the run's own input.
  for (const std::string name : {"/dev/stdout", "-", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    Scratch scratch;
    WriteInput(scratch);
    {
      SCOPED_TRACE("{ echo header; hashbin6 in OUTPUT 49; echo footer; } > grp.txt");
      // The child's descriptor 1 shares this description. A lock the run placed on it and did not
      // release would therefore still show after the exit, for as long as the test keeps fd open.
      const int fd = OpenAsShell(scratch / "grp.txt", O_WRONLY | O_CREAT | O_TRUNC);
      ASSERT_EQ(write(fd, "header\n", 7), 7);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      ExpectSuccess(RunProgram("hashbin6", {"in", name, "49"}, options));
      // The run's lock on the file is gone although the shell's descriptor lives on.
      EXPECT_EQ(LockHeldOn(scratch / "grp.txt"), F_UNLCK);
      ASSERT_EQ(write(fd, "footer\n", 7), 7);
      close(fd);
      EXPECT_EQ(scratch.Read("grp.txt"), "header\n" + kLine123456 + "footer\n");
    }
    {
      SCOPED_TRACE("hashbin6 in OUTPUT 49 >> log.txt");
      scratch.Write("log.txt", "an earlier line\n");
      const int fd = OpenAsShell(scratch / "log.txt", O_WRONLY | O_APPEND);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      ExpectSuccess(RunProgram("hashbin6", {"in", name, "49"}, options));
      close(fd);
      EXPECT_EQ(scratch.Read("log.txt"), "an earlier line\n" + kLine123456);
    }
    {
      SCOPED_TRACE("hashbin6 in OUTPUT 49 1<> in: the input itself");
      // Opened write-only without truncation, as `1<>` does, on the run's own input. The run must
      // find that its output is its input and refuse, naming the input, without writing a byte.
      const int fd = OpenAsShell(scratch / "in", O_WRONLY);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      const auto before = scratch.Snapshot();
      const Outcome outcome = RunProgram("hashbin6", {"in", name, "49"}, options);
      close(fd);
      EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
      EXPECT_NE(outcome.err.find("input"), std::string::npos) << outcome.err;
      EXPECT_EQ(scratch.Snapshot(), before);
    }
  }
}

TEST(E2eStandardStreams, NamesOfTheInputStreamReadOnFromWhereTheShellStands) {
  SKIP_ON_WINDOWS("/dev/fd and /proc names do not reach a Windows program's streams");
  for (const std::string name : {"/dev/stdin", "-", "/dev/fd/0", "/proc/self/fd/0"}) {
    SCOPED_TRACE("{ read header; hashbin6 " + name + " out 49; } < hdr.in");
    Scratch scratch;
    const std::string text = "a header line\n1 2 3 4 5 6\n";
    scratch.Write("hdr.in", text);
    const int fd = OpenAsShell(scratch / "hdr.in", O_RDONLY);
    ASSERT_EQ(lseek(fd, 14, SEEK_SET), 14);  // where `read` leaves the shell's offset
    RunOptions options;
    options.cwd = scratch.root().string();
    options.stdin_fd = fd;
    ExpectSuccess(RunProgram("hashbin6", {name, "out", "49"}, options));
    EXPECT_EQ(scratch.Read("out"), kLine123456);
    // The shared offset ends at 26: the 14 skipped bytes plus the 12 of "1 2 3 4 5 6\n". The run
    // read through the shell's description to its end rather than through one of its own.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.size()));
    // No lock is left on the input either, although the test's descriptor still holds the
    // description.
    EXPECT_EQ(LockHeldOn(scratch / "hdr.in"), F_UNLCK);
    close(fd);
  }
}

}  // namespace
}  // namespace hashbin::test
