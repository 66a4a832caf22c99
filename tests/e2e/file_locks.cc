// Open-file-description locks through fcntl.
#include "file_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace hashbin::test {

OfdLock::OfdLock(const std::filesystem::path& path, short type) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

OfdLock::~OfdLock() {
  if (fd_ >= 0) close(fd_);
}

bool OfdLocksWorkIn(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / "probe";
  std::ofstream{probe}.close();
  return OfdLock(probe, F_RDLCK).held();
}

short LockHeldOn(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return F_UNLCK;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool asked = fcntl(fd, F_OFD_GETLK, &query) == 0;
  close(fd);
  return asked ? query.l_type : F_UNLCK;
}

bool AwaitLock(const std::filesystem::path& path, short type) {
  for (int i = 0; i < 2000; ++i) {
    if (LockHeldOn(path) == type) return true;
    usleep(10'000);
  }
  return false;
}

}  // namespace hashbin::test
