// The error codes that the platform layers, the reader, the writer and the failure report share.
#pragma once

namespace hashbin {

// Codes are the Windows system error codes of the condition, on every platform, so that a failure
// report reads the same everywhere; 0 means success. The report has words of its own for some of
// them, and for the tool's own codes at the end, which no system call gives.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kWriteProtected = 19;
// A write that accepts nothing without saying why.
constexpr int kWriteFault = 29;
// The output is the input, or another run holds a file.
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kInvalidParameter = 87;
constexpr int kDiskFull = 112;
constexpr int kFileNameTooLong = 206;
constexpr int kFileTooLarge = 223;
constexpr int kPipeClosing = 232;
constexpr int kIoDeviceError = 1117;
// A read that a stop request cut short (the system's "operation cancelled"). The run ends as the
// stop asks, so it is never reported.
constexpr int kReadCancelled = 1223;
constexpr int kDiskQuotaExceeded = 1295;

// The tool's own codes, which its reports have always worded.
constexpr int kReadBeyondEnd = 100;
constexpr int kReportedDiskFull = 101;
constexpr int kInvalidNumericInput = 106;

}  // namespace hashbin
