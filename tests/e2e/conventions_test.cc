// End-to-end tests of the conventions of a command-line tool: --help and --version as the sole
// argument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

TEST(E2eConventions, HelpAndVersionGoToStdoutAndTouchNothing) {
  for (const std::size_t width : kRecordWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    Scratch scratch;
    WriteInput(scratch);
    // The snapshot is taken after the input is written. The equal snapshot at the end shows that
    // neither answer created, changed or removed a file.
    const auto before = scratch.Snapshot();
    const Outcome version = RunIn(scratch, program, {"--version"});
    EXPECT_TRUE(version.exited && version.status == 0) << version;
    // The version answer is exactly one line: the name ModuleName gives for the program, a blank,
    // then HASHBIN_VERSION.
    EXPECT_EQ(version.out, ModuleName(program) + " " HASHBIN_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const Outcome help = RunIn(scratch, program, {"--help"});
    EXPECT_TRUE(help.exited && help.status == 0) << help;
    EXPECT_TRUE(help.out.starts_with("Usage: " + ModuleName(program) + " INPUT OUTPUT N\n"))
        << help.out;
    // The help must also hold an "Exit status:" section, not just the usage line.
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

TEST(E2eConventions, HelpIntoAFullDeviceFails) {
  // Every write to /dev/full fails. It is handed to the child as standard output and closed once
  // the run is over. Where the device is missing, the test skips.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  RunOptions options;
  options.stdout_fd = full;
  const Outcome outcome = RunProgram("hashbin6", {"--help"}, options);
  close(full);
  // Status 1 means failure, not refusal. The message starts with the program's name and the words
  // for standard output.
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
  EXPECT_TRUE(outcome.err.starts_with(ModuleName("hashbin6") + ": cannot write to standard output"))
      << outcome;
}

}  // namespace
}  // namespace hashbin::test
