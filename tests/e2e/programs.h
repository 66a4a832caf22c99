// The programs under test, how a test starts them, and how it expects a run to end; shared by the
// end-to-end test files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "files.h"
#include "record/record_widths.h"
#include "reference.h"
#include "same_bytes.h"
#include "scratch.h"

namespace hashbin::test {

// The programs' record widths, from the build's one list.
inline constexpr std::array<int, kRecordWidths.size()> kWidths = [] {
  std::array<int, kRecordWidths.size()> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = static_cast<int>(kRecordWidths[i]);
  return widths;
}();

// Known answers that do not depend on the reference.
inline constexpr std::uint16_t kN = 49;  // the bucket count wherever the value does not matter
inline const std::string kLine123456 = "01 02 03 04 05 06 / 33\r\n";  // hashbin6, N = 49
inline const std::string kZeroLine6 = "00 00 00 00 00 00 / 42\r\n";   // hashbin6, N = 49

// The check points of a run, as the failure report shows them.
enum Site : int {
  kReadRecord = 1,
  kWriteLine = 2,
  kEndTest = 3,
  kCloseInput = 4,
  kCloseOutput = 5
};

// The failure report of `module` at `site`.
std::string Report(std::string_view module, int site, std::string_view message);

// The programs under test: the ones built beside this test, or, with HASHBIN_E2E_WINDOWS_BIN_DIR
// set, the .exe files of a Windows cross build, started through HASHBIN_E2E_RUNNER (Wine, by its
// full path). The cases that make no sense on Windows say so and are skipped there.
struct Target {
  std::string bin_dir = HASHBIN_BIN_DIR;
  std::string runner;  // empty: the programs run by themselves
  std::string suffix;  // of the program files, which is also part of their module names
  bool windows = false;
};

const Target& TheTarget();
inline bool OnWindows() { return TheTarget().windows; }

#define SKIP_ON_WINDOWS(why) \
  if (::hashbin::test::OnWindows()) GTEST_SKIP() << "not on Windows: " << why

#define SKIP_UNLESS_WINDOWS()                                                  \
  if (!::hashbin::test::OnWindows())                                           \
  GTEST_SKIP() << "for the Windows programs: set HASHBIN_E2E_WINDOWS_BIN_DIR " \
                  "(see .ci/windows.sh)"

// The name a program shows for itself: its file name, which on Windows ends in .exe.
std::string ModuleName(std::string_view program);
std::string ProgramPath(std::string_view program);

// The names of the standard streams as an input or output: Windows programs under Wine do not
// reach their own streams through /dev/stdin and /dev/stdout, and name them "-".
std::string StdinName();
std::string StdoutName();
std::string NullDeviceName();

// Starts a program of the target, through its runner if it has one; `StartFile` starts a program
// file of the target's kind found elsewhere, such as a renamed copy.
Child Start(std::string_view program, const std::vector<std::string>& args,
            const RunOptions& options);
Child StartFile(const std::string& path, const std::vector<std::string>& args, RunOptions options);

// A whole run: started, fed, collected and waited for.
Outcome RunProgram(std::string_view program, const std::vector<std::string>& args,
                   const RunOptions& options);

// Most runs: in a scratch directory, nothing on stdin.
Outcome RunIn(const Scratch& scratch, std::string_view program,
              const std::vector<std::string>& args);

// A run that did its job: status 0 and not a word on either stream.
void ExpectSuccess(const Outcome& outcome);

// A refusal: status 2, nothing on stdout, one line on stderr that names the program and says
// what is wrong.
void ExpectRefusal(const Outcome& outcome, std::string_view program,
                   const std::vector<std::string>& mentions);

// A failure report: status 1, the exact report on stderr, nothing on stdout.
void ExpectReport(const Outcome& outcome, std::string_view module, int site,
                  std::string_view message);

// The usual files of a run in a scratch folder: "in" with one record, and "out" holding lines of
// an earlier run that a refusal must keep.
void WriteInput(const Scratch& scratch);
void WriteInputAndOutput(const Scratch& scratch);

}  // namespace hashbin::test
