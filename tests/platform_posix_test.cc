// Tests of the POSIX platform layer against the real system: files, pipes, devices, locks, codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "platform/descriptor_names.h"
#include "platform/errno_codes.h"
#include "platform/platform.h"
#include "scratch.h"
#include "tool/failure_report.h"

namespace hashbin {
namespace {

namespace fs = std::filesystem;

// A descriptor the test opened itself, closed when it goes out of scope.
struct ScopedFd {
  // Holds -1 when it owns nothing; Reset and the destructor close only a descriptor of 0 or more,
  // then set it back to -1.
  ScopedFd() = default;
  explicit ScopedFd(int descriptor) : fd(descriptor) {}
  // A move leaves the source at -1, so only one object ever closes a given descriptor.
  ScopedFd(ScopedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    // Closes whatever this object held before taking the other's descriptor, so assigning over an
    // open descriptor does not leak it.
    Reset();
    fd = std::exchange(other.fd, -1);
    return *this;
  }
  ~ScopedFd() { Reset(); }
  void Reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  int fd = -1;
};

struct Pipe {
  // Both ends are close-on-exec. If pipe2 fails, both ends stay at -1, which is why callers check
  // read_end before using the pipe.
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = ScopedFd(fds[0]);
      write_end = ScopedFd(fds[1]);
    }
  }

  ScopedFd read_end;
  ScopedFd write_end;
};

// Wraps the number without handing over ownership: the ScopedFd still closes it, so the platform
// must not.
FileHandle HandleOf(const ScopedFd& fd) { return FileHandle{fd.fd}; }

// Bytes of every value, line ends and the Ctrl-Z mark among them, so that nothing is translated.
std::string MixedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is (i*131 + i/7) mod 256: i = 0, 1, 2 give 0, 131 and 6. The i/7 term keeps the pattern
  // from repeating every 256 bytes; byte 256 is 36, not 0.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

int OpenDescriptorCount() {
  int count = 0;
  // The iterator's own descriptor is among the entries, but it is there on every call, so
  // comparing two counts still shows a leak.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The lock that someone other than the prober holds on `path`: F_UNLCK, F_RDLCK or F_WRLCK.
short LockHeldOn(const std::string& path) {
  // The probe makes an open of its own. OFD locks belong to an open file description, so locks
  // taken through any other description show up as conflicts, and the probe holds none itself. A
  // failed open returns -1, which is none of the three lock kinds.
  const ScopedFd probe(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (probe.fd < 0) return -1;
  struct flock lock {};
  lock.l_type = F_WRLCK;  // conflicts with either kind, so the holder's kind comes back
  lock.l_whence = SEEK_SET;
  // With l_start and l_len zero the whole file is examined. F_OFD_GETLK sets l_type to F_UNLCK
  // when nothing conflicts, and otherwise to the kind of the conflicting lock.
  if (fcntl(probe.fd, F_OFD_GETLK, &lock) != 0) return -1;
  return lock.l_type;
}

// Holds `path` the way another run would: its own open file with an OFD lock of `type`.
ScopedFd LockAsAnotherRun(const std::string& path, short type) {
  // A shared lock needs read access and an exclusive lock needs write access, so the open mode
  // follows the lock type. O_WRONLY without O_TRUNC leaves the content alone.
  ScopedFd fd(open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  // On failure the test is marked failed but carries on. The returned object may then hold -1 or
  // an unlocked descriptor.
  if (fd.fd < 0 || fcntl(fd.fd, F_OFD_SETLK, &lock) != 0) {
    ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
  }
  return fd;
}

// Fills a pipe until a write would wait, leaving its blocking mode as it was.
void FillPipe(int write_end) {
  const int flags = fcntl(write_end, F_GETFL);
  // While the pipe is non-blocking, the loops below stop with an error once it is full, instead of
  // waiting.
  fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  // A write of 4096 bytes to a pipe is all-or-nothing, so this loop stops as soon as less than a
  // whole block is free. The single-byte loop then takes up the remainder, leaving no room at all.
  while (write(write_end, block.data(), block.size()) > 0) {
  }
  for (char byte = 'x'; write(write_end, &byte, 1) > 0;) {
  }
  // Restores the saved flags, so a later write through the platform meets a blocking pipe unless
  // the test changes that itself.
  fcntl(write_end, F_SETFL, flags);
}

void DrainPipe(int read_end) {
  const int flags = fcntl(read_end, F_GETFL);
  // Reads until the empty pipe refuses with EAGAIN while the writer is still open. A read of 0 at
  // the end of the data would also stop the loop.
  fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
  char buffer[4096];
  while (read(read_end, buffer, sizeof buffer) > 0) {
  }
  fcntl(read_end, F_SETFL, flags);
}

// Waits, for a bounded while, until thread `tid` of this process sleeps in the kernel. A thread
// that never gets there is left to run on: the test still checks the outcome.
void WaitUntilSleeping(pid_t tid) {
  // The third field of a task's stat file is its state. 'S' is an interruptible sleep, which is
  // where a thread waits in a blocked pipe read or write.
  const std::string stat_path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  // At most 5000 tries with a pause of 1 ms each, so at least about five seconds pass before it
  // gives up.
  for (int attempt = 0; attempt < 5000; ++attempt) {
    const std::string stat = test::ReadFileBytes(stat_path);
    // The command name in parentheses may itself contain ')' or spaces, so the last ')' is the
    // anchor. The state letter follows it after one space.
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren != std::string::npos && close_paren + 2 < stat.size() &&
        stat[close_paren + 2] == 'S') {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// It is written by the signal handler and read by the helper thread, hence atomic. The
// blocked-call test resets it for each case.
std::atomic<int> signals_caught{0};
void CountSignal(int) { signals_caught.fetch_add(1); }

// A handler installed without SA_RESTART, so that a blocked call returns EINTR.
class ScopedInterruptingHandler {
 public:
  // The previous disposition is saved in previous_. The empty sa_mask blocks no further signals
  // while the handler runs.
  explicit ScopedInterruptingHandler(int signal) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_, &action, &previous_);
  }
  // Puts back the disposition saved at construction, so a later SIGUSR1 takes its former course.
  ~ScopedInterruptingHandler() { sigaction(signal_, &previous_, nullptr); }

 private:
  int signal_;
  struct sigaction previous_ {};
};

class PosixTest : public testing::Test {
 protected:
  // A scratch directory without a root was not made, and every test below writes into it.
  void SetUp() override { ASSERT_FALSE(dir_.root().empty()); }
  void TearDown() override {
    // Closes each handle that Kept recorded and CloseKept has not already closed, so a failed
    // assertion does not leak descriptors into later tests.
    for (const FileHandle handle : kept_) platform_->Close(handle);
  }

  // The handle of an open that must succeed, closed at the end of the test.
  FileHandle Kept(const OpenResult& result, std::string_view what) {
    // Only a successful result is recorded. On failure the handle is still returned, and later
    // uses of it then show up as further failed expectations.
    EXPECT_EQ(result.error, 0) << what << ": " << result.reason;
    if (result.error == 0) kept_.push_back(result.handle);
    return result.handle;
  }
  FileHandle MustOpenForReading(const std::string& name) {
    return Kept(platform_->OpenForReading(name), name);
  }
  FileHandle MustCreateForWriting(const std::string& name, FileHandle input) {
    return Kept(platform_->CreateForWriting(name, input), name);
  }
  int CloseKept(FileHandle handle) {
    // The handle is dropped from kept_ before it is closed, so TearDown does not close the same
    // number again after it may have been reused.
    std::erase_if(kept_, [&](FileHandle kept) { return kept.value == handle.value; });
    return platform_->Close(handle);
  }

  test::Scratch dir_{"hashbin_posix"};
  // The argument is the argv[0] the platform is given. The program-name test shows the platform's
  // name does not come from it.
  std::unique_ptr<Platform> platform_ = MakeSystemPlatform("hashbin_tests");
  std::vector<FileHandle> kept_;
};

using PosixOpenForReading = PosixTest;
using PosixCreateForWriting = PosixTest;
using PosixReadWrite = PosixTest;
using PosixKindOf = PosixTest;

TEST_F(PosixOpenForReading, RefusesWhatCannotBeReadWithTheSystemsReason) {
  test::WriteFileBytes(dir_.Name("plain"), "1 2 3\r\n");
  fs::create_directory(dir_.Name("folder"));
  struct Case {
    std::string name;
    int code;    // expected error code; 0: any refusal
    int errnum;  // the condition whose words the reason must be; 0: any words
  };
  // Each case pairs the expected platform code with the errno whose strerror text must be the
  // reason. The folder and the scratch root only need some refusal. A 300-character component is
  // longer than a Linux file name may be.
  const Case cases[] = {
      {dir_.Name("missing"), 2, ENOENT},     {dir_.Name("no-such-folder/file"), 2, ENOENT},
      {dir_.Name("plain/file"), 3, ENOTDIR}, {dir_.Name(std::string(300, 'n')), 206, ENAMETOOLONG},
      {dir_.Name("folder"), 0, 0},           {dir_.root().string(), 0, 0},
  };
  // Counted before the loop, so any descriptor left by a refused open shows as a difference at the
  // end.
  const int descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenResult result = platform_->OpenForReading(c.name);
    if (c.code != 0) {
      EXPECT_EQ(result.error, c.code);
    } else {
      EXPECT_NE(result.error, 0);
    }
    if (c.errnum != 0) {
      EXPECT_EQ(result.reason, std::strerror(c.errnum));
    } else {
      EXPECT_FALSE(result.reason.empty());
    }
    // An unexpected success is closed here, so it does not skew the descriptor count.
    if (result.error == 0) platform_->Close(result.handle);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a refused open left a descriptor behind";
}

TEST_F(PosixOpenForReading, ReadsEveryByteOfAFileThenReportsItsEnd) {
  const std::string content = MixedBytes(10'000);
  test::WriteFileBytes(dir_.Name("input"), content);
  const FileHandle input = MustOpenForReading(dir_.Name("input"));
  EXPECT_EQ(platform_->KindOf(input), FileKind::kDisk);
  std::string seen;
  char buffer[4096];
  // The cap of 100 reads ends the loop if the end is never reported. 10,000 bytes take three reads
  // (4096, 4096, 1808) and a fourth read that returns 0.
  for (int reads = 0; reads < 100; ++reads) {
    const IoResult result = platform_->Read(input, buffer, sizeof buffer);
    ASSERT_EQ(result.error, 0);
    if (result.bytes == 0) break;
    seen.append(buffer, result.bytes);
  }
  EXPECT_EQ(seen, content);
  // The end stays the end.
  const IoResult again = platform_->Read(input, buffer, sizeof buffer);
  EXPECT_EQ(again.bytes, 0u);
  EXPECT_EQ(again.error, 0);
  EXPECT_EQ(CloseKept(input), 0);
}

TEST_F(PosixOpenForReading, HoldsTheInputWithASharedLockUntilClosed) {
  const std::string path = dir_.Name("input");
  test::WriteFileBytes(path, "4 5 6\r\n");
  const FileHandle first = MustOpenForReading(path);
  // Opening for reading takes a shared lock that is visible to other open file descriptions.
  EXPECT_EQ(LockHeldOn(path), F_RDLCK);

  // Readers share: a second run reading the same file, and a reader outside any run, are let in.
  ScopedFd outside_reader = LockAsAnotherRun(path, F_RDLCK);
  const FileHandle second = MustOpenForReading(path);

  // A run that wants to write it is turned away while anyone reads it.
  const OpenResult writer = platform_->CreateForWriting(path, FileHandle{});
  EXPECT_NE(writer.error, 0);
  EXPECT_FALSE(writer.reason.empty());
  if (writer.error == 0) platform_->Close(writer.handle);
  // The refused open must not have emptied the file before it gave up.
  EXPECT_EQ(test::ReadFileBytes(path), "4 5 6\r\n");

  EXPECT_EQ(CloseKept(first), 0);
  EXPECT_EQ(CloseKept(second), 0);
  outside_reader.Reset();
  EXPECT_EQ(LockHeldOn(path), F_UNLCK) << "closing the input must release its lock";
  // With no lock left, the same path now opens for writing and is emptied.
  MustCreateForWriting(path, FileHandle{});
  EXPECT_EQ(test::ReadFileBytes(path), "");
}

TEST_F(PosixOpenForReading, RefusesAFileAnotherRunWrites) {
  const std::string path = dir_.Name("busy");
  test::WriteFileBytes(path, "7 8 9\r\n");
  {
    // While this exclusive lock is held, reading is refused. The lock is released when the block
    // ends.
    const ScopedFd writer = LockAsAnotherRun(path, F_WRLCK);
    const OpenResult result = platform_->OpenForReading(path);
    EXPECT_NE(result.error, 0);
    EXPECT_FALSE(result.reason.empty());
    if (result.error == 0) platform_->Close(result.handle);
  }
  {
    // Another run of the tool that made it its output.
    const std::unique_ptr<Platform> other_run = MakeSystemPlatform("hashbin6");
    const OpenResult output = other_run->CreateForWriting(path, FileHandle{});
    ASSERT_EQ(output.error, 0) << output.reason;
    // The other platform's output holds a write lock, and this platform's read must respect it.
    const OpenResult result = platform_->OpenForReading(path);
    EXPECT_NE(result.error, 0);
    if (result.error == 0) platform_->Close(result.handle);
    // Closing the other run's output releases its lock before the final open.
    other_run->Close(output.handle);
  }
  // Once the writer is gone the file can be read again.
  MustOpenForReading(path);
}

TEST_F(PosixCreateForWriting, CreatesAMissingFileAndKeepsWhatIsWritten) {
  const std::string path = dir_.Name("new-output");
  const FileHandle output = MustCreateForWriting(path, FileHandle{});
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(platform_->KindOf(output), FileKind::kDisk);
  // The output stays under an exclusive lock for as long as it is open.
  EXPECT_EQ(LockHeldOn(path), F_WRLCK);

  const std::string text = MixedBytes(5000);
  std::size_t done = 0;
  // Write may take fewer bytes than asked, so the loop advances by what each call reports.
  // ASSERT_GT stops it if a call makes no progress.
  while (done < text.size()) {
    const IoResult result = platform_->Write(output, text.data() + done, text.size() - done);
    ASSERT_EQ(result.error, 0);
    ASSERT_GT(result.bytes, 0u);
    done += result.bytes;
  }
  EXPECT_EQ(CloseKept(output), 0);
  EXPECT_EQ(test::ReadFileBytes(path), text);
  EXPECT_EQ(LockHeldOn(path), F_UNLCK) << "closing the output must release its lock";
}

TEST_F(PosixCreateForWriting, EmptiesAnExistingFileThatIsSafeToUse) {
  const std::string input_path = dir_.Name("input");
  const std::string output_path = dir_.Name("output");
  // Same bytes, different file: only the identity of the file counts, not what it holds.
  test::WriteFileBytes(input_path, "1 2 3 4 5 6\r\n");
  test::WriteFileBytes(output_path, "1 2 3 4 5 6\r\n");
  const FileHandle input = MustOpenForReading(input_path);
  // The input handle lets the platform compare file identities. A different file with equal bytes
  // passes and is emptied.
  MustCreateForWriting(output_path, input);
  EXPECT_EQ(test::ReadFileBytes(output_path), "");
  // The input itself is untouched.
  EXPECT_EQ(test::ReadFileBytes(input_path), "1 2 3 4 5 6\r\n");
}

TEST_F(PosixCreateForWriting, RefusesTheInputWhateverNameLeadsToIt) {
  const std::string input_path = dir_.Name("input");
  const std::string content = "10 20 30 40 49 1\r\n";
  test::WriteFileBytes(input_path, content);
  fs::create_directory(dir_.Name("sub"));
  // Every alias below reaches the same file as input: a hard link, an absolute symlink, and a
  // relative symlink inside sub.
  fs::create_hard_link(input_path, dir_.Name("hard-link"));
  fs::create_symlink(input_path, dir_.Name("symlink"));
  // The relative target is resolved from the link's own directory, sub, so it names the hard link
  // one level up, which in turn is the input.
  fs::create_symlink("../hard-link", dir_.Name("sub/relative-symlink-to-link"));

  struct Case {
    std::string input;
    std::string output;
  };
  // The last two cases also reach the input through an alias on the input side, or through aliases
  // on both sides.
  const Case cases[] = {
      {input_path, input_path},
      {input_path, dir_.Name("sub/../input")},
      {input_path, dir_.Name("hard-link")},
      {input_path, dir_.Name("symlink")},
      {input_path, dir_.Name("sub/relative-symlink-to-link")},
      {dir_.Name("symlink"), input_path},
      {dir_.Name("hard-link"), dir_.Name("symlink")},
  };
  const int descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    const OpenResult input = platform_->OpenForReading(c.input);
    ASSERT_EQ(input.error, 0) << input.reason;
    // The same input without its lock, as on a file system that has no locks: then only the
    // identity of the file can stop the run.
    const ScopedFd unlocked(open(c.input.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(unlocked.fd, 0);
    // The first pass uses the platform's locked input and the second uses the plain descriptor, so
    // on the second pass only identity can cause the refusal.
    for (const FileHandle held : {input.handle, HandleOf(unlocked)}) {
      SCOPED_TRACE(held.value == input.handle.value ? "locked input" : "unlocked input");
      // On the second pass the locked input is closed here, which releases its lock. The unlocked
      // descriptor stays open until the end of the case.
      if (held.value == unlocked.fd) platform_->Close(input.handle);
      const OpenResult output = platform_->CreateForWriting(c.output, held);
      EXPECT_NE(output.error, 0);
      EXPECT_FALSE(output.reason.empty());
      if (output.error == 0) platform_->Close(output.handle);
      // Whatever the outcome, the input must be intact, which shows a refused output was never
      // truncated.
      EXPECT_EQ(test::ReadFileBytes(input_path), content);
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a refused output left a descriptor behind";
}

TEST_F(PosixCreateForWriting, RefusesAFileAnotherRunReadsOrWritesAndLeavesItAlone) {
  const std::string path = dir_.Name("busy");
  const std::string content = "1 1 2 3 5 8\r\n";
  const std::unique_ptr<Platform> other_run = MakeSystemPlatform("hashbin6");
  struct Case {
    const char* holder;
    // std::function needs a copyable callable, which is why the move-only ScopedFd below is held
    // through a shared_ptr inside the release functor.
    std::function<std::function<void()>()> hold;  // takes the file, returns how to let go
  };
  const Case cases[] = {
      {"a shared lock of another program",
       [&] {
         auto fd = std::make_shared<ScopedFd>(LockAsAnotherRun(path, F_RDLCK));
         return [fd] { fd->Reset(); };
       }},
      {"an exclusive lock of another program",
       [&] {
         auto fd = std::make_shared<ScopedFd>(LockAsAnotherRun(path, F_WRLCK));
         return [fd] { fd->Reset(); };
       }},
      {"another run reading it",
       [&] {
         const OpenResult held = other_run->OpenForReading(path);
         EXPECT_EQ(held.error, 0) << held.reason;
         // The handle is copied into the release functor. other_run is captured by reference and
         // lives past the loop.
         return [&, handle = held.handle] { other_run->Close(handle); };
       }},
      {"another run writing it",
       [&] {
         // That run emptied it when it began; it has written the content since.
         const OpenResult held = other_run->CreateForWriting(path, FileHandle{});
         EXPECT_EQ(held.error, 0) << held.reason;
         // It writes back the same content, so the later check can still show whether the refused
         // open truncated the file.
         EXPECT_EQ(other_run->Write(held.handle, content.data(), content.size()).bytes,
                   content.size());
         return [&, handle = held.handle] { other_run->Close(handle); };
       }},
  };
  const int descriptors = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    // Rewritten for each case, because the writing case empties the file and refills it.
    test::WriteFileBytes(path, content);
    // The holder keeps the file until release is called after the checks.
    const std::function<void()> release = c.hold();
    const OpenResult output = platform_->CreateForWriting(path, FileHandle{});
    EXPECT_NE(output.error, 0);
    EXPECT_FALSE(output.reason.empty());
    if (output.error == 0) platform_->Close(output.handle);
    EXPECT_EQ(test::ReadFileBytes(path), content);
    release();
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// Devices can be both; a FIFO cannot, or the run would read its own lines without end.
TEST_F(PosixCreateForWriting, DevicesMayBeTheInputAsWellButNotAFifo) {
  const std::string fifo = dir_.Name("fifo");
  const std::string other_fifo = dir_.Name("other_fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(other_fifo.c_str(), 0600), 0);
  // Both ends open, so that opening it for reading or writing does not wait for a partner.
  const ScopedFd fifo_holder(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(fifo_holder.fd, 0);
  const ScopedFd other_fifo_holder(open(other_fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(other_fifo_holder.fd, 0);
  // grantpt and unlockpt must succeed before the terminal side, whose path ptsname_r gives, can be
  // opened by name.
  const ScopedFd terminal(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_GE(terminal.fd, 0);
  ASSERT_EQ(grantpt(terminal.fd), 0);
  ASSERT_EQ(unlockpt(terminal.fd), 0);
  char terminal_name[128];
  ASSERT_EQ(ptsname_r(terminal.fd, terminal_name, sizeof terminal_name), 0);

  struct Case {
    std::string input;
    std::string output;
    FileKind kind;
  };
  // Each pair is allowed, even when input and output name the same device, and two distinct FIFOs
  // are fine. KindOf reports the output's kind.
  const Case cases[] = {
      {"/dev/null", "/dev/null", FileKind::kCharDevice},
      {"/dev/zero", "/dev/null", FileKind::kCharDevice},
      {fifo, other_fifo, FileKind::kPipe},
      {terminal_name, terminal_name, FileKind::kCharDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    const FileHandle input = MustOpenForReading(c.input);
    const OpenResult output = platform_->CreateForWriting(c.output, input);
    ASSERT_EQ(output.error, 0) << output.reason;
    EXPECT_EQ(platform_->KindOf(output.handle), c.kind);
    const IoResult written = platform_->Write(output.handle, "1 2 3\r\n", 7);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.bytes, 7u);
    EXPECT_EQ(platform_->Close(output.handle), 0);
    EXPECT_EQ(CloseKept(input), 0);
  }
  // The same FIFO as both input and output is refused. That holds whether it is named by its path
  // or through /proc/self/fd of the holder, which leads to the same FIFO, and the test expects
  // code 32 both times.
  const FileHandle input = MustOpenForReading(fifo);
  for (const std::string& name : {fifo, "/proc/self/fd/" + std::to_string(fifo_holder.fd)}) {
    SCOPED_TRACE(name);
    const OpenResult output = platform_->CreateForWriting(name, input);
    EXPECT_EQ(output.error, 32) << output.reason;
  }
}

TEST_F(PosixKindOf, TellsFilesDevicesAndPipesApart) {
  const std::string regular = dir_.Name("regular");
  test::WriteFileBytes(regular, "x");
  const std::string fifo = dir_.Name("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Pipe pipe_ends;
  // Both elements start at -1, so a failed socketpair leaves nothing for the ScopedFds to close.
  int sockets[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  const ScopedFd socket_a(sockets[0]);
  const ScopedFd socket_b(sockets[1]);

  struct Case {
    const char* what;
    int fd;
    FileKind kind;
  };
  const ScopedFd regular_fd(open(regular.c_str(), O_RDONLY | O_CLOEXEC));
  const ScopedFd null_fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  const ScopedFd terminal_fd(posix_openpt(O_RDWR | O_NOCTTY));
  const ScopedFd fifo_fd(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  const ScopedFd directory_fd(
      open(dir_.root().string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A socket counts as a pipe and a directory as unknown.
  const Case cases[] = {
      {"regular file", regular_fd.fd, FileKind::kDisk},
      {"/dev/null", null_fd.fd, FileKind::kCharDevice},
      {"terminal", terminal_fd.fd, FileKind::kCharDevice},
      {"pipe, reading end", pipe_ends.read_end.fd, FileKind::kPipe},
      {"pipe, writing end", pipe_ends.write_end.fd, FileKind::kPipe},
      {"FIFO", fifo_fd.fd, FileKind::kPipe},
      {"socket", socket_a.fd, FileKind::kPipe},
      {"directory", directory_fd.fd, FileKind::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked per case, so a failed open above shows up under its own case. errno may come from a
    // later call than the failed open.
    ASSERT_GE(c.fd, 0) << std::strerror(errno);
    EXPECT_EQ(platform_->KindOf(FileHandle{c.fd}), c.kind);
  }
  EXPECT_EQ(platform_->KindOf(FileHandle{}), FileKind::kUnknown) << "no file at all";
}

TEST_F(PosixReadWrite, PipeWaitsWhileEmptyAndEndsWhenItsWriterCloses) {
  Pipe ends;
  ASSERT_GE(ends.read_end.fd, 0);
  const FileHandle input = HandleOf(ends.read_end);
  // ReadWouldWait is true only while the pipe is empty and a writer still has it open.
  EXPECT_TRUE(platform_->ReadWouldWait(input)) << "empty, writer still there";

  ASSERT_EQ(write(ends.write_end.fd, "7 8 9\n", 6), 6);
  EXPECT_FALSE(platform_->ReadWouldWait(input)) << "data waiting";
  char buffer[64];
  const IoResult first = platform_->Read(input, buffer, sizeof buffer);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(std::string_view(buffer, first.bytes), "7 8 9\n");
  EXPECT_TRUE(platform_->ReadWouldWait(input)) << "drained, writer still there";

  ASSERT_EQ(write(ends.write_end.fd, "1\r", 2), 2);
  // Closing the only write end turns the next read of an empty pipe into end of file.
  ends.write_end.Reset();
  // What was written before the close still comes first; then the end, never an error.
  EXPECT_FALSE(platform_->ReadWouldWait(input));
  const IoResult last = platform_->Read(input, buffer, sizeof buffer);
  EXPECT_EQ(std::string_view(buffer, last.bytes), "1\r");
  EXPECT_FALSE(platform_->ReadWouldWait(input)) << "writer gone: the end is there at once";
  // Two reads at the end both return 0 without an error: the end repeats.
  for (int i = 0; i < 2; ++i) {
    const IoResult end = platform_->Read(input, buffer, sizeof buffer);
    EXPECT_EQ(end.bytes, 0u);
    EXPECT_EQ(end.error, 0);
  }
}

TEST_F(PosixReadWrite, FilesAndDevicesNeverMakeAReadWait) {
  test::WriteFileBytes(dir_.Name("empty"), "");
  test::WriteFileBytes(dir_.Name("full"), "1 2 3\r\n");
  // /dev/null reads as an immediate end, like the empty file.
  for (const std::string& name :
       {dir_.Name("empty"), dir_.Name("full"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    const FileHandle input = MustOpenForReading(name);
    EXPECT_FALSE(platform_->ReadWouldWait(input));
    char buffer[16];
    // Reads until a read returns 0 bytes. A failed read also reports 0 bytes, so an error would
    // end the loop too.
    while (platform_->Read(input, buffer, sizeof buffer).bytes > 0) {
    }
    EXPECT_FALSE(platform_->ReadWouldWait(input)) << "at the end";
  }
}

// A blocked read or write finishes with its data, not an error, when the pipe was made
// non-blocking by someone else or when a signal interrupts the call.
TEST_F(PosixReadWrite, BlockedCallsWaitThroughNonBlockingModeAndSignals) {
  enum class Hurdle { kNonBlocking, kSignal };
  struct Case {
    const char* what;
    bool reading;
    Hurdle hurdle;
  };
  const Case cases[] = {
      {"read, non-blocking pipe", true, Hurdle::kNonBlocking},
      {"read, interrupted", true, Hurdle::kSignal},
      {"write, non-blocking full pipe", false, Hurdle::kNonBlocking},
      {"write, interrupted on a full pipe", false, Hurdle::kSignal},
  };
  // Installed once for all four cases and restored when the test ends. Without a handler, SIGUSR1
  // would end the process.
  const ScopedInterruptingHandler handler(SIGUSR1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe ends;
    ASSERT_GE(ends.read_end.fd, 0);
    // For a write to have to wait, the pipe must first be full.
    if (!c.reading) FillPipe(ends.write_end.fd);
    if (c.hurdle == Hurdle::kNonBlocking) {
      const int fd = c.reading ? ends.read_end.fd : ends.write_end.fd;
      // The descriptor is switched to non-blocking behind the platform's back, yet the call must
      // still wait for data or for room.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Reset per case, so the final check sees only this case's one signal.
    signals_caught = 0;
    // Both ids are taken on the test thread before the helper starts. WaitUntilSleeping needs the
    // kernel id of the thread that will block, and pthread_kill needs its pthread handle.
    const pid_t tid = gettid();
    const pthread_t self = pthread_self();
    std::thread helper([&] {
      // The helper acts only once the test thread sleeps in the kernel, so the signal or the data
      // arrives while the call waits, not before it starts.
      WaitUntilSleeping(tid);
      if (c.hurdle == Hurdle::kSignal) {
        pthread_kill(self, SIGUSR1);
        while (signals_caught.load() == 0) std::this_thread::yield();
        // Give the interrupted call the chance to come back and wait again.
        WaitUntilSleeping(tid);
      }
      // Finally supplies what the blocked call waits for: five bytes to read, or room to write.
      if (c.reading) {
        EXPECT_EQ(write(ends.write_end.fd, "late\n", 5), 5);
      } else {
        DrainPipe(ends.read_end.fd);
      }
    });
    char buffer[16];
    // The read has 16 bytes of room, more than the five that arrive, so one read returns all of
    // them.
    const IoResult result = c.reading ? platform_->Read(HandleOf(ends.read_end), buffer, 16)
                                      : platform_->Write(HandleOf(ends.write_end), "z", 1);
    // Joined before the checks, so the helper's write or drain is complete and its own
    // expectations are recorded.
    helper.join();
    EXPECT_EQ(result.error, 0);
    if (c.reading) {
      EXPECT_EQ(std::string_view(buffer, result.bytes), "late\n");
    } else {
      EXPECT_EQ(result.bytes, 1u);
    }
    if (c.hurdle == Hurdle::kSignal) {
      // Exactly one signal was sent, and the handler counts each delivery.
      EXPECT_EQ(signals_caught.load(), 1);
    }
  }
}

TEST_F(PosixReadWrite, AFailedReadOrWriteReportsTheCodeOfItsCondition) {
  const std::string path = dir_.Name("file");
  test::WriteFileBytes(path, "1 2 3\r\n");
  const ScopedFd write_only(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  const ScopedFd read_only(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const ScopedFd directory(open(dir_.root().string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct Case {
    const char* what;
    int fd;
    bool reading;
    int code;
  };
  // Both mismatched access modes get EBADF from the system, reported as 6, the code that
  // SystemErrorCode gives EBADF in the mapping test. Reading a directory gets EISDIR.
  const Case cases[] = {
      {"read from a file open only for writing", write_only.fd, true, 6},
      {"write to a file open only for reading", read_only.fd, false, 6},
      {"read from a directory", directory.fd, true, SystemErrorCode(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0);
    // The same buffer is the data for the write case, and that data must not reach the file.
    char buffer[16] = "9 9 9\r\n";
    const IoResult result = c.reading ? platform_->Read(FileHandle{c.fd}, buffer, sizeof buffer)
                                      : platform_->Write(FileHandle{c.fd}, buffer, 7);
    // A failed call reports no bytes taken, together with a nonzero code.
    EXPECT_EQ(result.bytes, 0u);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.error, c.code);
  }
  EXPECT_EQ(test::ReadFileBytes(path), "1 2 3\r\n");
}

// What a child process reports back of its writes, or the signal that ended it.
struct ChildOutcome {
  int signal = 0;
  std::string report;
};

// Runs `body` in a child with SIGPIPE and SIGXFSZ at their default actions, which end a process,
// so that only the platform can stop them from doing so.
ChildOutcome RunInChild(const std::function<std::string()>& body) {
  // Created before fork, so parent and child share it: the child writes its report and the parent
  // reads it.
  Pipe channel;
  ChildOutcome outcome;
  const pid_t child = fork();
  if (child == 0) {
    // Both default actions end the process, so a write that raised either signal would kill the
    // child, and the parent would see the signal in outcome.signal.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    // The child closes its read end, since only the parent reads.
    channel.read_end.Reset();
    // The child must never return into the test runner, nor run the parent's destructors.
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "exception";
    }
    (void)!write(channel.write_end.fd, report.data(), report.size());
    // _exit skips atexit handlers and static destructors, so the child runs none of the test
    // runner's cleanup.
    _exit(0);
  }
  // The parent must close its own write end, or the read loop below would never see end of file
  // after the child exits.
  channel.write_end.Reset();
  char buffer[256];
  for (ssize_t count; (count = read(channel.read_end.fd, buffer, sizeof buffer)) > 0;) {
    outcome.report.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  // Reaped only after the pipe reaches end of file, which happens once the child's write end is
  // gone.
  waitpid(child, &status, 0);
  // A child that exited normally leaves signal at 0.
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// "bytes/error" for each write of `sizes` bytes.
std::string WriteAll(Platform& platform, FileHandle output, const std::vector<std::size_t>& sizes) {
  // Each size must be at most 4096, the length of this buffer.
  const std::string data(4096, '5');
  std::string report;
  for (const std::size_t size : sizes) {
    const IoResult result = platform.Write(output, data.data(), size);
    // For example, a 60-byte write taken whole adds "60/0 ".
    report += std::to_string(result.bytes) + "/" + std::to_string(result.error) + " ";
  }
  return report;
}

TEST_F(PosixReadWrite, WriteFailuresComeBackAsCodesNeverAsSignals) {
  const std::string limited = dir_.Name("limited");
  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expected;
  };
  const Case cases[] = {
      {"a full device",
       [] {
         // Each body makes its own platform inside the child, so nothing of it outlives the child.
         const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
         const OpenResult output = platform->CreateForWriting("/dev/full", FileHandle{});
         if (output.error != 0) return "cannot open: " + output.reason;
         // One 10-byte write to /dev/full fails with ENOSPC, which the mapping test shows as code
         // 112.
         return WriteAll(*platform, output.handle, {10});
       },
       "0/112 "},
      {"a pipe whose reader has gone",
       [] {
         const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
         Pipe ends;
         // With the only read end closed, every write fails with EPIPE and would raise SIGPIPE.
         ends.read_end.Reset();
         // Two writes, to show that a second failure is reported the same way.
         return WriteAll(*platform, HandleOf(ends.write_end), {10, 10});
       },
       "0/232 0/232 "},
      {"a file that reaches the file-size limit",
       [&] {
         const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
         const rlimit limit{100, 100};
         // The 100-byte file-size limit applies in the child only; the parent keeps its own limit.
         setrlimit(RLIMIT_FSIZE, &limit);
         // Trace: the first 60 bytes fit (60/0). The second write is cut to the 40 bytes left
         // below the limit (40/0). The third finds no room and fails with EFBIG, code 223, where
         // SIGXFSZ would otherwise have ended the child.
         const OpenResult output = platform->CreateForWriting(limited, FileHandle{});
         if (output.error != 0) return "cannot open: " + output.reason;
         // The bytes below the limit are taken; the first write past it fails.
         return WriteAll(*platform, output.handle, {60, 60, 60});
       },
       "60/0 40/0 0/223 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildOutcome outcome = RunInChild(c.body);
    EXPECT_EQ(outcome.signal, 0) << "ended by " << strsignal(outcome.signal);
    EXPECT_EQ(outcome.report, c.expected);
  }
  // The child's file stays in the scratch directory, and its size confirms the limit capped it at
  // 100 bytes.
  EXPECT_EQ(fs::file_size(limited), 100u);
}

TEST_F(PosixReadWrite, CloseReportsSuccessAndTheErrorOfAHandleThatIsGone) {
  const FileHandle output = MustCreateForWriting(dir_.Name("out"), FileHandle{});
  EXPECT_EQ(CloseKept(output), 0);
  // Nothing can have taken the number since: this test opens nothing in between.
  EXPECT_EQ(platform_->Close(output), 6);
  EXPECT_EQ(platform_->Close(FileHandle{}), 6);
}

// Only the exact names of held descriptors are taken for them; any other name is a file's.
TEST(PosixDescriptorNames, NameHeldDescriptorsExactly) {
  const struct {
    const char* name;
    int dash;
    int fd;
  } cases[] = {
      {"-", 0, 0},
      {"-", 1, 1},
      {"/dev/stdin", 1, 0},
      {"/dev/stdout", 0, 1},
      {"/dev/stderr", 0, 2},
      {"/dev/fd/7", 0, 7},
      {"/proc/self/fd/12", 0, 12},
      {"/dev/fd/007", 0, 7},
      {"--", 0, -1},
      {"./-", 0, -1},
      {"/dev/stdin/", 0, -1},
      {"/dev/stdout2", 0, -1},
      {"/dev/fd/", 0, -1},
      {"/dev/fd/1x", 0, -1},
      {"/dev/fd/-1", 0, -1},
      {"/dev/fd/+1", 0, -1},
      {"/dev/fd/99999999999", 0, -1},
      {"/proc/1/fd/1", 0, -1},
      {"dev/stdout", 0, -1},
  };
  for (const auto& c : cases) {
    // dash is what "-" stands for, 0 or 1 as the caller chooses. Leading zeros are accepted. A
    // sign, trailing text, a trailing slash, a number beyond int, another process's fd directory
    // or a relative name all give -1.
    EXPECT_EQ(DescriptorNamed(c.name, c.dash), c.fd) << c.name;
  }
}

// A held descriptor is used as it is: its offset, and no second open that could empty it; one
// that is not open the needed way is refused.
TEST_F(PosixOpenForReading, HeldDescriptorsAreUsedAsTheyStand) {
  const std::string path = dir_.Name("held");
  test::WriteFileBytes(path, "skipped 1 2 3");
  const ScopedFd reading(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // "skipped " is eight bytes, so from offset 8 the file holds "1 2 3".
  ASSERT_EQ(lseek(reading.fd, 8, SEEK_SET), 8);
  // Named through /dev/fd, the input is read from the descriptor's current offset, not from the
  // start.
  const FileHandle input = MustOpenForReading("/dev/fd/" + std::to_string(reading.fd));
  char buffer[16];
  const IoResult read = platform_->Read(input, buffer, sizeof buffer);
  EXPECT_EQ(std::string_view(buffer, read.bytes), "1 2 3");
  // Taken for reading through its own open, the lock ends with the close; the descriptor stays.
  EXPECT_EQ(LockHeldOn(path), F_RDLCK);
  EXPECT_EQ(CloseKept(input), 0);
  // Closing the platform's handle releases the shared lock, even though reading stays open.
  EXPECT_EQ(LockHeldOn(path), F_UNLCK);
  // The held descriptor is still open, and its close-on-exec flag is unchanged.
  EXPECT_EQ(fcntl(reading.fd, F_GETFD), FD_CLOEXEC);

  const OpenResult as_output =
      platform_->CreateForWriting("/dev/fd/" + std::to_string(reading.fd), FileHandle{});
  EXPECT_NE(as_output.error, 0);
  EXPECT_EQ(test::ReadFileBytes(path), "skipped 1 2 3");
  // Descriptor 999 is expected not to be open here, so the refusal carries the code for EBADF.
  const OpenResult closed = platform_->OpenForReading("/dev/fd/999");
  EXPECT_EQ(closed.error, SystemErrorCode(EBADF)) << closed.reason;
}

TEST(PosixSystemErrorCode, MapsEachListedErrnoToTheCodeOfTheSameCondition) {
  struct Case {
    int errnum;
    const char* name;
    int code;
  };
  const Case cases[] = {
      {ENOSPC, "ENOSPC", 112},  {EFBIG, "EFBIG", 223},
      {EDQUOT, "EDQUOT", 1295}, {EPIPE, "EPIPE", 232},
      {EIO, "EIO", 1117},       {EACCES, "EACCES", 5},
      {EPERM, "EPERM", 5},      {ENOENT, "ENOENT", 2},
      {ENOTDIR, "ENOTDIR", 3},  {EMFILE, "EMFILE", 4},
      {ENFILE, "ENFILE", 4},    {EBADF, "EBADF", 6},
      {ENOMEM, "ENOMEM", 8},    {EROFS, "EROFS", 19},
      {EINVAL, "EINVAL", 87},   {ENAMETOOLONG, "ENAMETOOLONG", 206},
  };
  for (const Case& c : cases) {
    // Two pairs share a code: EACCES and EPERM both give 5, and EMFILE and ENFILE both give 4.
    EXPECT_EQ(SystemErrorCode(c.errnum), c.code) << c.name;
  }
}

TEST(PosixSystemErrorCode, AnUnlistedErrnoIsNeverMisdescribed) {
  const std::set<int> listed = {ENOSPC, EFBIG,  EDQUOT,  EPIPE,       EIO,    EACCES,
                                EPERM,  ENOENT, ENOTDIR, EMFILE,      ENFILE, EBADF,
                                ENOMEM, EROFS,  EINVAL,  ENAMETOOLONG};
  std::set<int> listed_codes;
  // The codes of the listed errnos, so that an unlisted errno cannot pose as one of those
  // conditions.
  for (const int errnum : listed) listed_codes.insert(SystemErrorCode(errnum));
  // The codes that the failure report has words of its own for.
  const std::set<int> described = {2, 3, 4, 5, 100, 101, 106};
  std::set<int> seen;
  // Every other errno from 1 to 200 must get a nonzero code of its own, outside both the listed
  // codes and the described set.
  for (int errnum = 1; errnum <= 200; ++errnum) {
    if (listed.count(errnum) != 0) continue;
    SCOPED_TRACE("errno " + std::to_string(errnum));
    const int code = SystemErrorCode(errnum);
    EXPECT_NE(code, 0) << "a failure must not read as success";
    EXPECT_EQ(described.count(code), 0u) << code;
    EXPECT_EQ(listed_codes.count(code), 0u) << code << " names another condition";
    EXPECT_TRUE(seen.insert(code).second) << code << " is shared with another errno";
    ReportText message;
    AppendIoErrorText(message, code);
    // With no words of its own for the code, the text is just the number, so it cannot describe
    // another condition.
    EXPECT_EQ(message.view(), "I/O error " + std::to_string(code));
  }
}

TEST(PosixProgramName, IsTheFileNameOfTheRunningProgramWhateverArgv0Says) {
  // The runtime's own copy of this program's argv[0]; it is not what the platform was given.
  const std::string expected = fs::path(program_invocation_name).filename().string();
  ASSERT_FALSE(expected.empty());
  // A null pointer, an empty string, a bare name, an absolute path and a path ending in a slash
  // must all give the same name.
  for (const char* argv0 : {static_cast<const char*>(nullptr), "", "hashbin6",
                            "/usr/local/bin/some-other-name", "relative/dir/"}) {
    SCOPED_TRACE(argv0 == nullptr ? "null" : argv0);
    const std::unique_ptr<Platform> platform = MakeSystemPlatform(argv0);
    EXPECT_EQ(platform->ProgramName(), expected);
    EXPECT_EQ(platform->ProgramName().find('/'), std::string_view::npos);
  }
}

TEST(PosixStartThread, TheThreadTakesNoSignalMeantForTheRunAndTheCallersMaskStays) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
  sigset_t before;
  sigset_t in_thread;
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  // The mask is read inside the thread, and join waits for that before the checks.
  platform->StartThread([&in_thread] { pthread_sigmask(SIG_SETMASK, nullptr, &in_thread); }).join();
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  // Every signal in this list, each of which comes from outside the thread, is blocked in the new
  // thread, so the kernel delivers them to a thread that leaves them unblocked.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM}) {
    EXPECT_EQ(sigismember(&in_thread, sig), 1) << strsignal(sig);
  }
  // Faults of the thread's own making must still reach it.
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    EXPECT_EQ(sigismember(&in_thread, sig), 0) << strsignal(sig);
  }
  // Signal by signal, the caller's mask after StartThread equals the mask before it.
  for (int sig = 1; sig < NSIG; ++sig) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
  }
}

TEST(PosixAllocate, GivesMemoryThatHoldsWhatIsWrittenToIt) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
  // Blocks of 1, 4096, 65553 and 4194304 bytes.
  const std::size_t sizes[] = {1, 4096, 65'536 + 17, 4u << 20};
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<std::string> patterns;
  for (const std::size_t size : sizes) {
    // A different pattern in each block, so that blocks that overlap would show.
    patterns.push_back(MixedBytes(size + patterns.size()).substr(patterns.size()));
    // Allocate returns an owning unique_ptr<char[]>, so every block is freed when blocks goes out
    // of scope.
    blocks.push_back(platform->Allocate(size));
    ASSERT_NE(blocks.back(), nullptr) << size;
    std::memcpy(blocks.back().get(), patterns.back().data(), size);
  }
  // Checked only after all blocks are written, so a later block overwriting an earlier one would
  // show as a mismatch.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(std::string_view(blocks[i].get(), sizes[i]), patterns[i]) << sizes[i];
  }
}

TEST(PosixAllocate, GivesNullForMemoryThatCannotBeHad) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the process on an impossible size";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer ends the process on an impossible size";
#endif
#endif
  // Both requests are temporaries, so a granted block is freed at the end of its own statement.
  const std::unique_ptr<Platform> platform = MakeSystemPlatform("hashbin6");
  // More than any address space holds: no setting of the machine can grant it.
  EXPECT_EQ(platform->Allocate(std::numeric_limits<std::size_t>::max() / 2), nullptr);
  // And a failure leaves nothing broken: the next ordinary request is granted.
  EXPECT_NE(platform->Allocate(1 << 16), nullptr);
}

}  // namespace
}  // namespace hashbin
