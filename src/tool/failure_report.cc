// Formatting and writing the failure report.
#include "tool/failure_report.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
// Defined only where <cxxabi.h> exists; KindNameOf then tries to demangle, and without it the raw
// typeid name is the kind.
#define HASHBIN_HAVE_DEMANGLE 1
#endif

#include "platform/error_codes.h"
#include "record/record.h"

namespace hashbin {
namespace {

// One row of the table that AppendIoErrorText searches in order: the first row whose code matches
// gives the message, and a code in no row falls back to "I/O error N".
struct IoErrorText {
  int code;
  std::string_view message;
};

constexpr std::array<IoErrorText, 7> IoErrorTexts = {{
    {kFileNotFound, "File not found"},
    {kPathNotFound, "Invalid filename"},
    {kTooManyOpenFiles, "Too many open files"},
    {kAccessDenied, "File access denied"},
    {kReadBeyondEnd, "Read beyond end of file"},
    {kReportedDiskFull, "Disk full"},
    {kInvalidNumericInput, "Invalid numeric input"},
}};

}  // namespace

// Never writes past the fixed buffer: text beyond the room left is dropped silently, so with 1020
// bytes used, appending 10 keeps only the first 4.
void ReportText::Append(std::string_view text) {
  const std::size_t room = sizeof data - size;
  const std::size_t count = std::min(room, text.size());
  std::memcpy(data + size, text.data(), count);
  size += count;
}

// For -5 this appends "-" and then "5". For the most negative int, 0u minus its unsigned form
// gives 2147483648, a value that negating the int could not hold.
void ReportText::AppendDecimal(int value) {
  if (value < 0) Append("-");
  // The magnitude of every int, the most negative included, fits 32 unsigned bits.
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Ten digits are enough for the largest 32-bit magnitude, 4294967295.
  char digits[10];
  Append({digits, static_cast<std::size_t>(hashbin::AppendDecimal(digits, magnitude) - digits)});
}

// Fills from the last slot with the lowest nibble first, so the result is always eight uppercase
// digits with leading zeros: site 2 gives "00000002".
void ReportText::AppendHex8(std::uint32_t value) {
  char digits[8];
  for (int i = 7; i >= 0; --i) {
    digits[i] = "0123456789ABCDEF"[value & 0xFu];
    value >>= 4;
  }
  Append({digits, sizeof digits});
}

// The demangled buffer is malloc'd by the runtime, so it is copied into a std::string and then
// freed; a null result leaves the mangled name as the kind.
std::string KindNameOf(const std::exception& failure) {
  const char* name = typeid(failure).name();
#ifdef HASHBIN_HAVE_DEMANGLE
  int status = 0;
  if (char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status)) {
    std::string kind(readable);
    std::free(readable);
    return kind;
  }
#endif
  return name;
}

void AppendIoErrorText(ReportText& out, int code) {
  for (const IoErrorText& row : IoErrorTexts) {
    if (row.code == code) {
      out.Append(row.message);
      return;
    }
  }
  out.Append("I/O error ");
  out.AppendDecimal(code);
}

// For kind EInOutError, module prog, kWriteLine and "Disk full", this gives "Exception EInOutError
// in module prog at 00000002." CR LF, then "Disk full." CR LF. A full stop is added only to a
// non-empty message that does not already end in one.
void FormatFailureReport(ReportText& out, std::string_view kind, std::string_view module,
                         FailureSite site, std::string_view message) {
  out.Append("Exception ");
  out.Append(kind);
  out.Append(" in module ");
  out.Append(module);
  out.Append(" at ");
  out.AppendHex8(static_cast<std::uint32_t>(site));
  out.Append(".\r\n");
  out.Append(message);
  if (!message.empty() && message.back() != '.') out.Append(".");
  out.Append("\r\n");
}

// The report is built in the fixed ReportText, and the extra CR LF is written separately, so the
// report ends with a blank line.
void ReportFailure(Platform& platform, std::string_view kind, FailureSite site,
                   std::string_view message) {
  ReportText report;
  FormatFailureReport(report, kind, platform.ProgramName(), site, message);
  platform.WriteStandardError(report.view());
  platform.WriteStandardError("\r\n");
}

// The code's message is built in its own ReportText first and then passed on as the report's
// message.
void ReportIoFailure(Platform& platform, FailureSite site, int code) {
  ReportText message;
  AppendIoErrorText(message, code);
  ReportFailure(platform, kInOutErrorKind, site, message.view());
}

}  // namespace hashbin
