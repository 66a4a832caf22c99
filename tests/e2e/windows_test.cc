// End-to-end tests of the Windows programs only: share modes keep runs apart, names end at 259
// characters, and the Linux and Windows programs agree byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mixed_input.h"
#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Waits until `done` holds, polling; false after 20 s.
bool AwaitCondition(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    usleep(10'000);
  }
  return false;
}

TEST(E2eWindows, TheInputIsRefusedAsOutputByAnyNameThatLeadsToIt) {
  SKIP_UNLESS_WINDOWS();
  for (const std::string output : {"in.txt", "IN.TXT", "In.Txt", ".\\in.txt", "link"}) {
    SCOPED_TRACE(output);
    Scratch scratch;
    scratch.Write("in.txt", "1 2 3 4 5 6\r\n");
    fs::create_hard_link(scratch / "in.txt", scratch / "link");
    const auto before = scratch.Snapshot();
    ExpectRefusal(RunIn(scratch, "hashbin6", {"in.txt", output, "49"}), "hashbin6", {output});
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

TEST(E2eWindows, AFileAnotherProcessWritesCannotBeReadOrWritten) {
  SKIP_UNLESS_WINDOWS();
  Scratch scratch;
  scratch.Write("other", "7 8 9 10 11 12\r\n");
  RunOptions waiting;
  waiting.cwd = scratch.root().string();
  waiting.stdin_pipe = true;  // it waits for input that has not come, holding its output
  Child writer = Start("hashbin6", {"-", "held", "49"}, waiting);
  ASSERT_TRUE(AwaitCondition([&] { return scratch.Has("held"); })) << "the run never made held";
  ExpectRefusal(RunIn(scratch, "hashbin6", {"held", "out", "49"}), "hashbin6", {"held"});
  EXPECT_FALSE(scratch.Has("out"));
  ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "held", "49"}), "hashbin6", {"held"});
  ExpectSuccess(writer.Finish());
  EXPECT_EQ(scratch.Read("held"), kZeroLine6);
}

TEST(E2eWindows, AFileAnotherProcessReadsCannotBeTheOutputButCanBeRead) {
  SKIP_UNLESS_WINDOWS();
  Scratch scratch;
  const std::vector<Record> records = Draws(250000, 6, 49, 5);
  const std::string lines = RefLines(records, kN);
  scratch.Write("big", PlainInput(records));
  scratch.Write("other", "7 8 9 10 11 12\r\n");
  const std::string big_before = scratch.Read("big");
  RunOptions in_scratch;
  in_scratch.cwd = scratch.root().string();
  // Its output is a pipe that is read no further than its first byte, so it stays in the middle
  // of its run, holding its input.
  Child reader = Start("hashbin6", {"big", "-", "49"}, in_scratch);
  const std::string first = ReadFrom(reader.stdout_fd(), 1, 20'000);
  ASSERT_EQ(first.size(), 1u) << "the run wrote nothing";
  ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "big", "49"}), "hashbin6", {"big"});
  EXPECT_TRUE(SameBytes(scratch.Read("big"), big_before));
  ExpectSuccess(RunIn(scratch, "hashbin6", {"big", "copy", "49"}));
  EXPECT_TRUE(SameBytes(scratch.Read("copy"), lines));
  const Outcome outcome = reader.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_TRUE(SameBytes(first + outcome.out, lines));
}

TEST(E2eWindows, NamesEndAt259Characters) {
  SKIP_UNLESS_WINDOWS();
  Scratch scratch;
  scratch.Write("in", "1 2 3 4 5 6\r\n");
  const std::string folder = std::string(200, 'd');
  fs::create_directory(scratch / folder);
  const std::string longest = folder + "/" + std::string(58, 'o');
  ASSERT_EQ(longest.size(), 259u);
  ExpectSuccess(RunIn(scratch, "hashbin6", {"in", longest, "49"}));
  EXPECT_EQ(scratch.Read(longest), kLine123456);

  const std::string too_long = longest + "x";
  scratch.Write(too_long, "1 2 3 4 5 6\r\n");
  const auto before = scratch.Snapshot();
  ExpectRefusal(RunIn(scratch, "hashbin6", {"in", too_long, "49"}), "hashbin6", {too_long});
  ExpectRefusal(RunIn(scratch, "hashbin6", {too_long, "out", "49"}), "hashbin6", {too_long});
  EXPECT_EQ(scratch.Snapshot(), before) << "a long name is never cut to a shorter one";
}

// The same generated inputs through the Linux and the Windows programs: every irregularity of the
// input format, all widths, runs that succeed and runs that fail.
TEST(E2eCrossCheck, LinuxAndWindowsProgramsAgreeByteForByte) {
  SKIP_UNLESS_WINDOWS();
  for (const int width : kWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    const MixedInput mixed = MakeMixedInput(3000, width, 100u + static_cast<std::uint32_t>(width));
    const std::size_t middle = mixed.text.find('\n', mixed.text.size() / 2) + 1;
    // A line of its own, so that its first token is read, whether it starts a record or not.
    const std::string failing =
        mixed.text.substr(0, middle) + "1,2\r\n" + mixed.text.substr(middle);
    for (const std::string n : {"2", "49", "65535"}) {
      for (const std::string* input : {&mixed.text, &failing}) {
        SCOPED_TRACE(program + " N=" + n + (input == &failing ? ", failing" : ""));
        Scratch scratch;
        scratch.Write("in", *input);
        RunOptions options;
        options.cwd = scratch.root().string();
        const Outcome on_linux =
            Child(HASHBIN_BIN_DIR "/"s + program, {"in", "linux.out", n}, options).Finish();
        const Outcome on_windows = RunIn(scratch, program, {"in", "windows.out", n});
        EXPECT_TRUE(on_linux.exited && on_windows.exited);
        EXPECT_EQ(on_linux.status, on_windows.status);
        EXPECT_EQ(on_linux.status, input == &failing ? 1 : 0);
        EXPECT_TRUE(SameBytes(scratch.Read("windows.out"), scratch.Read("linux.out")));
        // The same report, apart from the module's name.
        std::string report = on_windows.err;
        const std::string exe = ModuleName(program);
        if (const std::size_t at = report.find(exe); at != std::string::npos) {
          report.replace(at, exe.size(), program);
        }
        EXPECT_EQ(report, on_linux.err);
        EXPECT_EQ(on_linux.out + on_windows.out, "");
      }
    }
  }
}

}  // namespace
}  // namespace hashbin::test
