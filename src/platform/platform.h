// The narrow interface through which the tool reaches the operating system. Abstract so that
// tests can replace it with an in-memory fake that fails any call on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error_codes.h"

namespace hashbin {

// An open file of the platform; what the value means is the platform's business.
struct FileHandle {
  std::intptr_t value = -1;
};

enum class FileKind {
  kDisk,        // a regular file or a block device: never waits for input
  kCharDevice,  // a terminal, /dev/null ...: a terminal may wait for input
  kPipe,        // a pipe, FIFO or socket: written in blocks, input may have to be waited for
  kUnknown,     // nothing the tool knows how to write to
};

// Error codes are those of platform/error_codes.h: the Windows system error codes, everywhere.
struct OpenResult {
  FileHandle handle;
  int error = 0;
  std::string reason;  // the system's words for a refused open, for the user
};

struct IoResult {
  std::size_t bytes = 0;
  int error = 0;
};

// The end of a write to a standard stream: error 0, or the error code and the system's words for
// it, for the user.
struct StreamWrite {
  int error = 0;
  std::string reason;
};

// The habits of the system's own command-line programs, which the tool's help follows: how help
// is asked for, where the manual is, how lines end.
enum class Conventions { kPosix, kWindows };

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading and holds it with a shared lock. A directory, or a file
  // that another run holds for writing, is refused; so is a standard stream that was closed when
  // the process started.
  virtual OpenResult OpenForReading(std::string_view name) = 0;

  // Opens `name` for writing, creating it if missing, and empties it only once it is known to be
  // safe: never when it is the same file as `input`, nor while another run reads or writes it
  // (it is then held with an exclusive lock). A standard stream that was closed when the process
  // started is refused.
  virtual OpenResult CreateForWriting(std::string_view name, FileHandle input) = 0;

  virtual FileKind KindOf(FileHandle file) = 0;

  // True for a terminal (on Windows a console), where someone reads each line as it comes; every
  // other file, device or pipe is written in blocks.
  virtual bool IsTerminal(FileHandle file) = 0;

  // Reads up to `size` bytes. 0 bytes with no error is the end of the data; so is a pipe whose
  // writing end has closed. Interrupted calls are retried inside, unless a stop was requested:
  // then a read that would wait comes back at once with kReadCancelled.
  virtual IoResult Read(FileHandle file, char* buffer, std::size_t size) = 0;

  // True when a read would have to wait for data that is not there yet.
  virtual bool ReadWouldWait(FileHandle file) = 0;

  // Writes some of `size` bytes: at least one, or reports an error, with the bytes that the
  // failed write still took where the system says so. Interrupted calls are retried inside,
  // also after a stop request: what is being written out is whole lines.
  virtual IoResult Write(FileHandle file, const char* data, std::size_t size) = 0;

  // Where the run's writes to `file` begin, when all that the file holds from there on will be
  // the run's own: a regular file that the run created or emptied, that it appends to, or whose
  // position is at its end. Nothing for a file with bytes beyond the position, which the run
  // writes over, or with its position past the end, and for pipes and devices.
  virtual std::optional<std::uint64_t> OwnedFrom(FileHandle file) = 0;

  // Cuts the regular file `file` to `size` bytes and moves its position there, so that whoever
  // writes on goes on from there. Returns 0 or the error code.
  virtual int Truncate(FileHandle file, std::uint64_t size) = 0;

  // Returns 0 or the error code; the handle is gone either way.
  virtual int Close(FileHandle file) = 0;

  // The file name, without directories, of the running program.
  virtual std::string_view ProgramName() = 0;

  // Writes to the standard error stream; failures are ignored.
  virtual void WriteStandardError(std::string_view text) = 0;

  // Writes all of `text` to the standard output stream. A stream that was closed when the process
  // started is a failure, even where the platform has put something in its place.
  virtual StreamWrite WriteStandardOutput(std::string_view text) = 0;

  // The habits of the system the program runs on.
  virtual Conventions SystemConventions() = 0;

  // Memory for the tool's buffers, or null when it cannot be obtained.
  virtual std::unique_ptr<char[]> Allocate(std::size_t size) = 0;

  // The request to stop that the user or the system made (on POSIX the signal: SIGINT, SIGTERM or
  // SIGHUP), 0 while there is none. The run asks at its safe points, where the output holds only
  // whole lines.
  virtual int StopRequested() = 0;

  // Ends the process the system's default way for the stop request `stop`, so that whoever
  // started the run sees what ended it. Returns an exit status only where the process lives on.
  virtual int EndByStop(int stop) = 0;
  // Runs `body` on a thread of its own, which must take none of the signals meant for the run:
  // they are to reach the main thread and interrupt its waits. Throws std::system_error when no
  // thread can be started.
  virtual std::thread StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
  }
};

// The platform of the machine the program runs on.
std::unique_ptr<Platform> MakeSystemPlatform(const char* argv0);

// The arguments after the program's name: `argv` where the system hands them over divided, the
// process's own command line, divided by the tool, where it hands over one string.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace hashbin
