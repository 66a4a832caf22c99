// End-to-end tests of the conventions of a command-line tool: --help and --version as the sole
// argument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

using namespace std::string_literals;

// The line end of the texts a program prints for the user: CR LF on Windows.
std::string LineEnd() { return OnWindows() ? "\r\n" : "\n"; }

TEST(E2eConventions, HelpAndVersionGoToStdoutAndTouchNothing) {
  const std::string le = LineEnd();
  for (const std::size_t width : kRecordWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    Scratch scratch;
    WriteInput(scratch);
    const auto before = scratch.Snapshot();
    const Outcome version = RunIn(scratch, program, {"--version"});
    EXPECT_TRUE(version.exited && version.status == 0) << version;
    EXPECT_TRUE(version.out.starts_with(ModuleName(program) + " (hashbin) " HASHBIN_VERSION + le +
                                        "Copyright (c) 2026 the hashbin authors" + le))
        << version.out;
    EXPECT_NE(version.out.find("MIT"), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");
    const Outcome help = RunIn(scratch, program, {"--help"});
    EXPECT_TRUE(help.exited && help.status == 0) << help;
    EXPECT_TRUE(help.out.starts_with("Usage: " + ModuleName(program) + " [--] INPUT OUTPUT N" + le))
        << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    // Every line fits a terminal of 80 columns and ends as the system's text lines do.
    for (const std::string& text : {help.out, version.out}) {
      std::size_t from = 0;
      for (std::size_t at; (at = text.find(le, from)) != std::string::npos; from = at + le.size()) {
        EXPECT_LE(at - from, 80u) << text.substr(from, at - from);
        EXPECT_EQ(text.substr(from, at - from).find_first_of("\r\n"), std::string::npos);
      }
      EXPECT_EQ(from, text.size()) << "the text ends with a whole line";
    }
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

// A Windows program is asked for help with /? or -?; elsewhere those are names like any other.
TEST(E2eConventions, SlashQuestionMarkAsksForHelpOnWindowsOnly) {
  Scratch scratch;
  WriteInput(scratch);
  const auto before = scratch.Snapshot();
  const Outcome help = RunIn(scratch, "hashbin6", {"--help"});
  ASSERT_TRUE(help.exited && help.status == 0) << help;
  for (const std::string ask : {"/?", "-?"}) {
    SCOPED_TRACE(ask);
    const Outcome outcome = RunIn(scratch, "hashbin6", {ask});
    if (OnWindows()) {
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(outcome.out, help.out);
      EXPECT_EQ(outcome.err, "");
      EXPECT_NE(outcome.out.find("hashbin-manual.txt"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("man hashbin6"), std::string::npos) << outcome.out;
    } else {
      ExpectRefusal(outcome, "hashbin6", {"usage: "});
    }
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

// An answer that cannot be written fails, with the system's words for why, not a code.
TEST(E2eConventions, AnAnswerIntoAFullDeviceFailsInTheSystemsWords) {
  for (const std::string ask : {"--help", "--version"}) {
    SCOPED_TRACE(ask);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    RunOptions options;
    options.stdout_fd = full;
    const Outcome outcome = RunProgram("hashbin6", {ask}, options);
    close(full);
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    const std::string start = ModuleName("hashbin6") + ": cannot write to standard output: ";
    ASSERT_TRUE(outcome.err.starts_with(start)) << outcome;
    const std::string reason = outcome.err.substr(start.size());
    if (!OnWindows()) {
      EXPECT_EQ(reason, std::strerror(ENOSPC) + "\n"s);
    } else {
      // The system's words, whatever they are under Wine: never a bare code.
      EXPECT_EQ(reason.find("error"), std::string::npos) << reason;
      EXPECT_EQ(reason.find("112"), std::string::npos) << reason;
      EXPECT_GT(reason.size(), 4u) << reason;
    }
  }
}

// Under Wine a closed standard output reaches the Windows program as a handle that is no handle.
TEST(E2eConventions, AnAnswerToAClosedStandardOutputFails) {
  for (const std::string ask : {"--help", "--version"}) {
    SCOPED_TRACE(ask);
    RunOptions options;
    options.closed_fds = {1};
    const Outcome outcome = RunProgram("hashbin6", {ask}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    EXPECT_EQ(outcome.err,
              ModuleName("hashbin6") + ": cannot write to standard output: it is closed\n");
  }
}

}  // namespace
}  // namespace hashbin::test
