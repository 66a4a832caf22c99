// Starting a program as a shell does, feeding its stdin, collecting its stdout and stderr, and
// reading how it ended. POSIX only: the Windows programs run under a runner such as Wine.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hashbin::test {

struct RunOptions {
  std::string runner;                      // a program that starts this one (Wine), or empty
  std::string cwd;                         // the child's working directory
  std::optional<std::string> stdin_bytes;  // fed through a pipe, then closed; else /dev/null
  bool stdin_pipe = false;                 // a pipe the test writes to and closes itself
  int stdin_fd = -1;                       // the child's stdin, when neither of those
  int stdout_fd = -1;                      // the child's stdout instead of a captured pipe
  std::string stderr_path;                 // the child's stderr goes to this file
  std::optional<rlim_t> file_size_limit;   // RLIMIT_FSIZE in the child
  std::string argv0;                       // argv[0], when not the program's path (no runner)
  std::vector<int> closed_fds;             // standard streams closed when the program starts
  std::vector<int> ignored_signals;        // ignored when the program starts, as nohup does
};

struct Outcome {
  bool exited = false;
  int status = -1;  // the exit status when exited
  int signal = 0;   // the signal that ended it otherwise
  std::string out;
  std::string err;
};

std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

// Reads from `fd` until `wanted` bytes have come, the end, or `wait_ms` without a byte; returns
// what came.
std::string ReadFrom(int fd, std::size_t wanted, int wait_ms);

// A running program; killed and reaped if the test leaves before Finish.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const RunOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The write end of the child's stdin, with RunOptions::stdin_pipe.
  int stdin_fd() const { return stdin_; }
  void CloseStdin() { CloseFd(stdin_); }

  // The read end of the child's captured stdout.
  int stdout_fd() const { return stdout_; }

  pid_t pid() const { return pid_; }

  // Feeds the rest of stdin, collects stdout and stderr to their ends and waits for the exit.
  Outcome Finish();

 private:
  // Only against a hang: a run that works makes progress long before this.
  static constexpr int kStallGuardMs = 120'000;

  static void CloseFd(int& fd);

  std::optional<std::string> stdin_bytes_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
};

}  // namespace hashbin::test
