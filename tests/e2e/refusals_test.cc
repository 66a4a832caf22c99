// End-to-end tests of refusals: status 2, one line on stderr, and nothing in the directory
// changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;

struct RefusalCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> mentions;
  std::function<void(const Scratch&)> setup;
  std::string program = "hashbin6";
  std::string stdin_from = "";  // a file of the scratch directory as the program's stdin
};

// The input, and "sym" a symbolic link to it.
void WriteInputAndLinkSym(const Scratch& s) {
  WriteInput(s);
  fs::create_symlink("in", s / "sym");
}

TEST(E2eRefusals, NothingIsReadCreatedOrChanged) {
  const std::string usage = "usage: " + ModuleName("hashbin6") + " INPUT OUTPUT N";
  // The system's words differ between systems; on Windows only the names are checked.
  const std::string enoent = OnWindows() ? "" : std::strerror(ENOENT);
  const std::string eisdir = OnWindows() ? "" : std::strerror(EISDIR);
  const std::vector<RefusalCase> cases = {
      {"no arguments", {}, {usage, "65535"}, WriteInput},
      {"two arguments", {"in", "out"}, {usage, "65535"}, WriteInput},
      {"four arguments", {"in", "out", "49", "7"}, {usage, "65535"}, WriteInputAndOutput},
      {"N that vanishes", {"in", "out", ""}, {usage}, WriteInputAndOutput},
      {"only empty arguments", {"", "", ""}, {usage}, WriteInput},
      {"--help after a first --", {"--", "--help"}, {usage}, WriteInput},
      {"-- with four arguments after it",
       {"--", "in", "out", "49", "7"},
       {usage},
       WriteInputAndOutput},
      {"usage of hashbin10",
       {"in"},
       {"usage: " + ModuleName("hashbin10") + " INPUT OUTPUT N"},
       WriteInput,
       "hashbin10"},
      {"usage of hashbin20",
       {},
       {"usage: " + ModuleName("hashbin20") + " INPUT OUTPUT N"},
       WriteInput,
       "hashbin20"},
      {"N = 1, output kept", {"in", "out", "1"}, {}, WriteInputAndOutput},
      {"N = 0, output kept", {"in", "out", "0"}, {}, WriteInputAndOutput},
      {"N = -5, output kept", {"in", "out", "-5"}, {"-5"}, WriteInputAndOutput},
      {"N = 65536, output kept", {"in", "out", "65536"}, {"65536"}, WriteInputAndOutput},
      {"N = abc, output kept", {"in", "out", "abc"}, {"abc"}, WriteInputAndOutput},
      {"N = 4.9, output kept", {"in", "out", "4.9"}, {"4.9"}, WriteInputAndOutput},
      {"N = 65536, no output made", {"in", "out", "65536"}, {"65536"}, WriteInput},
      {"bad N before a missing input", {"missing", "out", "x9z"}, {"x9z"}, nullptr},
      {"missing input", {"missing", "out", "49"}, {"missing", enoent}, nullptr},
      {"input is a directory",
       {"dir", "out", "49"},
       {"dir", eisdir},
       [](const Scratch& s) { fs::create_directory(s / "dir"); }},
      {"output in a missing directory",
       {"in", "nowhere/out", "49"},
       {"nowhere/out", enoent},
       WriteInput},
      {"output is a directory",
       {"in", "dir", "49"},
       {"dir", eisdir},
       [](const Scratch& s) {
         WriteInput(s);
         fs::create_directory(s / "dir");
       }},
      {"output is the input by its name", {"in", "in", "49"}, {"in"}, WriteInput},
      {"output is the input by another path", {"in", "./in", "49"}, {"./in"}, WriteInput},
      {"output is a hard link to the input",
       {"in", "link", "49"},
       {"link"},
       [](const Scratch& s) {
         WriteInput(s);
         fs::create_hard_link(s / "in", s / "link");
       }},
      {"output is a symbolic link to the input",
       {"in", "sym", "49"},
       {"sym"},
       WriteInputAndLinkSym},
      {"input is stdin, redirected from the output",
       {StdinName(), "out", "49"},
       {"out"},
       WriteInputAndOutput,
       "hashbin6",
       "out"},
      // Whatever the bytes of a name or of N, the refusal is one line, shown as a shell
      // would quote it.
      {"N with a line end", {"in", "out", "49\n"}, {"'49'$'\\n'"}, WriteInputAndOutput},
      {"input name with a line end and an escape sequence",
       {"no\nsuch\x1b[2J", "out", "49"},
       {"'no'$'\\n''such'$'\\x1b''[2J'"},
       WriteInput},
      {"input is a symbolic link to the output", {"sym", "in", "49"}, {"in"}, WriteInputAndLinkSym},
  };
  // A Windows command line is divided at every byte from 1 to 32, so no argument holds one.
  auto has_control_byte = [](const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
      return std::any_of(arg.begin(), arg.end(), [](char byte) { return byte > 0 && byte < 32; });
    });
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    if (OnWindows() && has_control_byte(c.args)) continue;
    Scratch scratch;
    if (c.setup) c.setup(scratch);
    const auto before = scratch.Snapshot();
    RunOptions options;
    options.cwd = scratch.root().string();
    if (!c.stdin_from.empty()) {
      options.stdin_fd = open((scratch / c.stdin_from).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(options.stdin_fd, 0);
    }
    ExpectRefusal(RunProgram(c.program, c.args, options), c.program, c.mentions);
    if (options.stdin_fd >= 0) close(options.stdin_fd);
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

}  // namespace
}  // namespace hashbin::test
