// The platform on Linux and other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/descriptor_names.h"
#include "platform/errno_codes.h"
#include "platform/error_codes.h"
#include "platform/platform.h"

namespace hashbin {
namespace {

int Fd(FileHandle file) { return static_cast<int>(file.value); }

OpenResult Refused(int errnum) {
  OpenResult result;
  result.error = SystemErrorCode(errnum);
  result.reason = std::strerror(errnum);
  return result;
}

OpenResult Refused(int code, const char* reason) {
  OpenResult result;
  result.error = code;
  result.reason = reason;
  return result;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Takes an open-file-description lock on the whole file: such locks belong to this open file,
// not to the process, and conflict with every other open of the file. Returns false only when
// another holder stands in the way; a file system without locks is used without them.
bool TakeLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EACCES;
  }
  return true;
}

// Waits until `fd` is ready, for files that someone made non-blocking.
void WaitFor(int fd, short events) {
  struct pollfd entry {
    fd, events, 0
  };
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

// Writes all of `text` to `fd`; returns 0 or the errno of the write that failed.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(fd, POLLOUT);
    } else if (count == 0 || errno != EINTR) {
      return count == 0 ? EIO : errno;
    }
  }
  return 0;
}

// The signals that ask a run to stop at its next safe point.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal that came, 0 before any. Only the handler and the platform's
// constructor write it.
volatile std::sig_atomic_t stop_signal = 0;

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

void SetDefaultAction(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

extern "C" void OnStopSignal(int signal_number) {
  if (stop_signal == 0) {
    stop_signal = signal_number;
    return;
  }
  // A second request while the first is being honoured (a write-out stuck on a pipe nobody
  // reads) ends the run at once. The signal is blocked in here: it lands when the handler returns.
  SetDefaultAction(signal_number);
  raise(signal_number);
}

// Waits until `fd` is ready for reading, or until a stop is requested; false for a stop. The stop
// signals get in only during the wait, so one that comes just before it still ends it.
bool AwaitReadable(int fd) {
  const sigset_t stops = StopSignalSet();
  sigset_t outside;
  pthread_sigmask(SIG_BLOCK, &stops, &outside);
  struct pollfd entry {
    fd, POLLIN, 0
  };
  while (stop_signal == 0 && ppoll(&entry, 1, nullptr, &outside) < 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &outside, nullptr);
  return stop_signal == 0;
}

// Opens `path`, waiting through interruptions (opening a FIFO waits for its other end) unless a
// stop was requested.
int OpenFile(const std::string& path, int flags) {
  for (;;) {
    const int fd = open(path.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR || stop_signal != 0) return fd;
  }
}

constexpr std::array<const char*, 3> kClosedStreamReasons = {
    "standard input is closed", "standard output is closed", "standard error is closed"};

// Descriptors 0, 1 and 2 are kept open, on /dev/null where they were closed: a file the run opens
// must never take the number of a standard stream, or a report meant for standard error could
// land in the output. Returns which of them were closed (bit 0 for standard input), so that a
// closed one named as a file is still refused rather than read as empty or written into nothing.
unsigned OpenStandardStreams() {
  unsigned closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return closed;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(const char* argv0) : closed_streams_(OpenStandardStreams()) {
    // A reader that went away ends the run as it ends every other program of a pipeline: quietly,
    // by SIGPIPE, unless whoever started the run ignores the signal; then the write fails and the
    // failure is reported. SIGPIPE is left as the run found it.
    // A file-size limit is a write failure to report, not a signal that ends the run without a
    // word.
    std::signal(SIGXFSZ, SIG_IGN);
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = StopSignalSet();
    action.sa_flags = 0;  // no restart: a blocked read or write is interrupted
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
      struct sigaction& previous = previous_actions_[i];
      sigaction(kStopSignals[i], nullptr, &previous);
      // A signal that the caller ignores (nohup, a background job) stays ignored.
      if (previous.sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
      std::string_view exe(path, static_cast<std::size_t>(length));
      // The link of a program file deleted while it runs names it with this mark.
      constexpr std::string_view kDeleted = " (deleted)";
      if (exe.ends_with(kDeleted)) exe.remove_suffix(kDeleted.size());
      program_name_ = BaseName(exe);
    } else if (argv0 != nullptr && *argv0 != '\0') {
      program_name_ = BaseName(argv0);
    } else {
      program_name_ = "hashbin";
    }
  }

  ~PosixPlatform() override {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], &previous_actions_[i], nullptr);
    }
  }
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  OpenResult OpenForReading(std::string_view name) override {
    const int held = DescriptorNamed(name, STDIN_FILENO);
    if (held >= 0) return OpenHeld(held, F_RDLCK, nullptr);
    const int fd = OpenFile(std::string(name), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Refused(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return CloseAndRefuse(fd, Refused(errno));
    if (S_ISDIR(info.st_mode)) return CloseAndRefuse(fd, Refused(EISDIR));
    if (S_ISREG(info.st_mode) && !TakeLock(fd, F_RDLCK)) {
      return CloseAndRefuse(fd, Refused(kLockViolation, "another run is writing it"));
    }
    return Opened(fd);
  }

  OpenResult CreateForWriting(std::string_view name, FileHandle input) override {
    const int held = DescriptorNamed(name, STDOUT_FILENO);
    if (held >= 0) return OpenHeld(held, F_WRLCK, &input);
    // Not truncated yet: the file may turn out to be the input, or in use.
    const int fd = OpenFile(std::string(name), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Refused(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return CloseAndRefuse(fd, Refused(errno));
    if (IsInput(info, input)) {
      return CloseAndRefuse(fd, Refused(kSharingViolation, "it is the input file"));
    }
    if (!S_ISREG(info.st_mode)) return Opened(fd);  // terminals, pipes and devices are not emptied
    if (!TakeLock(fd, F_WRLCK)) {
      return CloseAndRefuse(fd, Refused(kLockViolation, "another run is using it"));
    }
    // A file that is empty already is left as it is: emptying it anyway makes ext4 write the
    // whole new output back at the close, which the run would then wait for.
    if (fstat(fd, &info) != 0) return CloseAndRefuse(fd, Refused(errno));
    if (info.st_size != 0 && ftruncate(fd, 0) != 0) return CloseAndRefuse(fd, Refused(errno));
    return Opened(fd);
  }

  FileKind KindOf(FileHandle file) override {
    struct stat info {};
    if (fstat(Fd(file), &info) != 0) return FileKind::kUnknown;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return FileKind::kDisk;
    if (S_ISCHR(info.st_mode)) return FileKind::kCharDevice;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
    return FileKind::kUnknown;
  }

  bool IsTerminal(FileHandle file) override { return isatty(Fd(file)) == 1; }

  IoResult Read(FileHandle file, char* buffer, std::size_t size) override {
    for (;;) {
      // The wait comes first, where a stop can end it; a file that is ready does not wait.
      if (!AwaitReadable(Fd(file))) return {0, kReadCancelled};
      const ssize_t count = read(Fd(file), buffer, size);
      if (count >= 0) return {static_cast<std::size_t>(count), 0};
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return {0, SystemErrorCode(errno)};
    }
  }

  bool ReadWouldWait(FileHandle file) override {
    struct pollfd entry {
      Fd(file), POLLIN, 0
    };
    int ready;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
  }

  IoResult Write(FileHandle file, const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t count = write(Fd(file), data, size);
      if (count > 0) return {static_cast<std::size_t>(count), 0};
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        WaitFor(Fd(file), POLLOUT);
        continue;
      }
      return {0, count < 0 ? SystemErrorCode(errno) : 0};
    }
  }

  std::optional<std::uint64_t> OwnedFrom(FileHandle file) override {
    struct stat info {};
    if (fstat(Fd(file), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Every write of an appending descriptor goes to the end, wherever its position is.
    const int flags = fcntl(Fd(file), F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0) return size;
    const off_t position = lseek(Fd(file), 0, SEEK_CUR);
    if (position < 0 || static_cast<std::uint64_t>(position) != size) return std::nullopt;
    return static_cast<std::uint64_t>(position);
  }

  int Truncate(FileHandle file, std::uint64_t size) override {
    const auto length = static_cast<off_t>(size);
    int result;
    while ((result = ftruncate(Fd(file), length)) != 0 && errno == EINTR) {
    }
    if (result != 0 || lseek(Fd(file), length, SEEK_SET) < 0) return SystemErrorCode(errno);
    return 0;
  }

  int Close(FileHandle file) override {
    const auto held = std::find_if(held_.begin(), held_.end(),
                                   [&](const Held& entry) { return entry.fd == Fd(file); });
    if (held != held_.end()) {
      // The descriptor belongs to whoever started the run and stays open; only the lock goes.
      if (held->lock_holder >= 0) close(held->lock_holder);
      held_.erase(held);
      return 0;
    }
    // After EINTR the descriptor is gone on Linux; closing again could hit another file.
    if (close(Fd(file)) != 0 && errno != EINTR) return SystemErrorCode(errno);
    return 0;
  }

  std::string_view ProgramName() override { return program_name_; }

  void WriteStandardError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }

  StreamWrite WriteStandardOutput(std::string_view text) override {
    if (WasClosed(STDOUT_FILENO)) return {SystemErrorCode(EBADF), "it is closed"};
    const int errnum = WriteAll(STDOUT_FILENO, text);
    if (errnum == 0) return {};
    return {SystemErrorCode(errnum), std::strerror(errnum)};
  }

  Conventions SystemConventions() override { return Conventions::kPosix; }

  std::unique_ptr<char[]> Allocate(std::size_t size) override {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
  }

  int StopRequested() override { return stop_signal; }

  int EndByStop(int stop) override {
    SetDefaultAction(stop);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, stop);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(stop);
    return 128 + stop;  // only if the signal's default is to go on
  }

  std::thread StartThread(std::function<void()> body) override {
    // A new thread starts with its creator's signal mask: block every signal that is not of the
    // thread's own making around the start, so that none is ever delivered to it. Its own are the
    // faults, and SIGPIPE from a write of its own to a pipe without a reader, which must end the
    // run as it would on the run's thread.
    sigset_t all;
    sigfillset(&all);
    for (const int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGPIPE}) {
      sigdelset(&all, own);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &all, &before);
    struct Restore {
      const sigset_t& mask;
      ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread(std::move(body));
  }

 private:
  // A descriptor the process held before the run, used as it is: its offset, its append mode,
  // never emptied nor closed. Its lock is taken through a second open of the same file, which
  // belongs to this process alone, so that the lock ends with the run whatever ends it.
  struct Held {
    int fd;
    int lock_holder;  // -1 when there is no lock
  };

  bool WasClosed(int fd) const {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && (closed_streams_ >> fd & 1u) != 0;
  }

  OpenResult OpenHeld(int fd, short lock_type, const FileHandle* input) {
    if (WasClosed(fd)) {
      return Refused(SystemErrorCode(EBADF), kClosedStreamReasons[static_cast<std::size_t>(fd)]);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return Refused(errno);
    const int mode = flags & O_ACCMODE;
    const bool reading = lock_type == F_RDLCK;
    if (mode != O_RDWR && mode != (reading ? O_RDONLY : O_WRONLY)) {
      return Refused(SystemErrorCode(EBADF), reading ? "the descriptor is not open for reading"
                                                     : "the descriptor is not open for writing");
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) return Refused(errno);
    if (S_ISDIR(info.st_mode)) return Refused(EISDIR);
    if (input != nullptr && IsInput(info, *input)) {
      return Refused(kSharingViolation, "it is the input file");
    }
    int holder = -1;
    if (S_ISREG(info.st_mode)) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      // Without a second open (no /proc) the run goes on without a lock, as on a file system
      // without locks.
      holder = open(self.c_str(), (reading ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY);
      if (holder >= 0 && !TakeLock(holder, lock_type)) {
        close(holder);
        return Refused(kLockViolation,
                       reading ? "another run is writing it" : "another run is using it");
      }
    }
    held_.push_back({fd, holder});
    return Opened(fd);
  }

  // The output is the input itself: a regular file, or a FIFO that would feed the run its own
  // lines. Devices such as a terminal may be both.
  static bool IsInput(const struct stat& output, FileHandle input) {
    if (!S_ISREG(output.st_mode) && !S_ISFIFO(output.st_mode)) return false;
    struct stat input_info {};
    return fstat(Fd(input), &input_info) == 0 && SameFile(input_info, output);
  }

  static OpenResult Opened(int fd) {
    OpenResult result;
    result.handle.value = fd;
    return result;
  }

  static OpenResult CloseAndRefuse(int fd, OpenResult refusal) {
    close(fd);
    return refusal;
  }

  const unsigned closed_streams_;  // bit 0 for standard input, as OpenStandardStreams found them
  std::string program_name_;
  std::vector<Held> held_;
  std::array<struct sigaction, kStopSignals.size()> previous_actions_{};
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform(const char* argv0) {
  return std::make_unique<PosixPlatform>(argv0);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace hashbin
