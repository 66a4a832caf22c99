// Open-file-description locks as another process holds them, and questions about who holds one:
// the end-to-end tests of locks, of shared files and of the standard streams use them.
#pragma once

#include <filesystem>

namespace hashbin::test {

// A lock of `type` (F_RDLCK, F_WRLCK) on the whole file while it lives.
class OfdLock {
 public:
  OfdLock(const std::filesystem::path& path, short type);
  ~OfdLock();
  OfdLock(const OfdLock&) = delete;
  OfdLock& operator=(const OfdLock&) = delete;
  // False where the file system offers no such locks.
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Whether the file system of `dir` offers such locks: tried on a file "probe" made there.
bool OfdLocksWorkIn(const std::filesystem::path& dir);

// The type of lock someone holds on `path`, F_UNLCK when none.
short LockHeldOn(const std::filesystem::path& path);

// Waits until another process holds a lock of `type` on `path`; false after 20 s without one.
bool AwaitLock(const std::filesystem::path& path, short type);

}  // namespace hashbin::test
