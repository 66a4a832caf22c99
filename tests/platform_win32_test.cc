// Tests of the Win32 platform layer against the real system: share modes, names, standard streams,
// pipes and codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "files.h"
#include "platform/platform.h"
#include "scratch.h"

namespace hashbin {
namespace {

namespace fs = std::filesystem;

// A handle the test opened itself, closed when it goes out of scope.
struct ScopedHandle {
  explicit ScopedHandle(HANDLE value = INVALID_HANDLE_VALUE) : handle(value) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  void Reset() {
    // Both values are checked because a failed open can leave either one. Reset marks the handle
    // closed, so a test can close one pipe end early and the destructor will not close it again.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  HANDLE handle;
};

struct Pipe {
  // This makes an anonymous pipe with default security and the default buffer size. Tests write to
  // one end and read or probe the other through the platform or directly.
  Pipe() { CreatePipe(&read_end.handle, &write_end.handle, nullptr, 0); }
  ScopedHandle read_end;
  ScopedHandle write_end;
};

// This wraps a raw handle by its integer value, so the platform can be called on handles it did
// not open itself.
FileHandle Of(HANDLE handle) { return FileHandle{reinterpret_cast<std::intptr_t>(handle)}; }

// Puts `handle` in place of one of the process's standard handles while it lives.
class ScopedStdHandle {
 public:
  // The previous handle is captured before it is replaced, so the destructor can put it back.
  // Neither handle is closed here.
  ScopedStdHandle(DWORD which, HANDLE handle) : which_(which), previous_(GetStdHandle(which)) {
    SetStdHandle(which_, handle);
  }
  ~ScopedStdHandle() { SetStdHandle(which_, previous_); }
  ScopedStdHandle(const ScopedStdHandle&) = delete;
  ScopedStdHandle& operator=(const ScopedStdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE previous_;
};

class Win32Test : public testing::Test {
 protected:
  // Every test gets an open input, `input_`, which is passed as the input argument whenever the
  // test creates an output.
  void SetUp() override {
    ASSERT_FALSE(scratch_.root().empty());
    scratch_.Write("in.txt", "1 2 3 4 5 6\r\n");
    const OpenResult input = platform_->OpenForReading(Name("in.txt"));
    ASSERT_EQ(input.error, 0) << input.reason;
    input_ = input.handle;
  }
  void TearDown() override { platform_->Close(input_); }

  std::string Name(std::string_view base) const { return scratch_.Name(base); }

  // Members are built in declaration order, so the platform exists before the scratch folder that
  // SetUp writes into.
  std::unique_ptr<Platform> platform_ = MakeSystemPlatform(nullptr);
  test::Scratch scratch_{"hashbin_win32"};
  FileHandle input_;
};

TEST_F(Win32Test, TheInputIsRefusedAsOutputByAnyNameThatLeadsToIt) {
  const std::string name = Name("Same.txt");
  test::WriteFileBytes(name, "kept\r\n");
  const OpenResult input = platform_->OpenForReading(name);
  ASSERT_EQ(input.error, 0) << input.reason;
  const std::string link = Name("link.txt");
  // The hard link gives the same file a second name that shares no text with the first.
  ASSERT_TRUE(CreateHardLinkA(link.c_str(), name.c_str(), nullptr)) << GetLastError();
  for (const std::string& output : {name, Name("SAME.TXT"), Name("same.txt"), link}) {
    const OpenResult refused = platform_->CreateForWriting(output, input.handle);
    EXPECT_EQ(refused.error, ERROR_SHARING_VIOLATION) << output;
    EXPECT_FALSE(refused.reason.empty());
  }
  EXPECT_EQ(platform_->Close(input.handle), 0);
  EXPECT_EQ(test::ReadFileBytes(name), "kept\r\n");
}

// Another process's opens: a writer, however it shares, and a reader that does not share writing
// (as another run reads its input) make the tool give way. A reader that shares writing does not.
TEST_F(Win32Test, FilesThatOthersHoldAreRefusedAndLeftAlone) {
  const std::string name = Name("held.txt");
  test::WriteFileBytes(name, "kept\r\n");
  {
    // The other writer shares both reading and writing, so any refusal comes from how the tool
    // itself shares, not from this handle.
    const ScopedHandle writer(CreateFileA(name.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform_->OpenForReading(name).error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(platform_->CreateForWriting(name, input_).error, ERROR_SHARING_VIOLATION);
  }
  {
    // This reader shares only reading. That blocks any writer but leaves another reader free to
    // open the file.
    const ScopedHandle reader(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform_->CreateForWriting(name, input_).error, ERROR_SHARING_VIOLATION);
    const OpenResult shared = platform_->OpenForReading(name);
    EXPECT_EQ(shared.error, 0) << "reading is shared";
    if (shared.error == 0) platform_->Close(shared.handle);
  }
  EXPECT_EQ(test::ReadFileBytes(name), "kept\r\n");
}

TEST_F(Win32Test, NamesOfUpTo259CharactersWorkAndLongerOnesAreRefused) {
  const std::string folder = Name("d");
  fs::create_directory(folder);
  const fs::path previous = fs::current_path();
  // Working from inside the scratch root keeps the names relative, so only their own length
  // counts.
  fs::current_path(scratch_.root());
  // Relative names, so that the scratch folder's own path does not count.
  const std::string longest = "d\\" + std::string(200, 'n') + "\\" + std::string(56, 'm');
  ASSERT_EQ(longest.size(), 259u);
  // The 200-character folder must exist before the file can be created inside it.
  fs::create_directory(fs::path("d") / std::string(200, 'n'));
  const OpenResult created = platform_->CreateForWriting(longest, input_);
  EXPECT_EQ(created.error, 0) << created.reason;
  if (created.error == 0) {
    platform_->Write(created.handle, "x", 1);
    EXPECT_EQ(platform_->Close(created.handle), 0);
    const OpenResult reopened = platform_->OpenForReading(longest);
    EXPECT_EQ(reopened.error, 0) << reopened.reason;
    if (reopened.error == 0) platform_->Close(reopened.handle);
  }
  // One more character makes 260, which must be refused, not cut short.
  const std::string too_long = longest + "m";
  const OpenResult refused_out = platform_->CreateForWriting(too_long, input_);
  EXPECT_EQ(refused_out.error, ERROR_FILENAME_EXCED_RANGE);
  EXPECT_FALSE(refused_out.reason.empty());
  EXPECT_FALSE(fs::exists(too_long)) << "never cut to a shorter name";
  EXPECT_EQ(platform_->OpenForReading(too_long).error, ERROR_FILENAME_EXCED_RANGE);
  // This puts back the working directory that the test changed.
  fs::current_path(previous);
}

TEST_F(Win32Test, TheReasonIsTheSystemsOwnWords) {
  const OpenResult missing = platform_->OpenForReading(Name("missing.txt"));
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
  char text[512];
  // Language 0 lets the system pick the message language. The reason must be a prefix of this
  // text, so the platform may drop the ending but add nothing.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr);
  ASSERT_GT(length, 0u);
  EXPECT_TRUE(std::string_view(text, length).starts_with(missing.reason)) << missing.reason;
  EXPECT_FALSE(missing.reason.ends_with(".")) << "the refusal line adds no second full stop";
  // A missing folder on the way gives a different code from a missing file.
  EXPECT_EQ(platform_->OpenForReading(Name("no\\such\\folder.txt")).error, ERROR_PATH_NOT_FOUND);
}

TEST_F(Win32Test, DashNamesTheStandardStreamsWhichCloseLeavesOpen) {
  Pipe in_pipe;
  Pipe out_pipe;
  // These are declared after the pipes, so they are destroyed first and restore the standard
  // handles while the pipe handles are still open.
  const ScopedStdHandle std_in(STD_INPUT_HANDLE, in_pipe.read_end.handle);
  const ScopedStdHandle std_out(STD_OUTPUT_HANDLE, out_pipe.write_end.handle);
  const OpenResult input = platform_->OpenForReading("-");
  const OpenResult output = platform_->CreateForWriting("-", input.handle);
  ASSERT_EQ(input.error, 0) << input.reason;
  ASSERT_EQ(output.error, 0) << output.reason;
  EXPECT_EQ(platform_->KindOf(input.handle), FileKind::kPipe);
  EXPECT_EQ(platform_->KindOf(output.handle), FileKind::kPipe);

  DWORD count = 0;
  // The 5 bytes go into the pipe that now stands in as standard input.
  ASSERT_TRUE(WriteFile(in_pipe.write_end.handle, "7 8\r\n", 5, &count, nullptr));
  char buffer[16];
  const IoResult read = platform_->Read(input.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, read.bytes), "7 8\r\n");
  EXPECT_EQ(platform_->Write(output.handle, "07 / 1\r\n", 8).bytes, 8u);
  EXPECT_EQ(platform_->Close(input.handle), 0);
  EXPECT_EQ(platform_->Close(output.handle), 0);

  // Still the process's own, open and usable.
  ASSERT_TRUE(WriteFile(out_pipe.write_end.handle, "more", 4, &count, nullptr));
  // The 12 bytes are the 8 written by the platform plus the 4 written here.
  ASSERT_TRUE(ReadFile(out_pipe.read_end.handle, buffer, 12, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "07 / 1\r\nmore");
}

TEST_F(Win32Test, PipesWaitWhileEmptyAndEndWhenTheirWriterCloses) {
  Pipe pipe;
  const FileHandle reader = Of(pipe.read_end.handle);
  EXPECT_EQ(platform_->KindOf(reader), FileKind::kPipe);
  // An empty pipe with a live writer would block a read.
  EXPECT_TRUE(platform_->ReadWouldWait(reader));
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(pipe.write_end.handle, "12", 2, &count, nullptr));
  EXPECT_FALSE(platform_->ReadWouldWait(reader));
  char buffer[8];
  EXPECT_EQ(platform_->Read(reader, buffer, sizeof buffer).bytes, 2u);
  // Closing the only write end makes the next read report end of input, with 0 bytes and no error.
  pipe.write_end.Reset();
  const IoResult end = platform_->Read(reader, buffer, sizeof buffer);
  EXPECT_EQ(end.bytes, 0u);
  EXPECT_EQ(end.error, 0) << "a broken pipe is the end of the input";
}

TEST_F(Win32Test, FailedCallsReturnTheSystemsCodeUnchanged) {
  Pipe pipe;
  // Closing the read end first means the write finds no reader. Any of the three pipe codes is
  // accepted.
  pipe.read_end.Reset();
  const IoResult to_gone_reader = platform_->Write(Of(pipe.write_end.handle), "x", 1);
  EXPECT_EQ(to_gone_reader.bytes, 0u);
  EXPECT_TRUE(to_gone_reader.error == ERROR_NO_DATA ||
              to_gone_reader.error == ERROR_PIPE_NOT_CONNECTED ||
              to_gone_reader.error == ERROR_BROKEN_PIPE)
      << to_gone_reader.error;

  // `input_` was opened only for reading, and the created output only for writing.
  EXPECT_EQ(platform_->Write(input_, "x", 1).error, ERROR_ACCESS_DENIED);
  const OpenResult created = platform_->CreateForWriting(Name("out.txt"), input_);
  ASSERT_EQ(created.error, 0) << created.reason;
  char byte;
  EXPECT_EQ(platform_->Read(created.handle, &byte, 1).error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform_->Close(created.handle), 0);
  // The second Close passes a value that is already closed, and the system's code is returned as
  // it stands.
  EXPECT_EQ(platform_->Close(created.handle), ERROR_INVALID_HANDLE);
}

TEST_F(Win32Test, NulIsACharacterDeviceThatNeverWaits) {
  // NUL is the system's null device. Reads from it return no bytes at once.
  const OpenResult nul = platform_->OpenForReading("NUL");
  ASSERT_EQ(nul.error, 0) << nul.reason;
  EXPECT_EQ(platform_->KindOf(nul.handle), FileKind::kCharDevice);
  EXPECT_FALSE(platform_->ReadWouldWait(nul.handle));
  char byte;
  EXPECT_EQ(platform_->Read(nul.handle, &byte, 1).bytes, 0u);
  EXPECT_EQ(platform_->Close(nul.handle), 0);
}

TEST(Win32ProgramName, IsTheRunningFilesNameWithItsExtension) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform("ignored\\name");
  // The name comes from the running executable, and the argument is not used.
  EXPECT_EQ(platform->ProgramName(), "hashbin_tests.exe");
}

TEST(Win32StandardError, WritesTheTextToTheStandardErrorHandle) {
  Pipe pipe;
  {
    // The inner scope restores standard error before the pipe is read. The write end stays open,
    // so ReadFile returns what is already buffered.
    const ScopedStdHandle std_err(STD_ERROR_HANDLE, pipe.write_end.handle);
    MakeSystemPlatform(nullptr)->WriteStandardError("hashbin6.exe: refused\r\n");
  }
  char buffer[64];
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(pipe.read_end.handle, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "hashbin6.exe: refused\r\n");
}

}  // namespace
}  // namespace hashbin
