// End-to-end tests of arguments and files that work: names taken whole, devices and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;

TEST(E2eArguments, EmptyArgumentsVanishAndNamesAreTakenWhole) {
  const std::string long_dir = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                               std::string(200, 'f') + "/" + std::string(200, 'g');
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string input_name;
    std::string output_name;
    bool posix_only = false;
  } cases[] = {
      {"an empty argument in the middle", {"in", "", "out", "49"}, "in", "out"},
      {"empty arguments first and last", {"", "in", "out", "", "49", ""}, "in", "out"},
      {"names with blanks",
       {"my draws.txt", "my buckets.txt", "49"},
       "my draws.txt",
       "my buckets.txt"},
      {"a name with quotes and a backslash",
       {"in\"1\\", "out \"2\"", "49"},
       "in\"1\\",
       "out \"2\"",
       // A Windows command line has no way to put a double quote into a parameter.
       true},
      {"names longer than 259 characters",
       {long_dir + "/in", long_dir + "/out", "49"},
       long_dir + "/in",
       long_dir + "/out",
       // Windows names end at 259 characters; longer ones are refused (see E2eWindows).
       true},
      {"N in hexadecimal", {"in", "out", "$31"}, "in", "out"},
      {"N after leading blanks", {"in", "out", "  49"}, "in", "out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posix_only && OnWindows()) continue;
    Scratch scratch;
    fs::create_directories((scratch / c.input_name).parent_path());
    scratch.Write(c.input_name, "1 2 3 4 5 6\r\n");
    ExpectSuccess(RunIn(scratch, "hashbin6", c.args));
    EXPECT_EQ(scratch.Read(c.output_name), kLine123456);
  }
}

TEST(E2eArguments, DevicesAndPipesAreNeverTheSameFile) {
  {
    SCOPED_TRACE("the null device as output");
    Scratch scratch;
    scratch.Write("in", "1 2 3 4 5 6\r\n");
    ExpectSuccess(RunIn(scratch, "hashbin6", {"in", NullDeviceName(), "49"}));
  }
  {
    SCOPED_TRACE("the null device as input and output");
    Scratch scratch;
    ExpectSuccess(RunIn(scratch, "hashbin6", {NullDeviceName(), NullDeviceName(), "49"}));
  }
  {
    SCOPED_TRACE("standard input to standard output through pipes");
    const std::vector<Record> records = Draws(5000, 6, 49, 11);
    RunOptions options;
    options.stdin_bytes = PlainInput(records);
    const Outcome outcome = RunProgram("hashbin6", {StdinName(), StdoutName(), "49"}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(SameBytes(outcome.out, RefLines(records, kN)));
  }
}

// A FIFO named as both would feed the run its own lines without end.
TEST(E2eArguments, AFifoIsNeverBothTheInputAndTheOutput) {
  SKIP_ON_WINDOWS("a FIFO is a POSIX file");
  Scratch scratch;
  ASSERT_EQ(mkfifo((scratch / "p").c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);
  std::thread feeder([&] {
    // Waits for the run to open the FIFO for reading, then gives it a record.
    for (int i = 0; i < 4000; ++i) {
      const int fd = open((scratch / "p").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(fd, "1 2 3 4 5 6\n", 12);
        close(fd);
        return;
      }
      usleep(5'000);
    }
  });
  const Outcome outcome = RunIn(scratch, "hashbin6", {"p", "p", "49"});
  feeder.join();
  ExpectRefusal(outcome, "hashbin6", {"'p'", "input"});
}

}  // namespace
}  // namespace hashbin::test
