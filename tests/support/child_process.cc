// The process runner: everything the child needs is made before the fork; after it only plain
// system calls.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hashbin::test {

// Prints "exit N" when the child exited and "signal N" otherwise, then at most the first 200 bytes
// of stdout and 400 of stderr, so that a failed expectation stays readable even when the program
// wrote a lot.
std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  os << (outcome.exited ? "exit " + std::to_string(outcome.status)
                        : "signal " + std::to_string(outcome.signal))
     << ", stdout " << ::testing::PrintToString(outcome.out.substr(0, 200)) << ", stderr "
     << ::testing::PrintToString(outcome.err.substr(0, 400));
  return os;
}

// Each pass polls for up to `wait_ms` and then reads, so the wait applies to each gap between
// bytes, not to the whole call. It stops early on a silent wait, a poll error, end of file or a
// read error. For example, with `wanted` 10, if 6 bytes arrive and then nothing for `wait_ms`, the
// call returns those 6.
std::string ReadFrom(int fd, std::size_t wanted, int wait_ms) {
  std::string got;
  while (got.size() < wanted) {
    struct pollfd entry {
      fd, POLLIN, 0
    };
    const int ready = poll(&entry, 1, wait_ms);
    // A signal that interrupts the poll restarts it with the full wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    // The read asks for no more than is still wanted, so bytes beyond `wanted` stay in the pipe
    // for a later read.
    const ssize_t count = read(fd, buffer, std::min(sizeof buffer, wanted - got.size()));
    if (count <= 0) break;
    got.append(buffer, static_cast<std::size_t>(count));
  }
  return got;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const RunOptions& options)
    : stdin_bytes_(options.stdin_bytes) {
  // The test writes to pipes whose reader may be gone; the child gets the default back.
  signal(SIGPIPE, SIG_IGN);
  // `stdin_bytes` also needs a pipe, because Finish feeds those bytes through it.
  const bool stdin_is_pipe = options.stdin_bytes.has_value() || options.stdin_pipe;
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the executed program. The copies that dup2 places on 0, 1
  // and 2 do not carry the flag, so only those copies survive exec. A failed pipe2 leaves both
  // ends at -1.
  if (stdin_is_pipe && pipe2(in_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  if (options.stdout_fd < 0 && pipe2(out_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  if (options.stderr_path.empty() && pipe2(err_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";

  // The argument list is built before the fork. With a runner it becomes runner, program, args,
  // and argv0 is not used. For example, runner "wine", program "x.exe" and args {"-a"} exec "wine"
  // with {"wine", "x.exe", "-a"}.
  std::vector<std::string> argv_text;
  const std::string& runner = options.runner;
  if (!runner.empty()) argv_text.push_back(runner);
  argv_text.push_back(options.argv0.empty() || !runner.empty() ? program : options.argv0);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into `argv_text`, which is not resized after this point and lives until
  // execv, so they stay valid.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const char* stderr_path = options.stderr_path.empty() ? nullptr : options.stderr_path.c_str();

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  // In the child, dispositions set to SIG_IGN and the signal mask both survive exec. SIGPIPE is
  // ignored in this process above, and SIGXFSZ may be too, so both go back to default here, and
  // the mask is emptied. A program that writes to a closed pipe or past the size limit then dies
  // by signal, as it would under a shell.
  if (pid_ == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaults, nullptr);
    sigaction(SIGXFSZ, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // stdin comes from the first that applies: the pipe, the given fd, or /dev/null.
    const int in = stdin_is_pipe           ? in_pipe[0]
                   : options.stdin_fd >= 0 ? options.stdin_fd
                                           : open("/dev/null", O_RDONLY);
    const int out = options.stdout_fd >= 0 ? options.stdout_fd : out_pipe[1];
    const int err = stderr_path != nullptr ? open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                           : err_pipe[1];
    // 126 reports a setup failure and 127 a failed exec, so a test can tell these apart from the
    // program's own exit status.
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    // Closing these after dup2 means the program starts with those standard streams really closed.
    for (const int fd : options.closed_fds) close(fd);
    // This runs after the defaults were restored, so these stay ignored across exec.
    for (const int ignored : options.ignored_signals) signal(ignored, SIG_IGN);
    if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
    if (options.file_size_limit) {
      // The soft and the hard limit are both set to the same value.
      const struct rlimit limit { *options.file_size_limit, *options.file_size_limit };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(runner.empty() ? program.c_str() : runner.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop the child's pipe ends. Otherwise its own write ends would keep stdout and
  // stderr from ever reaching end of file, and a read end kept on stdin would hide a child that
  // stopped reading.
  CloseFd(in_pipe[0]);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  stdin_ = in_pipe[1];
  stdout_ = out_pipe[0];
  stderr_ = err_pipe[0];
  // With a non-blocking stdin, Finish writes only what the pipe takes and returns to poll. A
  // blocking write could wait forever on a child that is itself blocked writing a full stdout
  // pipe.
  if (stdin_ >= 0) fcntl(stdin_, F_SETFL, O_NONBLOCK);
}

// A child left running, because the test ended without calling Finish, is killed and reaped here
// so that no process or zombie outlives the test.
Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseFd(stdin_);
  CloseFd(stdout_);
  CloseFd(stderr_);
}

// After a failed fork this returns the default Outcome. Otherwise it polls the open pipes, feeding
// stdin and draining stdout and stderr, until each one is closed. Only then does it wait for the
// exit status.
Outcome Child::Finish() {
  Outcome outcome;
  if (pid_ <= 0) return outcome;
  // Without bytes to feed, stdin is closed at once, which gives the child end of file. It also
  // means `*stdin_bytes_` below is only read while stdin is open and bytes exist.
  if (!stdin_bytes_) CloseStdin();
  std::size_t fed = 0;
  while (stdin_ >= 0 || stdout_ >= 0 || stderr_ >= 0) {
    std::vector<struct pollfd> entries;
    if (stdin_ >= 0) entries.push_back({stdin_, POLLOUT, 0});
    if (stdout_ >= 0) entries.push_back({stdout_, POLLIN, 0});
    if (stderr_ >= 0) entries.push_back({stderr_, POLLIN, 0});
    // If the whole wait passes with nothing ready, the child is killed and the loop is left with
    // pipes still open. waitpid then reaps the child, which reports SIGKILL, and the destructor
    // closes the pipes.
    const int ready = poll(entries.data(), entries.size(), kStallGuardMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ADD_FAILURE() << "the program made no progress for " << kStallGuardMs / 1000 << " s";
      kill(pid_, SIGKILL);
      break;
    }
    for (const struct pollfd& entry : entries) {
      // revents also carries POLLHUP and POLLERR, which show up here as a read of 0 or a failed
      // write, and those close the pipe.
      if (entry.revents == 0) continue;
      if (entry.fd == stdin_) {
        const std::string& bytes = *stdin_bytes_;
        // For example, with 100000 bytes and a pipe that takes 65536, `fed` becomes 65536 and the
        // rest goes in on a later POLLOUT.
        const ssize_t count =
            fed < bytes.size() ? write(stdin_, bytes.data() + fed, bytes.size() - fed) : 0;
        if (count > 0) fed += static_cast<std::size_t>(count);
        // EAGAIN and EINTR keep stdin open for another try, while any other error, such as EPIPE
        // from a child that quit reading, closes it.
        if (fed == bytes.size() || (count < 0 && errno != EAGAIN && errno != EINTR)) {
          CloseStdin();
        }
      } else {
        std::string& sink = entry.fd == stdout_ ? outcome.out : outcome.err;
        char buffer[65536];
        const ssize_t count = read(entry.fd, buffer, sizeof buffer);
        if (count > 0) {
          sink.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
          CloseFd(entry.fd == stdout_ ? stdout_ : stderr_);
        }
      }
    }
  }
  int status = 0;
  // waitpid is retried only when interrupted by a signal.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // After death by signal, `status` keeps its -1 and `signal` holds the signal number.
  outcome.exited = WIFEXITED(status);
  if (outcome.exited) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Resetting to -1 makes a second close harmless, and the loop in Finish relies on -1 to know that
// a pipe is done.
void Child::CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace hashbin::test
