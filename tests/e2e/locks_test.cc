// End-to-end tests of locks: a run never reads a file that is being written, nor writes one that
// is in use.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_locks.h"
#include "programs.h"

namespace hashbin::test {
namespace {

TEST(E2eLocks, FilesLockedByOthersAreRefusedOrSharedForReading) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  const struct {
    std::string name;
    std::string locked;
    short type;
    bool refused;
    std::string mention;
  } cases[] = {
      {"input being written", "in", F_WRLCK, true, "in"},
      {"output being read", "out", F_RDLCK, true, "out"},
      {"output being written", "out", F_WRLCK, true, "out"},
      {"input being read as well", "in", F_RDLCK, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    WriteInputAndOutput(scratch);
    const OfdLock lock(scratch / c.locked, c.type);
    if (!lock.held()) GTEST_SKIP() << "this file system offers no open-file-description locks";
    const auto before = scratch.Snapshot();
    const Outcome outcome = RunIn(scratch, "hashbin6", {"in", "out", "49"});
    if (c.refused) {
      ExpectRefusal(outcome, "hashbin6", {c.mention});
      EXPECT_EQ(scratch.Snapshot(), before);
    } else {
      ExpectSuccess(outcome);
      EXPECT_EQ(scratch.Read("out"), kLine123456);
    }
  }
}

TEST(E2eLocks, TwoRunsNeverShareAFileThatOneWrites) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  Scratch scratch;
  if (!OfdLocksWorkIn(scratch.root())) {
    GTEST_SKIP() << "this file system offers no open-file-description locks";
  }
  const std::vector<Record> records = Draws(250000, 6, 49, 5);
  const std::string lines = RefLines(records, kN);
  scratch.Write("big", PlainInput(records));
  scratch.Write("other", "7 8 9 10 11 12\r\n");
  const std::string big_before = scratch.Read("big");
  RunOptions in_scratch;
  in_scratch.cwd = scratch.root().string();

  {
    SCOPED_TRACE("a run reading a file");
    // Its output is a pipe nobody reads yet, so it stays in the middle of its run.
    Child reader = Start("hashbin6", {"big", "/dev/stdout", "49"}, in_scratch);
    ASSERT_TRUE(AwaitLock(scratch / "big", F_RDLCK)) << "the run never locked its input";
    ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "big", "49"}), "hashbin6", {"big"});
    EXPECT_TRUE(SameBytes(scratch.Read("big"), big_before));
    ExpectSuccess(RunIn(scratch, "hashbin6", {"big", "copy", "49"}));
    EXPECT_TRUE(SameBytes(scratch.Read("copy"), lines));
    const Outcome outcome = reader.Finish();
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
    EXPECT_TRUE(SameBytes(outcome.out, lines));
  }
  {
    SCOPED_TRACE("a run writing a file");
    RunOptions waiting = in_scratch;
    waiting.stdin_pipe = true;  // it waits for input that has not come
    Child writer = Start("hashbin6", {"/dev/stdin", "held", "49"}, waiting);
    ASSERT_TRUE(AwaitLock(scratch / "held", F_WRLCK)) << "the run never locked its output";
    ExpectRefusal(RunIn(scratch, "hashbin6", {"held", "out", "49"}), "hashbin6", {"held"});
    EXPECT_FALSE(scratch.Has("out"));
    ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "held", "49"}), "hashbin6", {"held"});
    ExpectSuccess(writer.Finish());
    EXPECT_EQ(scratch.Read("held"), kZeroLine6);
  }
}

}  // namespace
}  // namespace hashbin::test
