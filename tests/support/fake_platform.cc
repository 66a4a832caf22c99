// The in-memory platform.
#include "fake_platform.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace hashbin {

// Faults are matched by call kind and call number. Since each counter only grows, a fault fires at
// most once, and a fault planned for a number already passed never fires.
void FakePlatform::Fail(FakeCall call, int nth, int code, std::size_t accepted) {
  faults_.push_back({call, nth, code, accepted});
}

// Returns 0 for a call kind that was never made.
int FakePlatform::Calls(FakeCall call) const {
  const std::lock_guard lock(mutex_);
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

// Throws std::out_of_range for a name with no fake file, instead of returning an empty string.
const std::string& FakePlatform::Content(std::string_view name) const {
  const auto it = files.find(name);
  if (it == files.end()) throw std::out_of_range("no fake file " + std::string(name));
  return it->second.content;
}

// The call is counted even when its fault makes it fail. For example, Fail(kRead, 2, ...) makes
// exactly the second read fail. Callers hold `mutex_`.
const FakePlatform::Fault* FakePlatform::NextCall(FakeCall call) {
  return FaultOf(call, ++calls_[call]);
}

// When two faults share a call and number, the first one planned wins.
const FakePlatform::Fault* FakePlatform::FaultOf(FakeCall call, int number) const {
  for (const Fault& fault : faults_) {
    if (fault.call == call && fault.nth == number) return &fault;
  }
  return nullptr;
}

// Both lookups use at(), so an unknown or closed handle throws.
FakeFile& FakePlatform::FileOf(FileHandle handle) { return files.at(open_.at(handle.value).name); }

// With `writing_only`, only opens made by CreateForWriting count.
bool FakePlatform::HeldOpen(std::string_view name, bool writing_only) const {
  for (const auto& [handle, open] : open_) {
    if (open.name == name && (open.writing || !writing_only)) return true;
  }
  return false;
}

// The checks run in this order: injected fault, missing name, directory, a file held by another
// run, and, for disk files only, one this fake has open for writing. A pipe or device that is
// being written can still be opened for reading.
OpenResult FakePlatform::OpenForReading(std::string_view name) {
  const std::lock_guard lock(mutex_);
  OpenResult result;
  if (const Fault* fault = NextCall(FakeCall::kOpenForReading)) {
    result.error = fault->code;
    result.reason = "injected failure";
    return result;
  }
  const auto it = files.find(name);
  if (it == files.end()) {
    result.error = 2;
    result.reason = "No such file or directory";
  } else if (it->second.is_directory) {
    result.error = 5;
    result.reason = "Is a directory";
  } else if (it->second.in_use || (it->second.kind == FileKind::kDisk && HeldOpen(name, true))) {
    result.error = 33;
    result.reason = "another run is writing it";
  } else {
    result.handle.value = next_handle_++;
    // A new handle starts at offset 0 and is marked as not writing.
    open_[result.handle.value] = {std::string(name), 0};
  }
  return result;
}

// The checks run in this order: injected fault, folder of a new name, directory, same file as the
// input, file in use. Only then is the file made or reused.
OpenResult FakePlatform::CreateForWriting(std::string_view name, FileHandle input) {
  const std::lock_guard lock(mutex_);
  OpenResult result;
  if (const Fault* fault = NextCall(FakeCall::kCreateForWriting)) {
    result.error = fault->code;
    result.reason = "injected failure";
    return result;
  }
  const auto it = files.find(name);
  const bool exists = it != files.end();
  // A new file needs its folder: a name with a slash names one, which must be a fake directory.
  if (const std::size_t slash = name.rfind('/'); !exists && slash != std::string_view::npos) {
    const auto folder = files.find(name.substr(0, slash));
    if (folder == files.end() || !folder->second.is_directory) {
      result.error = 3;
      result.reason = "No such file or directory";
      return result;
    }
  }
  if (exists && it->second.is_directory) {
    result.error = 5;
    result.reason = "Is a directory";
    return result;
  }
  // Devices are shared by input and output; a pipe is not, or the run would read its own lines.
  const bool device = exists && it->second.kind == FileKind::kCharDevice;
  const bool shared = exists && it->second.kind != FileKind::kDisk;
  // The input is matched by the name behind its handle, and an input handle that is not open is
  // skipped. Character devices are exempt.
  if (!device && open_.count(input.value) != 0 && open_.at(input.value).name == name) {
    result.error = 32;
    result.reason = "it is the input file";
    return result;
  }
  // A disk file that this fake holds open in any way is refused, while pipes and devices may be
  // opened several times.
  if (exists && (it->second.in_use || (!shared && HeldOpen(name, false)))) {
    result.error = 33;
    result.reason = "another run is using it";
    return result;
  }
  // For a new name, operator[] creates a kDisk file. Pipes and devices keep their content, so
  // writes append to it.
  FakeFile& file = files[std::string(name)];
  if (!shared) file.content.clear();
  result.handle.value = next_handle_++;
  open_[result.handle.value] = {std::string(name), 0, true};
  return result;
}

FileKind FakePlatform::KindOf(FileHandle file) {
  const std::lock_guard lock(mutex_);
  return FileOf(file).kind;
}

IoResult FakePlatform::Read(FileHandle handle, char* buffer, std::size_t size) {
  // on_read runs before the lock is taken, so a throw from it leaves the mutex free.
  if (on_read) on_read();
  const std::lock_guard lock(mutex_);
  Open& open = open_.at(handle.value);
  const FakeFile& file = files.at(open.name);
  // The read is counted and waiting writers are woken before the fault check, so even a failing
  // read moves `writes_wait_for_reads` along.
  const int number = ++calls_[FakeCall::kRead];
  read_made_.notify_all();
  const Fault* const fault = FaultOf(FakeCall::kRead, number);
  if (fault != nullptr) {
    log.push_back("read " + open.name + " failed");
    return {0, fault->code};
  }
  if (stop != 0 && file.kind == FileKind::kPipe && pipes_wait) {
    log.push_back("read " + open.name + " cancelled");
    return {0, kReadCancelled};
  }
  std::size_t count = std::min(size, file.content.size() - open.offset);
  // A `read_size` of 0 is raised to 1. For example, with content "abcdef" and read_size returning
  // 2, reads give "ab", "cd", "ef", and then 0 at the end.
  if (read_size) count = std::min(count, std::max<std::size_t>(read_size(number), 1));
  file.content.copy(buffer, count, open.offset);
  open.offset += count;
  log.push_back("read " + open.name + " " + std::to_string(count));
  return {count, 0};
}

bool FakePlatform::ReadWouldWait(FileHandle handle) {
  const std::lock_guard lock(mutex_);
  // Only inputs of kind kPipe wait, and only while `pipes_wait` is set. Each wait is logged.
  const bool waits = pipes_wait && FileOf(handle).kind == FileKind::kPipe;
  if (waits) log.push_back("wait " + open_.at(handle.value).name);
  return waits;
}

IoResult FakePlatform::Write(FileHandle handle, const char* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  // Writes from the thread that made the fake never wait. Others wait up to five seconds for the
  // read count, and a count of 0 is met at once.
  if (std::this_thread::get_id() != maker_ &&
      !read_made_.wait_for(lock, std::chrono::seconds(5),
                           [this] { return calls_[FakeCall::kRead] >= writes_wait_for_reads; })) {
    write_wait_timed_out = true;
  }
  const std::string& name = open_.at(handle.value).name;
  FakeFile& file = files.at(name);
  if (const Fault* fault = NextCall(FakeCall::kWrite)) {
    // A failing write still appends up to `accepted` bytes but reports 0 written with the error.
    // For example, with `accepted` 10 and a 4-byte write, 4 bytes are appended.
    const std::size_t accepted = std::min(fault->accepted, size);
    file.content.append(data, accepted);
    log.push_back("write " + name + " failed after " + std::to_string(accepted));
    return {0, fault->code};
  }
  // A nonzero `write_limit` makes short writes, so callers must loop to write everything.
  const std::size_t count = write_limit != 0 ? std::min(size, write_limit) : size;
  file.content.append(data, count);
  log.push_back("write " + name + " " + std::to_string(count));
  return {count, 0};
}

int FakePlatform::Close(FileHandle handle) {
  const std::lock_guard lock(mutex_);
  const std::string name = open_.at(handle.value).name;
  // The handle is released before the fault check, so even a failed close leaves it closed and
  // unusable.
  open_.erase(handle.value);
  if (const Fault* fault = NextCall(FakeCall::kClose)) {
    log.push_back("close " + name + " failed");
    return fault->code;
  }
  log.push_back("close " + name);
  return 0;
}

std::unique_ptr<char[]> FakePlatform::Allocate(std::size_t size) {
  const std::lock_guard lock(mutex_);
  // Any planned fault makes the allocation return null, and its code is not used.
  if (NextCall(FakeCall::kAllocate) != nullptr) return nullptr;
  return std::make_unique<char[]>(size);
}

}  // namespace hashbin
