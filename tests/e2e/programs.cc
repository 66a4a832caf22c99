// The target's programs and the expected ends of their runs.
#include "programs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hashbin::test {

std::string Report(std::string_view module, int site, std::string_view message) {
  char location[9];
  std::snprintf(location, sizeof location, "%08X", static_cast<unsigned>(site));
  return "Exception EInOutError in module " + std::string(module) + " at " + location + ".\r\n" +
         std::string(message) + ".\r\n\r\n";
}

const Target& TheTarget() {
  static const Target target = [] {
    Target chosen;
    const char* windows_dir = std::getenv("HASHBIN_E2E_WINDOWS_BIN_DIR");
    if (windows_dir != nullptr && *windows_dir != '\0') {
      chosen.bin_dir = windows_dir;
      const char* runner = std::getenv("HASHBIN_E2E_RUNNER");
      chosen.runner = runner != nullptr ? runner : "/usr/bin/wine";
      chosen.suffix = ".exe";
      chosen.windows = true;
    }
    return chosen;
  }();
  return target;
}

std::string ModuleName(std::string_view program) {
  return std::string(program) + TheTarget().suffix;
}

std::string ProgramPath(std::string_view program) {
  return TheTarget().bin_dir + "/" + ModuleName(program);
}

std::string StdinName() { return OnWindows() ? "-" : "/dev/stdin"; }
std::string StdoutName() { return OnWindows() ? "-" : "/dev/stdout"; }
std::string NullDeviceName() { return OnWindows() ? "NUL" : "/dev/null"; }

Child StartFile(const std::string& path, const std::vector<std::string>& args, RunOptions options) {
  options.runner = TheTarget().runner;
  return Child(path, args, options);
}

Child Start(std::string_view program, const std::vector<std::string>& args,
            const RunOptions& options) {
  return StartFile(ProgramPath(program), args, options);
}

Outcome RunProgram(std::string_view program, const std::vector<std::string>& args,
                   const RunOptions& options) {
  return Start(program, args, options).Finish();
}

Outcome RunIn(const Scratch& scratch, std::string_view program,
              const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = scratch.root().string();
  return RunProgram(program, args, options);
}

void ExpectSuccess(const Outcome& outcome) {
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

void ExpectRefusal(const Outcome& outcome, std::string_view program,
                   const std::vector<std::string>& mentions) {
  EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.starts_with(ModuleName(program) + ": ")) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("\n")) << outcome.err;
  for (const std::string& mention : mentions) {
    EXPECT_NE(outcome.err.find(mention), std::string::npos)
        << "the refusal should mention " << ::testing::PrintToString(mention) << ": "
        << outcome.err;
  }
}

void ExpectReport(const Outcome& outcome, std::string_view module, int site,
                  std::string_view message) {
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, Report(ModuleName(module), site, message));
}

void WriteInput(const Scratch& scratch) { scratch.Write("in", "1 2 3 4 5 6\r\n"); }

void WriteInputAndOutput(const Scratch& scratch) {
  WriteInput(scratch);
  scratch.Write("out", "precious lines\r\nof an earlier run\r\n");
}

}  // namespace hashbin::test
