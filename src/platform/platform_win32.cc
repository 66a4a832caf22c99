// The platform on Windows: kernel32 for files and the process, user32 for the code pages.
#include <windows.h>

#include <new>
#include <string>

#include "platform/command_line.h"
#include "platform/platform.h"

namespace hashbin {
namespace {

// The shared codes are this system's own.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND && kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kWriteFault == ERROR_WRITE_FAULT && kSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kLockViolation == ERROR_LOCK_VIOLATION && kDiskFull == ERROR_DISK_FULL);
static_assert(kFileTooLarge == ERROR_FILE_TOO_LARGE && kReadCancelled == ERROR_CANCELLED);
static_assert(kPipeClosing == ERROR_NO_DATA);

// The longest file name a name field of 260 characters holds with its terminating zero.
constexpr std::size_t kMaxFileName = 259;
// A single WriteFile or ReadFile moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle FromHandle(HANDLE handle) { return FileHandle{reinterpret_cast<std::intptr_t>(handle)}; }

// The system's words for an error code, without the line end and full stop it ends with.
std::string SystemReason(DWORD code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  while (length > 0 &&
         (static_cast<unsigned char>(text[length - 1]) <= ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(code);
  return std::string(text, length);
}

OpenResult Refused(DWORD code) {
  OpenResult result;
  result.error = static_cast<int>(code);
  result.reason = SystemReason(code);
  return result;
}

OpenResult Refused(DWORD code, const char* reason) {
  OpenResult result;
  result.error = static_cast<int>(code);
  result.reason = reason;
  return result;
}

// A file that someone holds without sharing what the open asks for. The system's words for it
// ("sharing violation") tell a user nothing of what to do; the holder is this run, when the output
// is the input by another name, or another program.
constexpr const char* kInUseAsOutput =
    "the file is in use, as this run's input or by another program";
constexpr const char* kInUseAsInput = "the file is in use by another program";

bool InUse(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

OpenResult Opened(HANDLE handle) {
  OpenResult result;
  result.handle = FromHandle(handle);
  return result;
}

// "-" names the process's own standard stream: the handle it already holds, never opened anew
// and never emptied.
constexpr std::string_view kStandardStream = "-";

// CreateFileA with the access, share mode and disposition given; the name is checked against the
// name field first, so that a long name is refused rather than cut.
OpenResult OpenFile(std::string_view name, DWORD access, DWORD disposition) {
  if (name.size() > kMaxFileName) return Refused(ERROR_FILENAME_EXCED_RANGE);
  const std::string path(name);
  const HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refused(GetLastError());
  return Opened(handle);
}

// Writes all of `text`, completing short writes; returns 0 or the error code.
int WriteAll(HANDLE handle, std::string_view text) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ERROR_INVALID_HANDLE;
  while (!text.empty()) {
    DWORD count = 0;
    const DWORD wanted =
        static_cast<DWORD>(text.size() < kMaxTransfer ? text.size() : kMaxTransfer);
    if (!WriteFile(handle, text.data(), wanted, &count, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (count == 0) return ERROR_WRITE_FAULT;  // accepted nothing, without saying why
    text.remove_prefix(count);
  }
  return 0;
}

// Whether two handles may lead to the same file, by its volume and index. Handles that cannot
// tell (Wine's for a standard stream that a POSIX shell redirected, for one) may.
bool MaybeSameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  if (!GetFileInformationByHandle(first, &a) || !GetFileInformationByHandle(second, &b)) {
    return true;
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Creates the output as CREATE_ALWAYS does, but empties it only once it is known not to be the
// file `input`.
OpenResult CreateBesideFile(std::string_view name, HANDLE input) {
  OpenResult opened = OpenFile(name, GENERIC_WRITE, OPEN_ALWAYS);
  if (opened.error != 0) return opened;
  // OPEN_ALWAYS says whether the file was there; one that this open made goes again with a
  // refusal, so that a refused run leaves no file behind.
  const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  const HANDLE output = Handle(opened.handle);
  if (GetFileType(output) == FILE_TYPE_DISK) {
    if (MaybeSameFile(input, output)) {
      CloseHandle(output);
      if (created) DeleteFileA(std::string(name).c_str());
      return Refused(ERROR_SHARING_VIOLATION, kInUseAsOutput);
    }
    if (!SetEndOfFile(output)) {
      const DWORD error = GetLastError();
      CloseHandle(output);
      return Refused(error);
    }
  }
  return opened;
}

const char* NextAnsiChar(const char* character) { return CharNextA(character); }

class Win32Platform final : public Platform {
 public:
  Win32Platform() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length > 0 && length < sizeof path) {
      const std::string_view module(path, length);
      const std::size_t backslash = module.find_last_of('\\');
      program_name_ = backslash == std::string_view::npos ? module : module.substr(backslash + 1);
    } else {
      program_name_ = "hashbin";
    }
  }

  OpenResult OpenForReading(std::string_view name) override {
    if (name == kStandardStream) return StandardStream(STD_INPUT_HANDLE);
    // Shared for reading only: a file that another process writes cannot be opened, and while
    // the run lasts nobody can open the input for writing, this run's output included.
    OpenResult opened = OpenFile(name, GENERIC_READ, OPEN_EXISTING);
    if (InUse(static_cast<DWORD>(opened.error))) opened.reason = kInUseAsInput;
    return opened;
  }

  OpenResult CreateForWriting(std::string_view name, FileHandle input) override {
    if (name == kStandardStream) return StandardStream(STD_OUTPUT_HANDLE);
    // Standard input was opened by someone else, with share modes that need not stand in the
    // way: when it is a file, the output must be shown to be another file before it is emptied.
    if (input.value == standard_input_.value && GetFileType(Handle(input)) == FILE_TYPE_DISK) {
      return CreateBesideFile(name, Handle(input));
    }
    // The input's share mode refuses this open when it is the same file, by whatever name; a
    // file that another process has open for writing is refused the same way. Either refusal
    // comes before the file is emptied.
    OpenResult opened = OpenFile(name, GENERIC_WRITE, CREATE_ALWAYS);
    if (InUse(static_cast<DWORD>(opened.error))) opened.reason = kInUseAsOutput;
    return opened;
  }

  FileKind KindOf(FileHandle file) override {
    switch (GetFileType(Handle(file))) {
      case FILE_TYPE_DISK:
        return FileKind::kDisk;
      case FILE_TYPE_CHAR:
        return FileKind::kCharDevice;
      case FILE_TYPE_PIPE:
        return FileKind::kPipe;
      default:
        return FileKind::kUnknown;
    }
  }

  bool IsTerminal(FileHandle file) override {
    DWORD mode = 0;
    return GetConsoleMode(Handle(file), &mode) != 0;
  }

  IoResult Read(FileHandle file, char* buffer, std::size_t size) override {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (ReadFile(Handle(file), buffer, wanted, &count, nullptr)) return {count, 0};
    const DWORD error = GetLastError();
    // A pipe whose writer has closed is the end of the input.
    if (error == ERROR_BROKEN_PIPE) return {0, 0};
    return {0, static_cast<int>(error)};
  }

  bool ReadWouldWait(FileHandle file) override {
    const HANDLE handle = Handle(file);
    switch (GetFileType(handle)) {
      case FILE_TYPE_PIPE: {
        DWORD available = 0;
        // Only bytes seen waiting rule out a wait. A pipe that cannot be peeked (at its end,
        // failed, or one that Wine keeps outside its named pipes) counts as waiting: writing
        // out early costs one write more, never a line kept back.
        return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available == 0;
      }
      case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        return GetConsoleMode(handle, &mode) != 0;  // a console waits for its user
      }
      default:
        return false;
    }
  }

  IoResult Write(FileHandle file, const char* data, std::size_t size) override {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!WriteFile(Handle(file), data, wanted, &count, nullptr)) {
      return {count, static_cast<int>(GetLastError())};
    }
    return {count, 0};
  }

  std::optional<std::uint64_t> OwnedFrom(FileHandle file) override {
    const HANDLE handle = Handle(file);
    if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER position{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
        !GetFileSizeEx(handle, &size) || position.QuadPart != size.QuadPart) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(position.QuadPart);
  }

  int Truncate(FileHandle file, std::uint64_t size) override {
    LARGE_INTEGER length{};
    length.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(Handle(file), length, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(Handle(file))) {
      return static_cast<int>(GetLastError());
    }
    return 0;
  }

  int Close(FileHandle file) override {
    // A standard stream belongs to the process, not to the run.
    if (file.value == standard_input_.value || file.value == standard_output_.value) {
      return 0;
    }
    return CloseHandle(Handle(file)) ? 0 : static_cast<int>(GetLastError());
  }

  std::string_view ProgramName() override { return program_name_; }

  void WriteStandardError(std::string_view text) override {
    // The console shows the OEM code page; the text is in the ANSI one.
    std::string converted(text);
    CharToOemA(converted.c_str(), converted.data());
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), converted);
  }

  StreamWrite WriteStandardOutput(std::string_view text) override {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    // A process started without a standard output has no handle for it.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      return {ERROR_INVALID_HANDLE, "it is closed"};
    }
    const int error = WriteAll(handle, text);
    if (error == 0) return {};
    // Wine hands a process whose POSIX standard output was closed a handle that is no handle.
    if (error == ERROR_INVALID_HANDLE) return {error, "it is closed"};
    return {error, SystemReason(static_cast<DWORD>(error))};
  }

  Conventions SystemConventions() override { return Conventions::kWindows; }

  std::unique_ptr<char[]> Allocate(std::size_t size) override {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
  }

  // No stop request yet: a console interrupt ends the process the system's default way.
  int StopRequested() override { return 0; }
  int EndByStop(int stop) override { return 128 + stop; }

 private:
  OpenResult StandardStream(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      return Refused(ERROR_INVALID_HANDLE, which == STD_INPUT_HANDLE ? "standard input is closed"
                                                                     : "standard output is closed");
    }
    (which == STD_INPUT_HANDLE ? standard_input_ : standard_output_) = FromHandle(handle);
    return Opened(handle);
  }

  std::string program_name_;
  FileHandle standard_input_;  // the handles taken for "-", which Close leaves open
  FileHandle standard_output_;
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform(const char* /*argv0*/) {
  return std::make_unique<Win32Platform>();
}

// The program divides its command line itself, stepping by characters of the ANSI code page.
std::vector<std::string> CommandLineArguments(int /*argc*/, char** /*argv*/) {
  return DivideCommandLine(GetCommandLineA(), NextAnsiChar);
}

}  // namespace hashbin
