// An in-memory platform for tests: files are strings, any call can be made to fail with a chosen
// code, reads can be cut short, writes can be held back, and every call is logged. Calls may come
// from the writer thread as well as the run's own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace hashbin {

struct FakeFile {
  std::string content;
  FileKind kind = FileKind::kDisk;
  bool is_directory = false;
  bool in_use = false;  // another run holds it
};

enum class FakeCall { kOpenForReading, kCreateForWriting, kRead, kWrite, kClose, kAllocate };

class FakePlatform final : public Platform {
 public:
  std::map<std::string, FakeFile, std::less<>> files;
  std::string standard_error;
  std::string standard_output;
  int standard_output_error = 0;  // what every write to the standard output stream returns
  std::string program_name = "hashbin6";
  // One line per call that touches a file: "read in.txt 5", "write out.txt 128", "wait in.txt".
  std::vector<std::string> log;
  // At most this many bytes per read, by the read's number (1, 2, ...); null: the whole request.
  std::function<std::size_t(int read_number)> read_size;
  // At most this many bytes accepted per write; 0: all of them.
  std::size_t write_limit = 0;
  // Inputs of kind kPipe say that a read would wait before each read.
  bool pipes_wait = true;
  // Runs at the start of every read; a test can throw from it, or request a stop.
  std::function<void()> on_read;
  // The stop request that StopRequested answers; while it is set, a read of a pipe that would
  // wait is cancelled.
  int stop = 0;
  // The request that EndByStop was called for, 0 when it was not.
  int ended_by_stop = 0;
  // Writes from any thread but the one that made the fake wait until this many reads have been
  // made (0: they never wait), so that a test can hold blocks on the writer thread while the run
  // reads on. A write that waits in vain for five seconds, because the run waits for it in turn,
  // goes ahead and sets `write_wait_timed_out`.
  int writes_wait_for_reads = 0;
  bool write_wait_timed_out = false;

  // The `nth` call (from 1) of `call` fails with `code`; a failing write accepts `accepted` bytes
  // first. Each fault fires once.
  void Fail(FakeCall call, int nth, int code, std::size_t accepted = 0);
  int Calls(FakeCall call) const;
  const std::string& Content(std::string_view name) const;

  OpenResult OpenForReading(std::string_view name) override;
  OpenResult CreateForWriting(std::string_view name, FileHandle input) override;
  FileKind KindOf(FileHandle file) override;
  IoResult Read(FileHandle file, char* buffer, std::size_t size) override;
  bool ReadWouldWait(FileHandle file) override;
  IoResult Write(FileHandle file, const char* data, std::size_t size) override;
  int Close(FileHandle file) override;
  std::string_view ProgramName() override { return program_name; }
  void WriteStandardError(std::string_view text) override { standard_error += text; }
  int WriteStandardOutput(std::string_view text) override {
    if (standard_output_error == 0) standard_output += text;
    return standard_output_error;
  }
  std::unique_ptr<char[]> Allocate(std::size_t size) override;
  int StopRequested() override { return stop; }
  // The process lives on: the status says which request ended the run, as a shell shows it.
  int EndByStop(int request) override {
    ended_by_stop = request;
    return 128 + request;
  }

 private:
  struct Fault {
    FakeCall call;
    int nth;
    int code;
    std::size_t accepted;
  };
  struct Open {
    std::string name;
    std::size_t offset = 0;
    bool writing = false;
  };

  // Whether one of this platform's own opens holds the file: for writing only, or at all.
  bool HeldOpen(std::string_view name, bool writing_only) const;

  // The fault planned for this call of `call`, if any; counts the call.
  const Fault* NextCall(FakeCall call);
  const Fault* FaultOf(FakeCall call, int number) const;
  FakeFile& FileOf(FileHandle handle);

  mutable std::mutex mutex_;  // guards everything, as the writer thread calls Write
  std::condition_variable read_made_;
  std::vector<Fault> faults_;
  std::map<FakeCall, int> calls_;
  std::map<std::intptr_t, Open> open_;
  std::intptr_t next_handle_ = 3;
  std::thread::id maker_ = std::this_thread::get_id();
};

}  // namespace hashbin
