// End-to-end tests: the built programs run as a user runs them, on scratch files, bytes compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "record/record_widths.h"

namespace {

namespace fs = std::filesystem;
using hashbin::kRecordWidths;

// The programs' record widths, from the build's one list.
constexpr std::array<int, kRecordWidths.size()> kWidths = [] {
  // The build's list holds size_t values. A constant-evaluated lambda turns them into an int
  // array, so loops can hand a width to helpers that take int and build names like "hashbin6".
  std::array<int, kRecordWidths.size()> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = static_cast<int>(kRecordWidths[i]);
  return widths;
}();
using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// A reference for the expected lines, written from the documented algorithms and kept apart from
// the tool's own code: a bit-at-a-time checksum and a 64-bit product for the scaling.

using Record = std::vector<std::uint8_t>;

std::uint32_t RefKey(const Record& bytes) {
  // The register starts with every bit set. Each byte is XORed into its low end, then eight steps
  // shift it right, XORing in 0xEDB88320 whenever the bit shifted out was 1. 0u - (reg & 1u) is
  // all ones or zero and serves as that mask. The register is not inverted at the end.
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    reg ^= byte;
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
  }
  // The record's length is added after its bytes, modulo 2^32.
  reg += static_cast<std::uint32_t>(bytes.size());
  // A key is never 0: a register that ends at 0 becomes 1, so keys run from 1 to 2^32-1.
  return reg == 0 ? 1 : reg;
}

std::uint16_t RefBucket(std::uint32_t key, std::uint16_t n) {
  // The sum, then one multiply-add and three xorshift steps, all modulo 2^32. The sum wraps, so
  // RefBucket(0xFFFFFFFF, 65535) starts from x = 65534.
  std::uint32_t x = key + n;
  x = x * 134775813u + 1u;
  x ^= x << 17;
  x ^= x >> 13;
  x ^= x << 5;
  // The top 32 bits of the 64-bit product x * n lie in 0..n-1 for every 32-bit x, so buckets run
  // from 1 to n. For n = 49, x = 0x80000000 gives 24 + 1 = 25, and x = 0xFFFFFFFF gives 48 + 1 =
  // 49.
  return static_cast<std::uint16_t>(((static_cast<std::uint64_t>(x) * n) >> 32) + 1);
}

// Values the game never uses still take two characters: their digits below 100, "??" above.
std::string RefText(const Record& bytes) {
  std::string text;
  for (std::uint8_t value : bytes) {
    if (!text.empty()) text += ' ';
    if (value < 100) {
      // Only values below 100 reach here, so value / 10 is a single digit.
      text += static_cast<char>('0' + value / 10);
      text += static_cast<char>('0' + value % 10);
    } else {
      text += "??";
    }
  }
  return text;
}

std::string RefLine(const Record& record, std::uint16_t n) {
  // Example: Iota(1, 6) at N = 49 gives "01 02 03 04 05 06 / 33\r\n", the same text as
  // kLine123456.
  return RefText(record) + " / " + std::to_string(RefBucket(RefKey(record), n)) + "\r\n";
}

std::string RefLines(const std::vector<Record>& records, std::uint16_t n) {
  // The records' lines in order. No records give an empty string, the expected content of an
  // output that got no line.
  std::string lines;
  for (const Record& record : records) lines += RefLine(record, n);
  return lines;
}

// A record from the values as read; each is stored as its low 8 bits.
Record Rec(std::initializer_list<long long> values) {
  Record record;
  // Example: Rec({300, -1, 256}) holds {44, 255, 0}.
  for (long long value : values) record.push_back(static_cast<std::uint8_t>(value));
  return record;
}

Record Iota(int first, int count) {
  Record record;
  // Iota(1, 6) holds 1 to 6. Values past 255 wrap, just as Rec's do.
  for (int i = 0; i < count; ++i) record.push_back(static_cast<std::uint8_t>(first + i));
  return record;
}

Record Zeros(int count) { return Record(static_cast<std::size_t>(count), 0); }

// The records a user feeds the tool: sorted distinct draws of `width` from 1..`top`.
std::vector<Record> Draws(std::size_t count, int width, int top, std::uint32_t seed) {
  // A fixed seed makes each call reproducible, so the expected lines can be rebuilt from the same
  // arguments.
  std::mt19937 rng(seed);
  std::vector<Record> records;
  records.reserve(count);
  std::vector<std::uint8_t> pool;
  for (std::size_t r = 0; r < count; ++r) {
    // The pool is refilled with 1..top for every record, so each draw is independent of the swaps
    // made for the one before. width must not exceed top.
    pool.clear();
    for (int v = 1; v <= top; ++v) pool.push_back(static_cast<std::uint8_t>(v));
    for (int i = 0; i < width; ++i) {
      // A partial shuffle: position i swaps with a uniformly chosen position from i to top-1, so
      // the first width entries are a uniform sample without repeats.
      std::uniform_int_distribution<int> pick(i, top - 1);
      std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(pick(rng))]);
    }
    Record record(pool.begin(), pool.begin() + width);
    // Sorted ascending, as draws are written.
    std::sort(record.begin(), record.end());
    records.push_back(std::move(record));
  }
  return records;
}

// The plain input form: numbers between single blanks, CR LF after each record.
std::string PlainInput(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i != 0) text += ' ';
      // std::to_string on a uint8_t promotes it to int, giving digits rather than a character.
      // Example: {{1, 2, 3}} gives "1 2 3\r\n", and no records give an empty string.
      text += std::to_string(record[i]);
    }
    text += "\r\n";
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Known answers that do not depend on the reference above.

constexpr std::uint16_t kN = 49;  // the bucket count used wherever the value does not matter
// These lines are written out rather than computed, so the tests that use them do not depend on
// the reference. E2eKnownLines checks both the lines and the reference.
const std::string kLine123456 = "01 02 03 04 05 06 / 33\r\n";  // hashbin6, N = 49
const std::string kZeroLine6 = "00 00 00 00 00 00 / 42\r\n";   // hashbin6, N = 49

// The check points of a run, as the failure report shows them.
enum Site : int {
  kReadRecord = 1,
  kWriteLine = 2,
  kEndTest = 3,
  kCloseInput = 4,
  kCloseOutput = 5
};

// Example: Report("hashbin6", kReadRecord, "Invalid numeric input") gives "Exception EInOutError
// in module hashbin6 at 00000001.\r\nInvalid numeric input.\r\n\r\n".
std::string Report(std::string_view module, int site, std::string_view message) {
  // Room for eight digits and the terminating NUL. The site values 1 to 5 are never cut by
  // snprintf.
  char location[9];
  std::snprintf(location, sizeof location, "%08X", static_cast<unsigned>(site));
  return "Exception EInOutError in module "s + std::string(module) + " at " + location + ".\r\n" +
         std::string(message) + ".\r\n\r\n";
}

// ---------------------------------------------------------------------------------------------
// Files and scratch directories.

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so a missing output and an empty one
  // compare alike.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps CR LF and NUL bytes exactly as given, and trunc replaces any earlier
  // content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A fresh directory under the system's temporary directory, removed with all its content when the
// object goes out of scope. It cannot be copied, so exactly one owner removes it.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X's in place with a unique suffix and creates the directory. If it
    // fails, the test is marked failed and root_ keeps the pattern.
    std::string pattern = (fs::temp_directory_path() / "hashbin-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    root_ = pattern;
  }
  ~Scratch() {
    // Errors are ignored, since a destructor has no way to report them.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(std::string_view name) const { return root_ / name; }
  void Write(std::string_view name, std::string_view bytes) const {
    WriteFile(root_ / name, bytes);
  }
  std::string Read(std::string_view name) const { return ReadFile(root_ / name); }
  // symlink_status does not follow links, so a dangling symbolic link counts as present.
  bool Has(std::string_view name) const { return fs::exists(fs::symlink_status(root_ / name)); }

  // Everything below the root, so that a refusal can be shown to have changed nothing.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    // The iterator does not descend through symbolic links to directories. Names are relative to
    // the root and the map keeps them sorted, so two snapshots are equal exactly when the same
    // entries have the same contents.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = fs::relative(entry.path(), root_).string();
      // Checked before is_directory, which would follow a link. A link is recorded by its target
      // text, so a run that wrote through a link changes its target's entry, not the link's.
      if (entry.is_symlink()) {
        entries[name] = "symlink to " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        entries[name] = "directory";
      } else {
        entries[name] = ReadFile(entry.path());
      }
    }
    return entries;
  }

 private:
  fs::path root_;
};

// Compares long outputs without printing megabytes: sizes and the first difference.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Finds the first differing byte, or the end of the shorter string, and shows 80 bytes of each
  // from up to 40 before it. A difference at byte 100 shows bytes 60 to 139.
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "got " << actual.size() << " bytes, expected " << expected.size()
         << "; first difference at byte " << at
         << "\n  got:      " << ::testing::PrintToString(std::string(actual.substr(from, 80)))
         << "\n  expected: " << ::testing::PrintToString(std::string(expected.substr(from, 80)));
}

// ---------------------------------------------------------------------------------------------
// Running a program.

// The programs under test: the ones built beside this test, or, with HASHBIN_E2E_WINDOWS_BIN_DIR
// set, the .exe files of a Windows cross build, started through HASHBIN_E2E_RUNNER (Wine, by its
// full path). The cases that make no sense on Windows say so and are skipped there.
struct Target {
  // HASHBIN_BIN_DIR is a string literal given by the build.
  std::string bin_dir = HASHBIN_BIN_DIR;
  std::string runner;  // empty: the programs run by themselves
  std::string suffix;  // of the program files, which is also part of their module names
  bool windows = false;
};

const Target& TheTarget() {
  // Built once, on first use, from the environment. Later changes to these variables have no
  // effect.
  static const Target target = [] {
    Target chosen;
    const char* windows_dir = std::getenv("HASHBIN_E2E_WINDOWS_BIN_DIR");
    // An empty value counts as unset and leaves the native programs in place.
    if (windows_dir != nullptr && *windows_dir != '\0') {
      chosen.bin_dir = windows_dir;
      const char* runner = std::getenv("HASHBIN_E2E_RUNNER");
      // With HASHBIN_E2E_RUNNER unset, the runner falls back to the Wine path. Set but empty, it
      // leaves the runner empty, so the .exe files are started directly.
      chosen.runner = runner != nullptr ? runner : "/usr/bin/wine";
      chosen.suffix = ".exe";
      chosen.windows = true;
    }
    return chosen;
  }();
  return target;
}

bool OnWindows() { return TheTarget().windows; }

// Expands to an unbraced if, so it must not be followed by an else. GTEST_SKIP returns from the
// enclosing function, which must therefore be the test body itself.
#define SKIP_ON_WINDOWS(why) \
  if (OnWindows()) GTEST_SKIP() << "not on Windows: " << why

// The name a program shows for itself: its file name, which on Windows ends in .exe.
std::string ModuleName(std::string_view program) {
  // Example: "hashbin6" stays "hashbin6" natively and becomes "hashbin6.exe" for the Windows
  // target.
  return std::string(program) + TheTarget().suffix;
}

std::string ProgramPath(std::string_view name) {
  // Example: for the Windows target, "hashbin6" gives the directory from
  // HASHBIN_E2E_WINDOWS_BIN_DIR followed by "/hashbin6.exe".
  return TheTarget().bin_dir + "/" + ModuleName(name);
}

// The names of the standard streams as an input or output: Windows programs under Wine do not
// reach their own streams through /dev/stdin and /dev/stdout, and name them "-".
std::string StdinName() { return OnWindows() ? "-" : "/dev/stdin"; }
std::string StdoutName() { return OnWindows() ? "-" : "/dev/stdout"; }
// NUL is the Windows name of the null device.
std::string NullDeviceName() { return OnWindows() ? "NUL" : "/dev/null"; }

// Child picks the child's stdin in this order: a pipe when stdin_bytes or stdin_pipe is set, else
// stdin_fd when it is not negative, else /dev/null. Descriptors passed in stay the caller's, and
// the caller closes them after the run.
struct RunOptions {
  std::string cwd;                         // the child's working directory
  std::optional<std::string> stdin_bytes;  // fed through a pipe, then closed; else /dev/null
  bool stdin_pipe = false;                 // a pipe the test writes to and closes itself
  int stdin_fd = -1;                       // the child's stdin, when neither of those
  int stdout_fd = -1;                      // the child's stdout instead of a captured pipe
  std::string stderr_path;                 // the child's stderr goes to this file
  std::optional<rlim_t> file_size_limit;   // RLIMIT_FSIZE in the child
  std::string argv0;                       // argv[0], when not the program's path
  std::vector<int> closed_fds;             // standard streams closed when the program starts
  std::vector<int> ignored_signals;        // ignored when the program starts, as nohup does
  bool native = false;                     // run by itself even when the target has a runner
};

// The result of one run. exited tells whether status or signal is meaningful. out and err hold
// what came through the captured pipes, and stay empty when a stream was sent elsewhere.
struct Outcome {
  bool exited = false;
  int status = -1;  // the exit status when exited
  int signal = 0;   // the signal that ended it otherwise
  std::string out;
  std::string err;
};

std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  // Cut to 200 and 400 bytes, so a failed expectation on a large run stays readable.
  os << (outcome.exited ? "exit " + std::to_string(outcome.status)
                        : "signal " + std::to_string(outcome.signal))
     << ", stdout " << ::testing::PrintToString(outcome.out.substr(0, 200)) << ", stderr "
     << ::testing::PrintToString(outcome.err.substr(0, 400));
  return os;
}

// Reads from `fd` until `wanted` bytes have come, the end, or `wait_ms` without a byte; returns
// what came.
std::string ReadFrom(int fd, std::size_t wanted, int wait_ms) {
  std::string got;
  while (got.size() < wanted) {
    struct pollfd entry {
      fd, POLLIN, 0
    };
    // wait_ms bounds each wait for the next bytes, not the whole read. An interrupted poll is
    // retried.
    const int ready = poll(&entry, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    // Never asks for more than is still wanted, so any later bytes stay in the pipe for the next
    // read. The streaming tests rely on this to read each line exactly.
    const ssize_t count = read(fd, buffer, std::min(sizeof buffer, wanted - got.size()));
    // End of file or an error ends the read with what came so far.
    if (count <= 0) break;
    got.append(buffer, static_cast<std::size_t>(count));
  }
  return got;
}

// Starts a program in the constructor and collects its outcome in Finish. The destructor kills and
// reaps a child that was never finished, so an early return from a failed ASSERT leaves no process
// behind.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
      : stdin_bytes_(options.stdin_bytes) {
    // The test writes to pipes whose reader may be gone; the child gets the default back.
    signal(SIGPIPE, SIG_IGN);
    // Every pipe is made close-on-exec. The ends the child needs are copied onto 0, 1 and 2 by
    // dup2, whose copies do not carry the flag, so the program inherits only those.
    const bool stdin_is_pipe = options.stdin_bytes.has_value() || options.stdin_pipe;
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (stdin_is_pipe && pipe2(in_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    if (options.stdout_fd < 0 && pipe2(out_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    if (options.stderr_path.empty() && pipe2(err_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";

    // Everything the child needs is made before the fork; after it only plain system calls.
    std::vector<std::string> argv_text;
    // With a runner, argv becomes the runner's path, the program's path, then the arguments, and
    // argv0 is not used. Natively, argv[0] is argv0 when it is set, else the program's path.
    const std::string runner = options.native ? "" : TheTarget().runner;
    if (!runner.empty()) argv_text.push_back(runner);
    argv_text.push_back(options.argv0.empty() || !runner.empty() ? program : options.argv0);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into argv_text, which lives until the constructor returns and so lasts
    // past the fork and the exec.
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The pointers are taken before the fork, so after it the child makes only plain system calls
    // and nothing that could allocate.
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
    const char* stderr_path = options.stderr_path.empty() ? nullptr : options.stderr_path.c_str();

    pid_ = fork();
    if (pid_ < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return;
    }
    if (pid_ == 0) {
      // The test process ignores SIGPIPE, and ignored signals stay ignored across exec. SIGPIPE
      // and SIGXFSZ are therefore put back to the default and the signal mask is emptied, so the
      // program starts as it would from a plain shell.
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &defaults, nullptr);
      sigaction(SIGXFSZ, &defaults, nullptr);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // In the order of RunOptions: a pipe, the caller's descriptor, or /dev/null.
      const int in = stdin_is_pipe           ? in_pipe[0]
                     : options.stdin_fd >= 0 ? options.stdin_fd
                                             : open("/dev/null", O_RDONLY);
      const int out = options.stdout_fd >= 0 ? options.stdout_fd : out_pipe[1];
      const int err = stderr_path != nullptr ? open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                             : err_pipe[1];
      // Any failure before exec exits with 126, which shows in the outcome as exit 126.
      if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
      }
      // Closed after the dup2 calls, so the program starts with exactly these standard descriptors
      // closed.
      for (const int fd : options.closed_fds) close(fd);
      // A disposition of SIG_IGN survives execv, which is what nohup relies on.
      for (const int ignored : options.ignored_signals) signal(ignored, SIG_IGN);
      // A failed chdir or setrlimit also exits with 126, before the program runs at all.
      if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
      if (options.file_size_limit) {
        // Soft and hard limits alike, so the program cannot raise it.
        const struct rlimit limit { *options.file_size_limit, *options.file_size_limit };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      // 127 means the exec itself failed, for example because the program file is missing.
      execv(runner.empty() ? program.c_str() : runner.c_str(), argv.data());
      _exit(127);
    }
    // The parent keeps only its own ends: the write end of stdin and the read ends of stdout and
    // stderr. Ends that were never made stay -1.
    CloseFd(in_pipe[0]);
    CloseFd(out_pipe[1]);
    CloseFd(err_pipe[1]);
    stdin_ = in_pipe[1];
    stdout_ = out_pipe[0];
    stderr_ = err_pipe[0];
    // Non-blocking, so Finish can feed stdin without blocking on a child that has stopped reading.
    // Tests writing through stdin_fd() get EAGAIN instead of a wait when the pipe is full.
    if (stdin_ >= 0) fcntl(stdin_, F_SETFL, O_NONBLOCK);
  }

  ~Child() {
    // Only an unreaped child is killed. After Finish the pid could already belong to another
    // process.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseFd(stdin_);
    CloseFd(stdout_);
    CloseFd(stderr_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The write end of the child's stdin, with RunOptions::stdin_pipe.
  int stdin_fd() const { return stdin_; }
  // Gives the child end of file on a stdin_pipe. Calling it again does nothing, because CloseFd
  // resets the descriptor to -1.
  void CloseStdin() { CloseFd(stdin_); }

  // The read end of the child's captured stdout.
  int stdout_fd() const { return stdout_; }

  pid_t pid() const { return pid_; }

  // Feeds the rest of stdin, collects stdout and stderr to their ends and waits for the exit.
  Outcome Finish() {
    Outcome outcome;
    if (pid_ <= 0) return outcome;
    // With stdin_pipe there are no bytes to feed, so the test's write end is closed here and the
    // program gets end of file. With stdin_bytes, stdin stays open until every byte is written.
    if (!stdin_bytes_) CloseStdin();
    std::size_t fed = 0;
    // Feeding and draining are interleaved in one poll loop, so a program that fills its stdout
    // pipe before it has read all its input cannot deadlock with the test.
    while (stdin_ >= 0 || stdout_ >= 0 || stderr_ >= 0) {
      std::vector<struct pollfd> entries;
      if (stdin_ >= 0) entries.push_back({stdin_, POLLOUT, 0});
      if (stdout_ >= 0) entries.push_back({stdout_, POLLIN, 0});
      if (stderr_ >= 0) entries.push_back({stderr_, POLLIN, 0});
      // The stall guard counts from the last event, so a long run that keeps writing never reaches
      // it.
      const int ready = poll(entries.data(), entries.size(), kStallGuardMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        ADD_FAILURE() << "the program made no progress for " << kStallGuardMs / 1000 << " s";
        kill(pid_, SIGKILL);
        break;
      }
      for (const struct pollfd& entry : entries) {
        // Any event counts, POLLHUP and POLLERR included. The read or write that follows then
        // reports end of file or an error.
        if (entry.revents == 0) continue;
        if (entry.fd == stdin_) {
          const std::string& bytes = *stdin_bytes_;
          const ssize_t count =
              fed < bytes.size() ? write(stdin_, bytes.data() + fed, bytes.size() - fed) : 0;
          if (count > 0) fed += static_cast<std::size_t>(count);
          if (fed == bytes.size() || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            CloseStdin();
          }
        } else {
          // The read ends are blocking, but poll has reported data or end of file, so this single
          // read does not wait.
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
    // Waits for the exit even after the pipes have closed, retrying on EINTR. After a stall, the
    // SIGKILL above makes this return.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child reaped, so the destructor neither kills it nor waits again.
    reaped_ = true;
    outcome.exited = WIFEXITED(status);
    if (outcome.exited) outcome.status = WEXITSTATUS(status);
    // signal stays 0 after a normal exit. Tests check it to show that no run ended by a signal.
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
  }

 private:
  // Only against a hang: a run that works makes progress long before this.
  static constexpr int kStallGuardMs = 120'000;

  // Closes at most once: the descriptor becomes -1, and later calls do nothing.
  static void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Held by the Child itself, so Finish can still feed the bytes after the RunOptions it came from
  // are gone.
  std::optional<std::string> stdin_bytes_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
};

Outcome RunProgram(std::string_view program, const std::vector<std::string>& args,
                   const RunOptions& options) {
  // The temporary Child lives until Finish returns, and its destructor then closes whatever is
  // left.
  return Child(ProgramPath(program), args, options).Finish();
}

// Most runs: in a scratch directory, nothing on stdin.
Outcome RunIn(const Scratch& scratch, std::string_view program,
              const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = scratch.root().string();
  return RunProgram(program, args, options);
}

// A run that did its job: status 0 and not a word on either stream.
void ExpectSuccess(const Outcome& outcome) {
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// A refusal: status 2, nothing on stdout, one line on stderr that names the program and says
// what is wrong.
void ExpectRefusal(const Outcome& outcome, std::string_view program,
                   const std::vector<std::string>& mentions) {
  EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
  EXPECT_EQ(outcome.out, "");
  // The line starts with the module name, which is "hashbin6.exe: " for the Windows target.
  EXPECT_TRUE(outcome.err.starts_with(ModuleName(program) + ": ")) << outcome.err;
  // Exactly one line feed, at the end, keeps the refusal to one line however odd the names in it.
  // A mention of "" is always found, so an empty mention checks nothing.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("\n")) << outcome.err;
  for (const std::string& mention : mentions) {
    EXPECT_NE(outcome.err.find(mention), std::string::npos)
        << "the refusal should mention " << ::testing::PrintToString(mention) << ": "
        << outcome.err;
  }
}

// A failure report: status 1, the exact report on stderr, nothing on stdout.
void ExpectReport(const Outcome& outcome, std::string_view module, int site,
                  std::string_view message) {
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
  EXPECT_EQ(outcome.out, "");
  // Compared whole, with the module name as the target shows it.
  EXPECT_EQ(outcome.err, Report(ModuleName(module), site, message));
}

// ---------------------------------------------------------------------------------------------
// Output lines of known records.

TEST(E2eKnownLines, EachProgramWritesTheDocumentedLines) {
  // Twenty 80s at N = 65535 give a five-digit bucket, the widest line in the table.
  const std::string twenty_80 =
      "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 / 35222\r\n";
  const struct {
    std::string program;
    std::string input;
    std::string n;
    std::string expected;
  } cases[] = {
      {"hashbin6", "1 2 3 4 5 6\r\n", "49", "01 02 03 04 05 06 / 33\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "40000", "01 02 03 04 05 06 / 29372\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "100", "01 02 03 04 05 06 / 64\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "65535", "01 02 03 04 05 06 / 4672\r\n"},
      {"hashbin6", "1 2 3 4 5 6\r\n", "2", "01 02 03 04 05 06 / 1\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "10", "01 02 03 04 05 06 07 08 09 10 / 8\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "100", "01 02 03 04 05 06 07 08 09 10 / 35\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "65535",
       "01 02 03 04 05 06 07 08 09 10 / 45821\r\n"},
      {"hashbin10", "1 2 3 4 5 6 7 8 9 10\r\n", "2", "01 02 03 04 05 06 07 08 09 10 / 1\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "2",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 1\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "100",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 43\r\n"},
      {"hashbin20", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n", "65535",
       "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 16580\r\n"},
      {"hashbin20", "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80\r\n", "65535",
       twenty_80},
      // An empty input still makes one record, of zeros.
      {"hashbin6", "", "49", "00 00 00 00 00 00 / 42\r\n"},
      {"hashbin10", "", "10", "00 00 00 00 00 00 00 00 00 00 / 2\r\n"},
      {"hashbin20", "", "2", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 / 1\r\n"},
  };
  // Each case gets a fresh directory, so no output survives from one case to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " N=" + c.n + " input " + ::testing::PrintToString(c.input));
    Scratch scratch;
    scratch.Write("in.txt", c.input);
    // The output does not exist before the run and must hold exactly the documented line
    // afterwards.
    ExpectSuccess(RunIn(scratch, c.program, {"in.txt", "out.txt", c.n}));
    EXPECT_EQ(scratch.Read("out.txt"), c.expected);
  }
}

// The rest of the expected lines come from the reference; it must give the known answers first.
TEST(E2eKnownLines, TheTestsReferenceGivesTheKnownAnswers) {
  const std::string digits = "123456789";
  // The record is the nine bytes of the ASCII text "123456789".
  EXPECT_EQ(RefKey(Record(digits.begin(), digits.end())), 0x340BC6E2u);
  EXPECT_EQ(RefKey(Rec({'a', 'b', 'c'})), 0xCADBBE40u);
  EXPECT_EQ(RefKey(Rec({0x1F, 0x06, 0x3B, 0xDB})), 1u);
  EXPECT_EQ(RefKey(Iota(1, 6)), 0x7E0988E1u);
  EXPECT_EQ(RefKey(Iota(1, 10)), 0xDADFA88Eu);
  EXPECT_EQ(RefKey(Iota(1, 20)), 0xA876201Bu);
  EXPECT_EQ(RefKey(Record(20, 80)), 0x76AA08D5u);
  EXPECT_EQ(RefKey(Zeros(6)), 0x4E3D5E62u);
  EXPECT_EQ(RefKey(Zeros(10)), 0x1C759793u);
  EXPECT_EQ(RefKey(Zeros(20)), 0xF02A6486u);
  // The sum wraps: 0xFFFFFFFF + 65535 is 65534 modulo 2^32, so this checks the wrap and a large N
  // together.
  EXPECT_EQ(RefBucket(0xFFFFFFFFu, 65535), 7996);
  EXPECT_EQ(RefBucket(1, 65535), 1128);
  EXPECT_EQ(RefLine(Iota(1, 6), 40000), "01 02 03 04 05 06 / 29372\r\n");
  EXPECT_EQ(RefLine(Record(20, 80), 65535),
            "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 / 35222\r\n");
  // Ties the reference to kZeroLine6, which was fixed separately.
  EXPECT_EQ(RefLine(Zeros(6), kN), kZeroLine6);
}

// ---------------------------------------------------------------------------------------------
// The input format.

struct InputCase {
  std::string name;
  std::string program;
  std::string input;
  std::vector<Record> records;
};

TEST(E2eInputFormat, RecordsComeOutAsTheInputRulesMakeThem) {
  // 33 and 32 characters. A run of digits longer than 32 is split after its 32nd character, as the
  // expected records of the two cases show.
  const std::string zeros32_1 = std::string(32, '0') + "1";
  const std::string zeros31_1 = std::string(31, '0') + "1";
  // Literals are cut after an escape wherever a digit follows, since "\x1a7" or "\03" would be
  // read as a single escape. The NUL case needs the s suffix, or the string would end at the NUL.
  const std::vector<InputCase> cases = {
      {"one line, CR LF", "hashbin6", "1 2 3 4 5 6\r\n", {Iota(1, 6)}},
      {"the last line needs no line end", "hashbin6", "1 2 3 4 5 6", {Iota(1, 6)}},
      {"empty file", "hashbin6", "", {Zeros(6)}},
      {"blank lines only", "hashbin6", "\r\n\r\n", {Zeros(6)}},
      {"Ctrl-Z alone", "hashbin6", "\x1a", {Zeros(6)}},
      {"an empty line after the last", "hashbin6", "1 2 3 4 5 6\r\n\r\n", {Iota(1, 6), Zeros(6)}},
      {"blanks after the last line end", "hashbin6", "1 2 3 4 5 6\r\n   ", {Iota(1, 6), Zeros(6)}},
      {"Ctrl-Z after the last line end", "hashbin6", "1 2 3 4 5 6\r\n\x1a", {Iota(1, 6)}},
      {"leading blank lines", "hashbin6", "\r\n\r\n1 2 3 4 5 6\r\n", {Iota(1, 6)}},
      {"a short line continues, a long one loses its surplus",
       "hashbin6",
       "1 2 3\r\n4 5 6 7\r\n8 9 10 11 12 13\r\n",
       {Iota(1, 6), Iota(8, 6)}},
      {"surplus numbers are discarded",
       "hashbin6",
       "1 2 3 4 5 6 7 8\r\n9 10 11 12 13 14\r\n",
       {Iota(1, 6), Iota(9, 6)}},
      {"LF line ends", "hashbin6", "1 2 3 4 5 6\n7 8 9 10 11 12\n", {Iota(1, 6), Iota(7, 6)}},
      {"a lone CR ends no line",
       "hashbin6",
       "1 2 3 4 5 6\r7 8 9 10 11 12\r\n13 14 15 16 17 18\r19 20 21 22 23 24\r\n25 26 27 28 29 30",
       {Iota(1, 6), Iota(13, 6), Iota(25, 6)}},
      {"nothing after a Ctrl-Z is read",
       "hashbin6",
       "1 2 3 4 5 6\r\n\x1a"
       "7 8 9 10 11 12\r\n",
       {Iota(1, 6)}},
      {"a Ctrl-Z among surplus numbers ends the input",
       "hashbin6",
       "1 2 3 4 5 6 7\x1a\r\n8 9 10 11 12 13\r\n",
       {Iota(1, 6)}},
      {"a Ctrl-Z inside a record ends it with zeros",
       "hashbin6",
       "1 2 3\x1a"
       "4 5 6\r\n",
       {Rec({1, 2, 3, 0, 0, 0})}},
      {"TAB and NUL are blanks",
       "hashbin6",
       "1\t2\0"
       "3 4 5 6\r\n"s,
       {Iota(1, 6)}},
      {"hexadecimal, signs and leading zeros",
       "hashbin6",
       "0x10 $10 x10 -1 +7 010\r\n",
       {Rec({16, 16, 16, 255, 7, 10})}},
      {"a run of 33 characters is two numbers",
       "hashbin6",
       zeros32_1 + " 2 3 4 5\r\n",
       {Rec({0, 1, 2, 3, 4, 5})}},
      {"a run of 32 characters is one number",
       "hashbin6",
       zeros31_1 + " 2 3 4 5 6\r\n",
       {Iota(1, 6)}},
      {"low 8 bits are stored; values outside 1..80 keep three characters",
       "hashbin6",
       "300 256 -1 100 81 99\r\n",
       {Rec({44, 0, 255, 100, 81, 99})}},
      {"hexadecimal patterns are two's complement",
       "hashbin6",
       "$FFFFFFFF $80000001 -$FFFFFFFE $0FFFFFF03 -2147483648 2147483647\r\n",
       {Rec({255, 1, 2, 3, 0, 255})}},
      {"surplus tokens are never converted", "hashbin6", "1 2 3 4 5 6 7,8 $ 0xg\r\n", {Iota(1, 6)}},
      {"a number directly before Ctrl-Z is read whole",
       "hashbin6",
       "1 2 3 4 5 66\x1a",
       {Rec({1, 2, 3, 4, 5, 66})}},
      {"width 10 across lines",
       "hashbin10",
       "1 2 3\n\n4 5 6 7 8 9 10 11\n12\n",
       {Iota(1, 10), Rec({12, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
      {"width 20 ended by Ctrl-Z",
       "hashbin20",
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15\x1a"
       "16 17 18 19 20\r\n",
       {Rec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0})}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    Scratch scratch;
    scratch.Write("in", c.input);
    // N is 49 throughout, matching RefLines(c.records, kN).
    ExpectSuccess(RunIn(scratch, c.program, {"in", "out", "49"}));
    EXPECT_EQ(scratch.Read("out"), RefLines(c.records, kN));
  }
}

TEST(E2eInputFormat, ABadTokenEndsTheRunBeforeItsRecordIsWritten) {
  const struct {
    std::string name;
    std::string program;
    std::string input;
  } cases[] = {
      {"commas", "hashbin6", "1,2,3,4,5,6\r\n7 8 9 10 11 12\r\n"},
      {"out of range", "hashbin6", "1 2 3 4 5 99999999999\r\n"},
      {"a byte-order mark", "hashbin6",
       "\xEF\xBB\xBF"
       "1 2 3 4 5 6\r\n"},
      {"two bad tokens", "hashbin6", "1 a 3 b 5 6\r\n"},
      {"a bad last token without line end", "hashbin10", "1 2 3 4 5 6 7 8 9 1O"},
      {"a bad token on a continuation line", "hashbin20",
       "1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15 16 17 18 19 2O\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    Scratch scratch;
    scratch.Write("in", c.input);
    // The held line must be gone and nothing written in its place: every case fails in its first
    // record.
    scratch.Write("out", "held data before the run\r\n");
    // Each case fails at kReadRecord with the same message, and the good record after the commas
    // is never reached.
    ExpectReport(RunIn(scratch, c.program, {"in", "out", "49"}), c.program, kReadRecord,
                 "Invalid numeric input");
    EXPECT_EQ(scratch.Read("out"), "");
  }
}

// Every form the reader accepts, mixed with plain lines, so that odd records land at every spot of
// the read buffer, also across its ends; the stored values are known by construction.
struct MixedInput {
  // The input text. It ends with a Ctrl-Z and then a line that would be a bad token if it were
  // read.
  std::string text;
  // The stored values: one record for each generated record, in order.
  std::vector<Record> records;
};

MixedInput MakeMixedInput(std::size_t record_count, int width, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // True with the given percentage. All randomness comes from rng, so the seed fixes the whole
  // text.
  auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto hex = [](unsigned value, bool upper) {
    // 16 bytes hold the up to eight hex digits of an unsigned and the NUL.
    char digits[16];
    std::snprintf(digits, sizeof digits, upper ? "%X" : "%x", value);
    return std::string(digits);
  };
  // A token of any accepted form whose low 8 bits are `v`.
  auto odd_token = [&](unsigned v) -> std::string {
    // Nine forms of the same low 8 bits, each chosen with equal chance.
    switch (rng() % 9) {
      case 0: {
        const std::string digits = std::to_string(v);
        // Adds 1 to 32 - len leading zeros, keeping the token at most 32 characters. For v = 7 the
        // result ranges from "07" up to 31 zeros followed by 7.
        const std::size_t zeros = 1 + rng() % (32 - digits.size());
        return std::string(zeros, '0') + digits;  // at most 32 characters: still one token
      }
      case 1:
        return "$" + hex(v, true);
      case 2:
        return "0x" + hex(v, false);
      case 3:
        // An X with upper- or lower-case hex digits.
        return "X" + hex(v, rng() % 2 == 0);
      case 4:
        return "+" + std::to_string(v);
      case 5:
        // Adds 256 times a number from 1 to 8000000, which keeps the low 8 bits. The largest
        // result, 255 + 256 * 8000000 = 2048000255, stays below 2^31.
        return std::to_string(v + 256 * (1 + rng() % 8000000));
      case 6:
        // For v = 5 this gives "-251", and case 7 gives "-$FB"; the low 8 bits of both are 5
        // again. v = 0 gives -256, whose low bits are 0.
        return "-" + std::to_string(256 - v);
      case 7:
        return "-$" + hex(256 - v, true);
      default:
        // Eight hex digits with the top six F's. For v = 10 this is "$FFFFFF0A"; the padding zero
        // keeps a one-digit value in the last two places.
        return "$FFFFFF" + std::string(v < 16 ? "0" : "") + hex(v, true);
    }
  };
  // Bytes the reader takes as blanks, alone or mixed. A lone CR is among them, since it ends no
  // line.
  static const char* const kBlanks[] = {"  ", "\t", "\r", "\v", "\f", "\x1b", " \t "};
  // Line ends inside a record: the record goes on on the next line. A doubled line end puts an
  // empty line within the record.
  static const char* const kLineBreaks[] = {"\r\n", "\n", "\r\n\r\n", " \t\r\n"};
  // Text after a complete record on its line, which the rules discard. These are surplus tokens,
  // some of them never valid, or a lone CR followed by more numbers.
  static const char* const kTails[] = {" 7 junk,1 0x $", "\r77 88", " \t", "\r", " 1 2 3 4 5 6"};

  MixedInput mixed;
  for (std::size_t r = 0; r < record_count; ++r) {
    // Plain lines, lines with one thing that is not plain, and lines with anything anywhere.
    const int kind = static_cast<int>(rng() % 10);
    const bool plain = kind < 4;
    const bool nearly_plain = kind >= 4 && kind < 7;
    Record record;
    for (int i = 0; i < width; ++i) {
      // Values outside 1..80 are drawn from all of 0..255: for 3% of the values on nearly plain
      // lines and 20% on free ones. Plain lines hold only 1..80.
      const bool odd_value = !plain && chance(nearly_plain ? 3 : 20);
      record.push_back(static_cast<std::uint8_t>(odd_value ? rng() % 256 : 1 + rng() % 80));
    }
    std::vector<std::string> tokens;
    std::vector<std::string> separators;
    for (std::size_t i = 0; i < record.size(); ++i) {
      // Only free lines rewrite tokens: 60% of them take another form of the same value.
      const bool odd = kind >= 7 && chance(60);
      tokens.push_back(odd ? odd_token(record[i]) : std::to_string(record[i]));
      // A record of width w has w - 1 separators. The last token is followed by the tail instead.
      if (i + 1 == record.size()) break;
      std::string separator = " ";
      if (kind >= 7 && chance(40)) {
        separator = chance(20)   ? kLineBreaks[rng() % 4]  // the record goes on on the next line
                    : chance(10) ? "\0"s
                                 : kBlanks[rng() % 7];
      }
      separators.push_back(separator);
    }
    std::string tail = kind >= 7 && chance(30) ? kTails[rng() % 5] : "";
    // 40% of free lines end with LF alone.
    std::string line_end = kind >= 7 && chance(40) ? "\n" : "\r\n";
    // A nearly plain line gets exactly one change, at a random position.
    if (nearly_plain) {
      const std::size_t at = rng() % record.size();
      switch (rng() % 7) {
        case 0:
          tokens[at] = odd_token(record[at]);
          break;
        case 1:
          // The last position has no separator after it, so there the line stays plain.
          if (at < separators.size()) separators[at] = kBlanks[rng() % 7];
          break;
        case 2:
          tail = kTails[rng() % 5];
          break;
        case 3:
          line_end = "\n";
          break;
        case 4:
          // A CR before the CR LF. A lone CR counts as a blank, so the line still ends at the LF.
          line_end = "\r\r\n";
          break;
        case 5:
          // A leading zero on a plain decimal token, which still reads as decimal.
          tokens[at] = "0" + tokens[at];
          break;
        default:
          // 256 more than the value, with the same low 8 bits.
          tokens[at] = std::to_string(record[at] + 256);
          break;
      }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      mixed.text += tokens[i];
      if (i < separators.size()) mixed.text += separators[i];
    }
    mixed.text += tail + line_end;
    // A blank line, either CR LF or blanks and LF, goes only between records. It never follows the
    // last record, whose line end is followed directly by the end mark.
    if (kind >= 7 && chance(10) && r + 1 < record_count) {
      mixed.text += chance(50) ? "\r\n" : " \t\n";  // a blank line between records
    }
    mixed.records.push_back(std::move(record));
  }
  // Ctrl-Z ends the input. The comma line after it would fail the run if it were read, so a
  // successful run shows it was not.
  mixed.text +=
      "\x1a"
      "1,2,3 after the end mark\r\n";
  return mixed;
}

TEST(E2eInputFormat, LargeMixedInputGivesExactlyTheReferenceLines) {
  for (const int width : kWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    // A different seed for each width. N = 65535 below spreads the buckets over the widest range.
    const MixedInput mixed = MakeMixedInput(40000, width, 7u + static_cast<std::uint32_t>(width));
    Scratch scratch;
    scratch.Write("in", mixed.text);
    ExpectSuccess(RunIn(scratch, program, {"in", "out", "65535"}));
    EXPECT_TRUE(SameBytes(scratch.Read("out"), RefLines(mixed.records, 65535)));
  }
}

TEST(E2eInputFormat, TheBundledExamplesGiveTheirExpectedOutputs) {
  for (const int width : kWidths) {
    const std::string name = "draws" + std::to_string(width);
    SCOPED_TRACE(name);
    // HASHBIN_EXAMPLE_DIR is given by the build.
    const fs::path input = fs::path(HASHBIN_EXAMPLE_DIR) / (name + ".txt");
    const fs::path expected = fs::path(HASHBIN_EXAMPLE_DIR) / (name + ".expected");
    ASSERT_TRUE(fs::exists(input) && fs::exists(expected)) << "no bundled example " << name;
    // Each example is plain draws, one per line, for N = 49; its expected file must agree with
    // the reference as well as with the program.
    std::vector<Record> records;
    std::istringstream lines(ReadFile(input));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream numbers(line);
      Record record;
      // Reading an int skips white space, the CR of a CR LF included. A blank line gives an empty
      // record, which is skipped.
      for (int value; numbers >> value;) record.push_back(static_cast<std::uint8_t>(value));
      if (record.empty()) continue;
      ASSERT_EQ(record.size(), static_cast<std::size_t>(width)) << "a line of " << name;
      records.push_back(record);
    }
    ASSERT_FALSE(records.empty());
    // The bundled expected output is checked against the reference, and then the program's output
    // against it, so an error in either shows.
    EXPECT_TRUE(SameBytes(ReadFile(expected), RefLines(records, kN)));

    Scratch scratch;
    // The input is given by its path outside the scratch directory; only the output lands inside
    // it.
    ExpectSuccess(RunIn(scratch, "hashbin" + std::to_string(width), {input.string(), "out", "49"}));
    EXPECT_TRUE(SameBytes(scratch.Read("out"), ReadFile(expected)));
  }
}

// ---------------------------------------------------------------------------------------------
// Arguments and files that work.

TEST(E2eArguments, EmptyArgumentsVanishAndNamesAreTakenWhole) {
  // Four 200-character directories, so the input's full name runs past 800 characters while each
  // component stays under 256.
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
    // Continues rather than skips, so the other cases still run on Windows.
    if (c.posix_only && OnWindows()) continue;
    Scratch scratch;
    // Makes the deep directories of the long-name case. For the other cases the parent is the
    // scratch root itself.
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
    // The null device as both input and output is not taken as one file. Its empty input gives one
    // record of zeros, written into the device.
    ExpectSuccess(RunIn(scratch, "hashbin6", {NullDeviceName(), NullDeviceName(), "49"}));
  }
  {
    SCOPED_TRACE("standard input to standard output through pipes");
    // About 117 KB of lines, more than a usual 64 KB pipe buffer, so Finish must drain stdout
    // while it still feeds stdin.
    const std::vector<Record> records = Draws(5000, 6, 49, 11);
    RunOptions options;
    options.stdin_bytes = PlainInput(records);
    const Outcome outcome = RunProgram("hashbin6", {StdinName(), StdoutName(), "49"}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(SameBytes(outcome.out, RefLines(records, kN)));
  }
}

// ---------------------------------------------------------------------------------------------
// `-` and the names of the standard streams: the descriptors the tool already holds, used as
// they are, at their offsets and in their modes, never opened anew or emptied.

TEST(E2eStandardStreams, DashAndStreamNamesUseTheHeldDescriptors) {
  SKIP_ON_WINDOWS(
      "descriptor names and offsets are POSIX; \"-\" through pipes is in E2eArguments and "
      "E2eStreaming");
  const std::string line = RefLine(Iota(1, 6), kN);
  for (const auto& [input, output] : std::vector<std::pair<std::string, std::string>>{
           {"-", "-"}, {"/dev/stdin", "/dev/stdout"}, {"/dev/fd/0", "/dev/fd/1"}}) {
    SCOPED_TRACE(input + " " + output);
    {
      SCOPED_TRACE("pipes");
      RunOptions options;
      options.stdin_bytes = "1 2 3 4 5 6\r\n";
      const Outcome outcome = RunProgram("hashbin6", {input, output, "49"}, options);
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(outcome.out, line);
    }
    {
      SCOPED_TRACE("files at their offsets: a header already read and one already written");
      Scratch scratch;
      scratch.Write("in", "header to skip\n1 2 3 4 5 6\r\n");
      // The input's shared offset moves to 15, past "header to skip\n", as if a shell had read the
      // header. The output gets 7 bytes before the run.
      const int in = open((scratch / "in").c_str(), O_RDONLY | O_CLOEXEC);
      const int out =
          open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_TRUE(in >= 0 && out >= 0);
      ASSERT_EQ(lseek(in, 15, SEEK_SET), 15);
      ASSERT_EQ(write(out, "header\n", 7), 7);
      RunOptions options;
      options.stdin_fd = in;
      // Both descriptors become the child's 0 and 1, sharing offsets and modes with the test's
      // own.
      options.stdout_fd = out;
      const Outcome outcome = RunProgram("hashbin6", {input, output, "49"}, options);
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(outcome.err, "");
      // The shell's next command writes on where the tool stopped.
      ASSERT_EQ(write(out, "footer\n", 7), 7);
      close(in);
      close(out);
      // This text results only from a run that wrote at the shared offset 7, neither truncating
      // nor starting over, and left the offset after its line.
      EXPECT_EQ(scratch.Read("out"), "header\n" + line + "footer\n");
    }
    {
      SCOPED_TRACE("an output opened for appending keeps what it holds");
      Scratch scratch;
      scratch.Write("in", "1 2 3 4 5 6\r\n");
      scratch.Write("log", "earlier lines\n");
      const int in = open((scratch / "in").c_str(), O_RDONLY | O_CLOEXEC);
      // Appending is a mode of the open file description, which the child shares through its
      // descriptor 1.
      const int log = open((scratch / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_TRUE(in >= 0 && log >= 0);
      RunOptions options;
      options.stdin_fd = in;
      options.stdout_fd = log;
      const Outcome outcome = RunProgram("hashbin6", {input, output, "49"}, options);
      close(in);
      close(log);
      EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
      EXPECT_EQ(scratch.Read("log"), "earlier lines\n" + line);
    }
    {
      SCOPED_TRACE("one file as both streams is refused and left alone");
      Scratch scratch;
      scratch.Write("data", "1 2 3 4 5 6\r\n");
      const int in = open((scratch / "data").c_str(), O_RDONLY | O_CLOEXEC);
      // The same file sits behind both descriptors, reached by no name the run was given. The run
      // must still detect that they are one file and refuse with status 2.
      const int out = open((scratch / "data").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_TRUE(in >= 0 && out >= 0);
      RunOptions options;
      options.stdin_fd = in;
      options.stdout_fd = out;
      const Outcome outcome = RunProgram("hashbin6", {input, output, "49"}, options);
      close(in);
      close(out);
      EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
      // Nothing was appended.
      EXPECT_EQ(scratch.Read("data"), "1 2 3 4 5 6\r\n");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals: status 2, one line on stderr, and nothing in the directory changed.

struct RefusalCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> mentions;
  std::function<void(const Scratch&)> setup;
  std::string program = "hashbin6";
  // Empty leaves stdin on /dev/null.
  std::string stdin_from = "";  // a file of the scratch directory as the program's stdin
};

void WriteInput(const Scratch& scratch) { scratch.Write("in", "1 2 3 4 5 6\r\n"); }

// An existing output with content, so a refusal that emptied or rewrote it would show in the
// snapshot.
void WriteInputAndOutput(const Scratch& scratch) {
  WriteInput(scratch);
  scratch.Write("out", "precious lines\r\nof an earlier run\r\n");
}

TEST(E2eRefusals, NothingIsReadCreatedOrChanged) {
  // The usage line of hashbin6, with .exe for the Windows target.
  const std::string usage = "usage: " + ModuleName("hashbin6") + " INPUT OUTPUT N";
  // The system's words differ between systems; on Windows only the names are checked.
  const std::string enoent = OnWindows() ? "" : std::strerror(ENOENT);
  // An empty mention always matches, so on Windows only the names are checked.
  const std::string eisdir = OnWindows() ? "" : std::strerror(EISDIR);
  // In "N that vanishes" only two arguments remain once the empty one is dropped, hence the usage
  // line.
  const std::vector<RefusalCase> cases = {
      {"no arguments", {}, {usage, "65535"}, WriteInput},
      {"two arguments", {"in", "out"}, {usage, "65535"}, WriteInput},
      {"four arguments", {"in", "out", "49", "7"}, {usage, "65535"}, WriteInputAndOutput},
      {"N that vanishes", {"in", "out", ""}, {usage}, WriteInputAndOutput},
      {"only empty arguments", {"", "", ""}, {usage}, WriteInput},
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
       [](const Scratch& s) {
         WriteInput(s);
         fs::create_symlink("in", s / "sym");
       }},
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
      {"input is a symbolic link to the output",
       {"sym", "in", "49"},
       {"in"},
       [](const Scratch& s) {
         WriteInput(s);
         fs::create_symlink("in", s / "sym");
       }},
  };
  // A Windows command line is divided at every byte from 1 to 32, so no argument holds one.
  auto has_control_byte = [](const std::vector<std::string>& args) {
    // char may be signed, so bytes of 128 and above are negative and never count. A C-string
    // argument holds no NUL.
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
      return std::any_of(arg.begin(), arg.end(), [](char byte) { return byte > 0 && byte < 32; });
    });
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.program + ": " + c.name);
    // Skipped only on Windows, where such an argument cannot be passed whole.
    if (OnWindows() && has_control_byte(c.args)) continue;
    Scratch scratch;
    // Setup runs before the snapshot, so only the run's own changes count.
    if (c.setup) c.setup(scratch);
    const auto before = scratch.Snapshot();
    RunOptions options;
    options.cwd = scratch.root().string();
    if (!c.stdin_from.empty()) {
      // The output file as the run's stdin, like `< out`. The descriptor is the test's to close
      // after the run.
      options.stdin_fd = open((scratch / c.stdin_from).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(options.stdin_fd, 0);
    }
    ExpectRefusal(RunProgram(c.program, c.args, options), c.program, c.mentions);
    if (options.stdin_fd >= 0) close(options.stdin_fd);
    // A refusal leaves every entry as it was and creates none.
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

// ---------------------------------------------------------------------------------------------
// The conventions of a command-line tool: --help and --version as the sole argument.

TEST(E2eConventions, HelpAndVersionGoToStdoutAndTouchNothing) {
  // Each width's program, taken from the build's list.
  for (const std::size_t width : kRecordWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    Scratch scratch;
    WriteInput(scratch);
    const auto before = scratch.Snapshot();
    const Outcome version = RunIn(scratch, program, {"--version"});
    EXPECT_TRUE(version.exited && version.status == 0) << version;
    // HASHBIN_VERSION must be a string literal, since the compiler joins it to the literals around
    // it.
    EXPECT_EQ(version.out, ModuleName(program) + " " HASHBIN_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const Outcome help = RunIn(scratch, program, {"--help"});
    EXPECT_TRUE(help.exited && help.status == 0) << help;
    // Only the first line is fixed; the rest must merely contain an exit-status section.
    EXPECT_TRUE(help.out.starts_with("Usage: " + ModuleName(program) + " INPUT OUTPUT N\n"))
        << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(scratch.Snapshot(), before);
  }
}

TEST(E2eConventions, HelpIntoAFullDeviceFails) {
  // /dev/full accepts opens but fails every write for lack of space, so the help text cannot be
  // written and the run must exit 1, not 0.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  RunOptions options;
  options.stdout_fd = full;
  const Outcome outcome = RunProgram("hashbin6", {"--help"}, options);
  close(full);
  EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
  EXPECT_TRUE(outcome.err.starts_with(ModuleName("hashbin6") + ": cannot write to standard output"))
      << outcome;
}

// ---------------------------------------------------------------------------------------------
// Locks: a run never reads a file that is being written, nor writes one that is in use.

class OfdLock {
 public:
  // Takes a whole-file lock of `type` (start 0, length 0) without waiting. The file is opened
  // read-write for either type, so it must be writable. held() is false when the open or the lock
  // fails, and the lock lasts until the destructor closes the descriptor.
  OfdLock(const fs::path& path, short type) {
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock belongs to this description, not to the process. It conflicts
    // with locks taken through any other description, whether a child's or this process's own.
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~OfdLock() {
    if (fd_ >= 0) close(fd_);
  }
  OfdLock(const OfdLock&) = delete;
  OfdLock& operator=(const OfdLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The type of lock someone holds on `path`, F_UNLCK when none.
short LockHeldOn(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened counts as unlocked.
  if (fd < 0) return F_UNLCK;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  // Querying with a write lock reports any lock, read or write, held through another description,
  // and leaves l_type F_UNLCK when nothing conflicts. A fresh description is opened each time, so
  // locks the test itself holds are reported too.
  const bool asked = fcntl(fd, F_OFD_GETLK, &query) == 0;
  close(fd);
  return asked ? query.l_type : F_UNLCK;
}

// Waits until another process holds a lock of `type` on `path`; false after 20 s without one.
bool AwaitLock(const fs::path& path, short type) {
  // Polls every 10 ms, 2000 times: 20 s in all.
  for (int i = 0; i < 2000; ++i) {
    if (LockHeldOn(path) == type) return true;
    usleep(10'000);
  }
  return false;
}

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
  // A read lock on the input is the one case where the run goes ahead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    WriteInputAndOutput(scratch);
    const OfdLock lock(scratch / c.locked, c.type);
    // GTEST_SKIP ends the whole test, not just this case, when the file system lacks these locks.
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
  scratch.Write("probe", "");
  // A probe lock shows whether the file system supports these locks before the large inputs are
  // made.
  if (!OfdLock(scratch / "probe", F_RDLCK).held()) {
    GTEST_SKIP() << "this file system offers no open-file-description locks";
  }
  // 250000 lines of 23 or 24 bytes, about 6 MB, far more than a pipe holds. A reader whose stdout
  // is not read therefore stays blocked mid-run with its input open.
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
    Child reader(ProgramPath("hashbin6"), {"big", "/dev/stdout", "49"}, in_scratch);
    // A read lock on big shows that the reader has opened its input and is running.
    ASSERT_TRUE(AwaitLock(scratch / "big", F_RDLCK)) << "the run never locked its input";
    ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "big", "49"}), "hashbin6", {"big"});
    EXPECT_TRUE(SameBytes(scratch.Read("big"), big_before));
    // A second run may read big while the first still holds it; it is only writing big that was
    // refused.
    ExpectSuccess(RunIn(scratch, "hashbin6", {"big", "copy", "49"}));
    EXPECT_TRUE(SameBytes(scratch.Read("copy"), lines));
    // Finish drains the pipe, so the reader completes and its whole output is checked.
    const Outcome outcome = reader.Finish();
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
    EXPECT_TRUE(SameBytes(outcome.out, lines));
  }
  {
    SCOPED_TRACE("a run writing a file");
    RunOptions waiting = in_scratch;
    waiting.stdin_pipe = true;  // it waits for input that has not come
    Child writer(ProgramPath("hashbin6"), {"/dev/stdin", "held", "49"}, waiting);
    // The writer holds a write lock on held while it waits for input that never comes.
    ASSERT_TRUE(AwaitLock(scratch / "held", F_WRLCK)) << "the run never locked its output";
    ExpectRefusal(RunIn(scratch, "hashbin6", {"held", "out", "49"}), "hashbin6", {"held"});
    // The refused run must not create its own output.
    EXPECT_FALSE(scratch.Has("out"));
    ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "held", "49"}), "hashbin6", {"held"});
    // Finish closes stdin; the empty input gives one record of zeros.
    ExpectSuccess(writer.Finish());
    EXPECT_EQ(scratch.Read("held"), kZeroLine6);
  }
}

// ---------------------------------------------------------------------------------------------
// Failures with real faults: the report, the status and what the output keeps.

TEST(E2eFailures, ABadTokenKeepsEveryCompleteLineBeforeIt) {
  // Lines of width 6 with N = 49 are 23 or 24 bytes; picks them to make exactly `total` bytes
  // when `exact`, else at least `total`.
  auto prefix_of = [](std::size_t total, bool exact) {
    auto can_make = [](std::size_t bytes) {
      // Whether `bytes` is a sum of 23s and 24s: some count k with 23k <= bytes <= 24k. Example:
      // for 256, k = 11 allows 253..264, and 8 × 23 + 3 × 24 = 256.
      for (std::size_t lines = 0; 23 * lines <= bytes; ++lines) {
        if (bytes <= 24 * lines) return true;
      }
      return false;
    };
    std::vector<Record> chosen;
    std::size_t made = 0;
    // total / 10 + 100 draws, while at most about total / 23 lines are needed.
    for (const Record& record : Draws(total / 10 + 100, 6, 49, 3)) {
      if (made >= total) break;
      // Lines at N = 49 are 23 or 24 bytes: twenty characters of numbers and " / ", then one or
      // two bucket digits, then CR LF.
      const std::size_t size = RefLine(record, kN).size();
      // A line is skipped when it would overshoot or leave a remainder no lines can make, so exact
      // prefixes end at exactly `total` bytes. A total of 0 takes no lines.
      if (exact && (made + size > total || !can_make(total - made - size))) continue;
      chosen.push_back(record);
      made += size;
    }
    return chosen;
  };
  const struct {
    std::string name;
    std::size_t bytes;
    bool exact;
    std::string bad_record;
  } cases[] = {
      {"in the first record", 0, true, "1 2 x 4 5 6\r\n"},
      {"after about 100 bytes", 100, false, "1 2 3 4 5 6,\r\n"},
      {"after exactly 256 bytes", 256, true, "1 2 3 4 5 6,\r\n"},
      {"after about 300 bytes", 300, false, "$ 2 3 4 5 6\r\n"},
      {"after more than a buffer", 300000, false, "1 2 3 4 5 -\r\n"},
      {"in the last record, without line end", 256, true, "1 2 3 4 5 0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Record> before = prefix_of(c.bytes, c.exact);
    const std::string kept = RefLines(before, kN);
    if (c.exact) {
      // Checks that the prefix came out at the planned size, for example 256 bytes.
      ASSERT_EQ(kept.size(), c.bytes);
    }
    Scratch scratch;
    // A good record after the bad one must not be written either.
    const std::string after = c.bad_record.ends_with("\n") ? "7 8 9 10 11 12\r\n" : "";
    scratch.Write("in", PlainInput(before) + c.bad_record + after);
    // An earlier run's data in the output must be replaced by exactly the lines before the bad
    // record.
    scratch.Write("out", "data of an earlier run\r\n");
    ExpectReport(RunIn(scratch, "hashbin6", {"in", "out", "49"}), "hashbin6", kReadRecord,
                 "Invalid numeric input");
    EXPECT_TRUE(SameBytes(scratch.Read("out"), kept));
  }
}

TEST(E2eFailures, WriteFailuresAreReportedWithTheSystemsCode) {
  enum class Sink { kDevFull, kFileSizeLimit, kClosedPipe };
  // 20 records give about 470 bytes of output.
  const std::vector<Record> few = Draws(20, 6, 49, 1);
  // More than any output buffer the tool may use (its memory stays below 4 MB), so that a block
  // write fails before the close.
  const std::vector<Record> many = Draws(250000, 6, 49, 2);
  const struct {
    std::string name;
    Sink sink;
    const std::vector<Record>* records;
    rlim_t limit;
    std::string message;
    int site;
  } cases[] = {
      // A character device gets each line at its end, so the first line already fails.
      {"/dev/full", Sink::kDevFull, &few, 0, "I/O error 112", kWriteLine},
      {"file-size limit, a small output fails at its close", Sink::kFileSizeLimit, &few, 100,
       "I/O error 223", kCloseOutput},
      {"file-size limit, a large output fails in a block write", Sink::kFileSizeLimit, &many, 65536,
       "I/O error 223", kWriteLine},
      {"pipe without reader, small output", Sink::kClosedPipe, &few, 0, "I/O error 232",
       kCloseOutput},
      {"pipe without reader, large output", Sink::kClosedPipe, &many, 0, "I/O error 232",
       kWriteLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file-size limit is a POSIX resource limit; Windows has none.
    if (c.sink == Sink::kFileSizeLimit && OnWindows()) continue;
    Scratch scratch;
    scratch.Write("in", PlainInput(*c.records));
    RunOptions options;
    options.cwd = scratch.root().string();
    std::string output = "out";
    int pipe_ends[2] = {-1, -1};
    switch (c.sink) {
      case Sink::kDevFull:
        output = "/dev/full";
        break;
      case Sink::kFileSizeLimit:
        options.file_size_limit = c.limit;
        break;
      case Sink::kClosedPipe:
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        // The read end closes before the run starts, so every write to the child's stdout pipe
        // fails.
        close(pipe_ends[0]);  // the reader is gone before the run starts
        options.stdout_fd = pipe_ends[1];
        output = StdoutName();
        break;
    }
    const Outcome outcome = RunProgram("hashbin6", {"in", output, "49"}, options);
    // The child has its own copy of the write end; the test closes its own after the run.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    // The child starts with SIGPIPE and SIGXFSZ at their defaults, so a run that let either signal
    // end it would show here.
    EXPECT_EQ(outcome.signal, 0) << "no run may end by a signal";
    if (c.sink == Sink::kClosedPipe && OnWindows()) {
      // Wine gives a pipe without a reader the code of a pipe being closed (232) or of a pipe
      // with no process at its other end (233).
      ExpectReport(
          outcome, "hashbin6", c.site,
          outcome.err.find("I/O error 233") != std::string::npos ? "I/O error 233" : c.message);
      continue;
    }
    ExpectReport(outcome, "hashbin6", c.site, c.message);
    // The file-size limit lets writes reach it: 100 bytes of the small output and 65536 of the
    // large one, each a prefix of the full lines.
    if (c.sink == Sink::kFileSizeLimit) {
      // The system takes bytes up to the limit; every one of them is kept.
      EXPECT_TRUE(SameBytes(scratch.Read("out"), RefLines(*c.records, kN).substr(0, c.limit)));
    }
  }
}

TEST(E2eFailures, AReadFailureIsReportedWithTheSystemsCode) {
  SKIP_ON_WINDOWS("Wine reads /proc/self/mem as a device that is not ready (21)");
  // Reading a process's own memory at offset 0 fails with EIO.
  Scratch scratch;
  scratch.Write("out", "data of an earlier run\r\n");
  // /proc/self/mem names the memory of whichever process opens it, here the program's own.
  ExpectReport(RunIn(scratch, "hashbin6", {"/proc/self/mem", "out", "49"}), "hashbin6", kReadRecord,
               "I/O error 1117");
  EXPECT_EQ(scratch.Read("out"), "");
}

TEST(E2eFailures, TheReportGoesToStderrAloneAndNamesTheRunningFile) {
  {
    SCOPED_TRACE("stderr redirected to a file");
    Scratch scratch;
    // Ten numbers across two lines make hashbin10's first record, which fails at "nine".
    scratch.Write("in", "1 2 3 4 5 6\r\n7 8 nine 10\r\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    // stderr goes to a file; the report must appear there and not in the output file.
    options.stderr_path = (scratch / "errors").string();
    const Outcome outcome = RunProgram("hashbin10", {"in", "out", "49"}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(scratch.Read("errors"),
              Report(ModuleName("hashbin10"), kReadRecord, "Invalid numeric input"));
    EXPECT_EQ(scratch.Read("out"), "");  // ten numbers: both lines make the first record
  }
  {
    SCOPED_TRACE("a copy under another name, started under a third");
    Scratch scratch;
    // The copy's name, with .exe for the Windows target. argv[0] is set to a third name, which
    // must not appear in the report.
    const std::string copy = ModuleName("draw-sorter");
    fs::copy_file(ProgramPath("hashbin20"), scratch / copy);
    // Owner read, write and execute, so the copy can be run.
    fs::permissions(scratch / copy, fs::perms::owner_all);
    // Twenty numbers make one good record for hashbin20, then "$$" fails the second.
    scratch.Write("in", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n$$\r\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    options.argv0 = "hashbin6";
    const Outcome failed = Child((scratch / copy).string(), {"in", "out", "2"}, options).Finish();
    ExpectReport(failed, "draw-sorter", kReadRecord, "Invalid numeric input");
    // N = 2 gives bucket 1 for this record, as in the known lines.
    EXPECT_EQ(scratch.Read("out"),
              "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 / 1\r\n");
    const Outcome refused = Child((scratch / copy).string(), {}, options).Finish();
    // With no arguments the copy refuses and names itself in the usage line.
    ExpectRefusal(refused, "draw-sorter", {"usage: " + copy + " INPUT OUTPUT N"});
  }
}

// ---------------------------------------------------------------------------------------------
// Streaming: each record's line reaches a pipe before the program waits for the next record.

TEST(E2eStreaming, EachLineComesOutBeforeTheInputEnds) {
  // Fails only by never getting the line; the wait is a guard, not a measure of speed.
  constexpr int kPatienceMs = 20'000;
  RunOptions options;
  options.stdin_pipe = true;
  // Stdin is a pipe the test writes and stdout a pipe it reads; on Windows both are named "-". The
  // test writes one record, then waits for exactly its line before writing the next.
  Child child(ProgramPath("hashbin6"), {StdinName(), StdoutName(), "49"}, options);
  // The third step splits a record over two lines, so its line may appear only once the second
  // line is written.
  const struct {
    std::string record;
    std::string line;
  } steps[] = {
      {"1 2 3 4 5 6\r\n", kLine123456},
      {"7 8 9 10 11 12\n", RefLine(Iota(7, 6), kN)},
      {"13 14 15\r\n16 17 18\r\n", RefLine(Iota(13, 6), kN)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.record);
    ASSERT_EQ(write(child.stdin_fd(), step.record.data(), step.record.size()),
              static_cast<ssize_t>(step.record.size()));
    // ReadFrom takes exactly the line's bytes, so a line that came early or twice shows as a
    // mismatch in this step or the next.
    ASSERT_EQ(ReadFrom(child.stdout_fd(), step.line.size(), kPatienceMs), step.line);
  }
  // End of file. Finish then reads only what came after the three lines, which must be nothing.
  child.CloseStdin();
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST(E2eStreaming, ATerminalGetsEachLineWhenItsRecordIsTyped) {
  SKIP_ON_WINDOWS("a pseudo-terminal is no console to a Windows program under Wine");
  constexpr int kPatienceMs = 20'000;
  // The test keeps the master side; the program gets the slave side as both stdin and stdout.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  const int program_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(program_side, 0);
  // Lines as typed, but no echo and the program's bytes passed on unchanged.
  struct termios mode {};
  ASSERT_EQ(tcgetattr(program_side, &mode), 0);
  // Without echo, the typed text is not read back along with the output. Canonical mode is left as
  // found, so input arrives line by line.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // With output processing off, the program's bytes reach the master as written.
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(program_side, TCSANOW, &mode), 0);

  RunOptions options;
  options.stdin_fd = program_side;
  options.stdout_fd = program_side;
  Child child(ProgramPath("hashbin6"), {"/dev/stdin", "/dev/stdout", "49"}, options);
  // Closed in the test once the child has it, so only the child holds the slave side.
  close(program_side);
  const struct {
    std::string typed;
    std::string line;
  } steps[] = {
      {"1 2 3 4 5 6\n", kLine123456},
      {"13 14 15\n16 17 18\n", RefLine(Iota(13, 6), kN)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    ASSERT_EQ(write(terminal, step.typed.data(), step.typed.size()),
              static_cast<ssize_t>(step.typed.size()));
    ASSERT_EQ(ReadFrom(terminal, step.line.size(), kPatienceMs), step.line);
  }
  const char end_of_file = static_cast<char>(mode.c_cc[VEOF]);  // typed at the start of a line
  // The end-of-file character at the start of a line makes the program's read return 0, which ends
  // its input.
  ASSERT_EQ(write(terminal, &end_of_file, 1), 1);
  // stdout went to the terminal, so only stderr and the status are checked here.
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  EXPECT_EQ(outcome.err, "");
  close(terminal);
}

// ---------------------------------------------------------------------------------------------
// Standard streams: closed ones never take a file's place; their names use what the shell holds.

TEST(E2eStandardStreams, ClosedOnesNeverLetTheReportIntoTheOutput) {
  SKIP_ON_WINDOWS("closed descriptors 0 to 2 are a POSIX start-up state");
  // Each set closes 2 and at least one of 0 and 1. The files the program opens take the lowest
  // free numbers, so its output could sit on descriptor 2, where a report sent to stderr would end
  // up.
  for (const std::vector<int>& closed : {std::vector<int>{0, 2}, {1, 2}, {0, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    Scratch scratch;
    scratch.Write("bad.in", "1 2 3 4 5 6\n7 8 bad 9 10 11\n");
    RunOptions options;
    options.cwd = scratch.root().string();
    options.closed_fds = closed;
    const Outcome outcome = RunProgram("hashbin6", {"bad.in", "out.txt", "49"}, options);
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome;
    // The bad second record fails the run after its first line; out.txt must hold only that line.
    EXPECT_EQ(scratch.Read("out.txt"), kLine123456);
    EXPECT_EQ(scratch.Read("bad.in"), "1 2 3 4 5 6\n7 8 bad 9 10 11\n");
  }
}

// A descriptor opened by the test as a shell opens a redirection.
int OpenAsShell(const fs::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  // EXPECT rather than ASSERT, so a value can still be returned. A failed open gives -1, and the
  // test's later writes on it fail their own assertions.
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

TEST(E2eStandardStreams, NamesOfTheOutputStreamWriteWhereTheShellStands) {
  SKIP_ON_WINDOWS("/dev/fd and /proc names do not reach a Windows program's streams");
  // Three scenes for each name of standard output: a group redirection, an appending redirection,
  // and a write redirection onto the input itself.
  for (const std::string name : {"/dev/stdout", "-", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    Scratch scratch;
    WriteInput(scratch);
    {
      SCOPED_TRACE("{ echo header; hashbin6 in OUTPUT 49; echo footer; } > grp.txt");
      // The child's descriptor 1 shares this open file description. A lock the run left on it
      // would outlive the run while fd stays open, which LockHeldOn would report.
      const int fd = OpenAsShell(scratch / "grp.txt", O_WRONLY | O_CREAT | O_TRUNC);
      ASSERT_EQ(write(fd, "header\n", 7), 7);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      ExpectSuccess(RunProgram("hashbin6", {"in", name, "49"}, options));
      // The run's lock on the file is gone although the shell's descriptor lives on.
      EXPECT_EQ(LockHeldOn(scratch / "grp.txt"), F_UNLCK);
      ASSERT_EQ(write(fd, "footer\n", 7), 7);
      close(fd);
      EXPECT_EQ(scratch.Read("grp.txt"), "header\n" + kLine123456 + "footer\n");
    }
    {
      SCOPED_TRACE("hashbin6 in OUTPUT 49 >> log.txt");
      scratch.Write("log.txt", "an earlier line\n");
      const int fd = OpenAsShell(scratch / "log.txt", O_WRONLY | O_APPEND);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      ExpectSuccess(RunProgram("hashbin6", {"in", name, "49"}, options));
      close(fd);
      EXPECT_EQ(scratch.Read("log.txt"), "an earlier line\n" + kLine123456);
    }
    {
      SCOPED_TRACE("hashbin6 in OUTPUT 49 1<> in: the input itself");
      // Write-only without truncation, as `1<>` opens it, on the input itself. The run must
      // recognise its input and refuse without writing.
      const int fd = OpenAsShell(scratch / "in", O_WRONLY);
      RunOptions options;
      options.cwd = scratch.root().string();
      options.stdout_fd = fd;
      const auto before = scratch.Snapshot();
      const Outcome outcome = RunProgram("hashbin6", {"in", name, "49"}, options);
      close(fd);
      EXPECT_TRUE(outcome.exited && outcome.status == 2) << outcome;
      EXPECT_NE(outcome.err.find("input"), std::string::npos) << outcome.err;
      EXPECT_EQ(scratch.Snapshot(), before);
    }
  }
}

TEST(E2eStandardStreams, NamesOfTheInputStreamReadOnFromWhereTheShellStands) {
  SKIP_ON_WINDOWS("/dev/fd and /proc names do not reach a Windows program's streams");
  for (const std::string name : {"/dev/stdin", "-", "/dev/fd/0", "/proc/self/fd/0"}) {
    SCOPED_TRACE("{ read header; hashbin6 " + name + " out 49; } < hdr.in");
    Scratch scratch;
    const std::string text = "a header line\n1 2 3 4 5 6\n";
    scratch.Write("hdr.in", text);
    const int fd = OpenAsShell(scratch / "hdr.in", O_RDONLY);
    ASSERT_EQ(lseek(fd, 14, SEEK_SET), 14);  // where `read` leaves the shell's offset
    RunOptions options;
    options.cwd = scratch.root().string();
    options.stdin_fd = fd;
    ExpectSuccess(RunProgram("hashbin6", {name, "out", "49"}, options));
    EXPECT_EQ(scratch.Read("out"), kLine123456);
    // The shared offset reaches 26: the 14 bytes skipped plus the 12 of "1 2 3 4 5 6\n". The run
    // read on through the shell's description.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.size()));
    // No lock remains on the input, although the test still holds the description.
    EXPECT_EQ(LockHeldOn(scratch / "hdr.in"), F_UNLCK);
    close(fd);
  }
}

// ---------------------------------------------------------------------------------------------
// Signals: SIGINT, SIGTERM and SIGHUP stop a run at a safe point; what it leaves is whole lines.

// Whole lines, the start of the full output.
::testing::AssertionResult WholeLinesOf(std::string_view output, std::string_view full) {
  // An output that is not a prefix of the full text is shown by its first difference against a
  // prefix of the same length.
  if (!full.starts_with(output)) return SameBytes(output, full.substr(0, output.size()));
  // An empty output counts as whole; otherwise it must end at a CR LF.
  if (!output.empty() && !output.ends_with("\r\n")) {
    return ::testing::AssertionFailure() << "the output ends inside a line, at " << output.size();
  }
  return ::testing::AssertionSuccess();
}

// The run either ended by `signal`, writing nothing to stderr, or had finished before it came.
void ExpectEndedBy(const Outcome& outcome, int signal_number) {
  // Either the signal ended the run, or the run had already exited 0. In both cases nothing may
  // appear on stderr.
  EXPECT_TRUE((!outcome.exited && outcome.signal == signal_number) ||
              (outcome.exited && outcome.status == 0))
      << outcome;
  EXPECT_EQ(outcome.err, "");
}

TEST(E2eSignals, AStopAtAnyMomentLeavesWholeLinesAndEndsByTheSignal) {
  SKIP_ON_WINDOWS("POSIX signals");
  // 400000 lines, about 9 MB, so most signals arrive while the run is still going.
  const std::vector<Record> records = Draws(400000, 6, 49, 31);
  const std::string full = RefLines(records, kN);
  Scratch scratch;
  scratch.Write("big", PlainInput(records));
  std::mt19937 rng(7);
  int stopped = 0;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + ", trial " + std::to_string(trial));
      RunOptions options;
      options.cwd = scratch.root().string();
      // Odd trials write to a pipe that the test reads slowly; even trials write to the file out.
      const bool to_pipe = trial % 2 == 1;
      Child child(ProgramPath("hashbin6"), {"big", to_pipe ? "/dev/stdout" : "out", "49"}, options);
      std::string early;
      if (to_pipe) {
        // The test reads slowly, so the run waits in its writes to the pipe.
        early =
            ReadFrom(child.stdout_fd(),
                     std::uniform_int_distribution<std::size_t>(1, full.size() / 2)(rng), 20'000);
      } else {
        // Waits 0 to 25 ms before sending the signal.
        usleep(std::uniform_int_distribution<useconds_t>(0, 25'000)(rng));
      }
      kill(child.pid(), signal_number);
      const Outcome outcome = child.Finish();
      ExpectEndedBy(outcome, signal_number);
      // Counts the runs the signal actually ended.
      stopped += outcome.exited ? 0 : 1;
      // For a pipe, the output is what the test read before the signal plus what Finish drained
      // after it.
      const std::string output = to_pipe ? early + outcome.out : scratch.Read("out");
      EXPECT_TRUE(WholeLinesOf(output, full));
      // A run that finished must have written everything.
      if (outcome.exited) {
        EXPECT_TRUE(SameBytes(output, full));
      }
    }
  }
  // At least one of the 24 trials must have been stopped, or no stop was tested.
  EXPECT_GT(stopped, 0) << "no run was still going when its signal came";
}

TEST(E2eSignals, AStopEndsAWaitForInputAndKeepsTheLinesMadeSoFar) {
  SKIP_ON_WINDOWS("POSIX signals");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Scratch scratch;
    RunOptions options;
    options.stdin_pipe = true;  // never closed: the run waits for more
    options.cwd = scratch.root().string();
    Child waiting(ProgramPath("hashbin6"), {"-", "out", "49"}, options);
    // Two whole records and the start of a third; only the two whole ones may be written.
    const std::string typed = "1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n13 14";
    ASSERT_EQ(write(waiting.stdin_fd(), typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    // Waits until the run sits in its read of more input.
    for (int i = 0; i < 2000 && scratch.Read("out").size() < 2 * kLine123456.size(); ++i) {
      usleep(5'000);
    }
    // Another 50 ms for the run to reach its read after writing its second line.
    usleep(50'000);
    kill(waiting.pid(), signal_number);
    const Outcome outcome = waiting.Finish();
    EXPECT_TRUE(!outcome.exited && outcome.signal == signal_number) << outcome;
    EXPECT_EQ(outcome.err, "");
    // The partial third record is dropped, not padded with zeros and written.
    EXPECT_EQ(scratch.Read("out"), kLine123456 + RefLine(Iota(7, 6), kN));
  }
}

// A signal that whoever starts the run ignores stays ignored: `nohup` keeps a run going when
// its terminal goes away.
TEST(E2eSignals, AnIgnoredSignalStaysIgnored) {
  SKIP_ON_WINDOWS("POSIX signals");
  Scratch scratch;
  RunOptions options;
  options.stdin_pipe = true;
  options.cwd = scratch.root().string();
  // SIGHUP is set to ignore in the child before exec, as nohup does, and stays ignored across the
  // exec.
  options.ignored_signals = {SIGHUP};
  Child child(ProgramPath("hashbin6"), {"-", "out", "49"}, options);
  ASSERT_EQ(write(child.stdin_fd(), "1 2 3 4 5 6\r\n", 13), 13);
  // Up to 10 s for the first line, so the signal comes while the run waits for more input.
  for (int i = 0; i < 2000 && scratch.Read("out").size() < kLine123456.size(); ++i) usleep(5'000);
  kill(child.pid(), SIGHUP);
  // Time for the signal to be delivered before the next record is written.
  usleep(100'000);
  ASSERT_EQ(write(child.stdin_fd(), "7 8 9 10 11 12\r\n", 16), 16);
  child.CloseStdin();
  ExpectSuccess(child.Finish());
  // Both lines show that the run kept going after the signal.
  EXPECT_EQ(scratch.Read("out"), kLine123456 + RefLine(Iota(7, 6), kN));
}

// The state letter of process `pid` in /proc: 'S' while it sleeps in a system call.
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself contain ')' and spaces, so the last ')' is searched
  // for; the state letter follows it after one space. '?' comes back when the file cannot be read.
  const std::size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() ? stat[close_paren + 2]
                                                                           : '?';
}

TEST(E2eSignals, ASecondSignalEndsAWriteOutThatCannotFinish) {
  SKIP_ON_WINDOWS("POSIX signals");
  const std::vector<Record> records = Draws(100000, 6, 49, 41);
  Scratch scratch;
  scratch.Write("big", PlainInput(records));
  RunOptions options;
  options.cwd = scratch.root().string();
  // Its output is a pipe that nobody reads: the run is soon stuck in a write.
  Child child(ProgramPath("hashbin6"), {"big", "-", "49"}, options);
  // The run counts as stuck when at least 4096 bytes wait unread in the pipe and the process is
  // sleeping.
  const auto stuck = [&] {
    int waiting = 0;
    return ioctl(child.stdout_fd(), FIONREAD, &waiting) == 0 && waiting >= 4096 &&
           ProcessState(child.pid()) == 'S';
  };
  // Polls every 5 ms, for up to 10 s.
  for (int i = 0; i < 2000 && !stuck(); ++i) usleep(5'000);
  ASSERT_TRUE(stuck());
  kill(child.pid(), SIGTERM);
  usleep(200'000);
  // Still writing out the lines it holds, which nobody takes.
  int status = 0;
  // WNOHANG returns 0 while the child lives and does not reap it, so Finish can still do that.
  EXPECT_EQ(waitpid(child.pid(), &status, WNOHANG), 0);
  // The second SIGTERM must end the run while it is still blocked writing.
  kill(child.pid(), SIGTERM);
  const Outcome outcome = child.Finish();
  EXPECT_TRUE(!outcome.exited && outcome.signal == SIGTERM) << outcome;
  EXPECT_EQ(outcome.err, "");
  // Finish drained the pipe, and whatever came out must be a prefix of the full lines.
  EXPECT_TRUE(RefLines(records, kN).starts_with(outcome.out));
}

// ---------------------------------------------------------------------------------------------
// Runs at the same time: they never share a file that one of them writes. Each case is run many
// times so that the runs meet at every stage.

constexpr int kRaceTrials = 25;

TEST(E2eConcurrency, TwoRunsWritingOneOutput) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  Scratch scratch;
  scratch.Write("probe", "");
  if (!OfdLock(scratch / "probe", F_RDLCK).held()) GTEST_SKIP() << "no OFD locks here";
  const std::vector<Record> a = Draws(60000, 6, 49, 51);
  const std::vector<Record> b = Draws(60000, 6, 49, 52);
  const std::string lines_a = RefLines(a, kN), lines_b = RefLines(b, kN);
  scratch.Write("a", PlainInput(a));
  scratch.Write("b", PlainInput(b));
  RunOptions options;
  options.cwd = scratch.root().string();
  int refusals = 0;
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    // The two runs start one right after the other, so their opening of out races. 25 trials let
    // them meet at different stages.
    Child first(ProgramPath("hashbin6"), {"a", "out", "49"}, options);
    Child second(ProgramPath("hashbin6"), {"b", "out", "49"}, options);
    const Outcome outcome_a = first.Finish();
    const Outcome outcome_b = second.Finish();
    const bool a_ok = outcome_a.exited && outcome_a.status == 0;
    const bool b_ok = outcome_b.exited && outcome_b.status == 0;
    // At least one run must succeed. The other may be refused, but must never fail in any other
    // way.
    ASSERT_TRUE(a_ok || b_ok) << outcome_a << " / " << outcome_b;
    if (!a_ok) ExpectRefusal(outcome_a, "hashbin6", {"out"});
    if (!b_ok) ExpectRefusal(outcome_b, "hashbin6", {"out"});
    refusals += (a_ok ? 0 : 1) + (b_ok ? 0 : 1);
    const std::string out = scratch.Read("out");
    if (a_ok && b_ok) {
      // If both succeed, they did not overlap, and out holds one run's lines whole, never a mix of
      // the two.
      EXPECT_TRUE(out == lines_a || out == lines_b) << out.size() << " bytes, neither run's";
    } else {
      // The output belongs to the one run that succeeded.
      EXPECT_TRUE(SameBytes(out, a_ok ? lines_a : lines_b));
    }
  }
  // Printed for information only; no particular number of refusals is required.
  std::printf("two writers of one output: %d refusals in %d trials\n", refusals, kRaceTrials);
}

TEST(E2eConcurrency, ARunNeverWritesTheFileThatAnotherReads) {
  SKIP_ON_WINDOWS("share modes, not POSIX locks, keep runs apart (E2eWindows)");
  Scratch scratch;
  scratch.Write("probe", "");
  if (!OfdLock(scratch / "probe", F_RDLCK).held()) GTEST_SKIP() << "no OFD locks here";
  const std::vector<Record> x = Draws(60000, 6, 49, 61);
  const std::vector<Record> other = Draws(20000, 6, 49, 62);
  const std::string x_text = PlainInput(x), x_lines = RefLines(x, kN);
  const std::string other_lines = RefLines(other, kN);
  scratch.Write("other", PlainInput(other));
  RunOptions options;
  options.cwd = scratch.root().string();
  int refusals = 0;
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    // x is rewritten each trial, because a writer that succeeds replaces it with other's lines.
    scratch.Write("x", x_text);
    Child reader(ProgramPath("hashbin6"), {"x", "copy", "49"}, options);
    Child writer(ProgramPath("hashbin6"), {"other", "x", "49"}, options);
    const Outcome read = reader.Finish();
    const Outcome written = writer.Finish();
    const bool read_ok = read.exited && read.status == 0;
    const bool write_ok = written.exited && written.status == 0;
    if (write_ok) {
      EXPECT_TRUE(SameBytes(scratch.Read("x"), other_lines));
    } else {
      ExpectRefusal(written, "hashbin6", {"x"});
      // A refused writer leaves x exactly as written.
      EXPECT_TRUE(SameBytes(scratch.Read("x"), x_text));
      ++refusals;
    }
    if (read_ok) {
      // The original, or, when the writer was done before the reader began, the writer's lines
      // read back as records.
      const std::string copy = scratch.Read("copy");
      EXPECT_TRUE(copy == x_lines || (write_ok && copy == other_lines))
          << copy.size() << " bytes, from neither version of x";
    } else {
      ExpectRefusal(read, "hashbin6", {"x"});
      // A reader is refused only while the writer held x, so the writer must then have succeeded.
      EXPECT_TRUE(write_ok);
      ++refusals;
    }
  }
  std::printf("a reader and a writer of one file: %d refusals in %d trials\n", refusals,
              kRaceTrials);
}

TEST(E2eConcurrency, TwoRunsReadingOneInputBothSucceed) {
  // No lock probe and no skip on Windows: two readers of one input must both succeed on any
  // target.
  const std::vector<Record> records = Draws(60000, 6, 49, 71);
  const std::string lines = RefLines(records, kN);
  Scratch scratch;
  scratch.Write("in", PlainInput(records));
  RunOptions options;
  options.cwd = scratch.root().string();
  for (int trial = 0; trial < kRaceTrials; ++trial) {
    SCOPED_TRACE(trial);
    Child first(ProgramPath("hashbin6"), {"in", "one", "49"}, options);
    Child second(ProgramPath("hashbin6"), {"in", "two", "49"}, options);
    ExpectSuccess(first.Finish());
    ExpectSuccess(second.Finish());
    EXPECT_TRUE(SameBytes(scratch.Read("one"), lines));
    EXPECT_TRUE(SameBytes(scratch.Read("two"), lines));
  }
}

// A FIFO named as both would feed the run its own lines without end.
TEST(E2eArguments, AFifoIsNeverBothTheInputAndTheOutput) {
  SKIP_ON_WINDOWS("a FIFO is a POSIX file");
  Scratch scratch;
  // One FIFO, named as both the run's input and its output.
  ASSERT_EQ(mkfifo((scratch / "p").c_str(), 0600), 0);
  // The feeder may write after the run has closed the FIFO. With SIGPIPE ignored, that write fails
  // instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  std::thread feeder([&] {
    // Waits for the run to open the FIFO for reading, then gives it a record.
    for (int i = 0; i < 4000; ++i) {
      // Opening a FIFO write-only with O_NONBLOCK fails until some process has it open for
      // reading, so the loop retries every 5 ms for up to 20 s.
      const int fd = open((scratch / "p").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        // How many bytes are written does not matter; the record only gives a run that reads the
        // FIFO something to read.
        [[maybe_unused]] const ssize_t ignored = write(fd, "1 2 3 4 5 6\n", 12);
        close(fd);
        return;
      }
      usleep(5'000);
    }
  });
  const Outcome outcome = RunIn(scratch, "hashbin6", {"p", "p", "49"});
  feeder.join();
  // The refusal names p in shell quotes and says that it is the input.
  ExpectRefusal(outcome, "hashbin6", {"'p'", "input"});
}

// ---------------------------------------------------------------------------------------------
// Windows only: share modes keep runs apart, names end at 259 characters, and the Linux and
// Windows programs agree byte for byte.

#define SKIP_UNLESS_WINDOWS()                                                  \
  if (!OnWindows())                                                            \
  GTEST_SKIP() << "for the Windows programs: set HASHBIN_E2E_WINDOWS_BIN_DIR " \
                  "(see .ci/windows.sh)"

// Waits until `done` holds, polling; false after 20 s.
bool AwaitCondition(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    // Polls every 10 ms, 2000 times: 20 s in all.
    if (done()) return true;
    usleep(10'000);
  }
  return false;
}

TEST(E2eWindows, TheInputIsRefusedAsOutputByAnyNameThatLeadsToIt) {
  SKIP_UNLESS_WINDOWS();
  // Names that differ only in case, a relative path with a backslash, and a hard link all lead to
  // in.txt on Windows.
  for (const std::string output : {"in.txt", "IN.TXT", "In.Txt", ".\\in.txt", "link"}) {
    SCOPED_TRACE(output);
    Scratch scratch;
    scratch.Write("in.txt", "1 2 3 4 5 6\r\n");
    // The link is made for every case, so every snapshot includes it.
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
  Child writer(ProgramPath("hashbin6"), {"-", "held", "49"}, waiting);
  // The output file's appearing is the sign that the writer has opened it and now holds it.
  ASSERT_TRUE(AwaitCondition([&] { return scratch.Has("held"); })) << "the run never made held";
  ExpectRefusal(RunIn(scratch, "hashbin6", {"held", "out", "49"}), "hashbin6", {"held"});
  EXPECT_FALSE(scratch.Has("out"));
  ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "held", "49"}), "hashbin6", {"held"});
  ExpectSuccess(writer.Finish());
  // Finish closes stdin; the empty input gives the zero record.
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
  Child reader(ProgramPath("hashbin6"), {"big", "-", "49"}, in_scratch);
  // Once one byte has come, the run has started writing and blocks with its input still open.
  const std::string first = ReadFrom(reader.stdout_fd(), 1, 20'000);
  ASSERT_EQ(first.size(), 1u) << "the run wrote nothing";
  ExpectRefusal(RunIn(scratch, "hashbin6", {"other", "big", "49"}), "hashbin6", {"big"});
  EXPECT_TRUE(SameBytes(scratch.Read("big"), big_before));
  ExpectSuccess(RunIn(scratch, "hashbin6", {"big", "copy", "49"}));
  EXPECT_TRUE(SameBytes(scratch.Read("copy"), lines));
  const Outcome outcome = reader.Finish();
  EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
  // The first byte plus the rest, drained by Finish, make the whole output.
  EXPECT_TRUE(SameBytes(first + outcome.out, lines));
}

TEST(E2eWindows, NamesEndAt259Characters) {
  SKIP_UNLESS_WINDOWS();
  Scratch scratch;
  scratch.Write("in", "1 2 3 4 5 6\r\n");
  const std::string folder = std::string(200, 'd');
  fs::create_directory(scratch / folder);
  const std::string longest = folder + "/" + std::string(58, 'o');
  // 200 + 1 + 58 = 259 characters.
  ASSERT_EQ(longest.size(), 259u);
  ExpectSuccess(RunIn(scratch, "hashbin6", {"in", longest, "49"}));
  EXPECT_EQ(scratch.Read(longest), kLine123456);

  const std::string too_long = longest + "x";
  // A file already exists under the 260-character name. A run that cut the name to 259 characters
  // would overwrite longest, and the snapshot would show it.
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
    // The insertion point is just after the first line end past the middle. If there were none,
    // npos + 1 would wrap to 0 and the line would go at the start.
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
        // The native program runs directly, without the Windows runner.
        options.native = true;
        const Outcome on_linux =
            Child(HASHBIN_BIN_DIR "/"s + program, {"in", "linux.out", n}, options).Finish();
        const Outcome on_windows = RunIn(scratch, program, {"in", "windows.out", n});
        EXPECT_TRUE(on_linux.exited && on_windows.exited);
        EXPECT_EQ(on_linux.status, on_windows.status);
        // Only the failing input, with its "1,2" line, may end with status 1.
        EXPECT_EQ(on_linux.status, input == &failing ? 1 : 0);
        EXPECT_TRUE(SameBytes(scratch.Read("windows.out"), scratch.Read("linux.out")));
        // The same report, apart from the module's name.
        std::string report = on_windows.err;
        const std::string exe = ModuleName(program);
        // Replaces the first occurrence of the .exe module name in the Windows report with the
        // plain program name, so the two reports can be compared byte for byte.
        if (const std::size_t at = report.find(exe); at != std::string::npos) {
          report.replace(at, exe.size(), program);
        }
        EXPECT_EQ(report, on_linux.err);
        // Neither program writes anything to stdout.
        EXPECT_EQ(on_linux.out + on_windows.out, "");
      }
    }
  }
}

}  // namespace
