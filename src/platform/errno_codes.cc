// The errno to system error code table.
#include "platform/errno_codes.h"

#include <array>
#include <cerrno>

#include "platform/error_codes.h"

namespace hashbin {
namespace {

struct ErrnoCode {
  int errnum;
  int code;
};

// Several errno values may share one code: EMFILE and ENFILE both become kTooManyOpenFiles.
constexpr std::array<ErrnoCode, 16> kErrnoCodes = {{
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory},
    {EROFS, kWriteProtected},
    {EINVAL, kInvalidParameter},
    {ENOSPC, kDiskFull},
    {ENAMETOOLONG, kFileNameTooLong},
    {EFBIG, kFileTooLarge},
    {EPIPE, kPipeClosing},
    {EIO, kIoDeviceError},
    {EDQUOT, kDiskQuotaExceeded},
}};

}  // namespace

// Scans the table in order and returns the first matching code.
int SystemErrorCode(int errnum) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.errnum == errnum) return entry.code;
  }
  // An errno missing from the table is offset into the application range, so a missing errno of 7
  // gives 0x20000007.
  return kErrnoCodeBase + errnum;
}

}  // namespace hashbin
