// One contract for every implementation of the platform interface: the system's and the fake.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fake_platform.h"
#include "files.h"
#include "platform/platform.h"
#include "scratch.h"

namespace hashbin {
namespace {

namespace fs = std::filesystem;

// Files of the in-memory fake.
class FakeSetting {
 public:
  // The fake is itself the Platform under test, so files put into its map are what the platform's
  // opens see.
  Platform& platform() { return fake_; }
  std::string Name(std::string_view base) const { return std::string(base); }
  void Put(const std::string& name, std::string_view content) {
    // operator[] creates the entry if it is absent, so Put both adds a file and replaces the
    // content of one already there.
    fake_.files[name].content = content;
  }
  std::string Content(const std::string& name) const { return fake_.Content(name); }
  bool Exists(const std::string& name) const { return fake_.files.count(name) != 0; }
  // Marks the entry as a directory, creating it first if needed; the contract tests then expect
  // opens of it to fail.
  void MakeDirectory(const std::string& name) { fake_.files[name].is_directory = true; }
  std::string NullDevice() {
    // Registering "NUL" as a character device is what lets the fake report kCharDevice for the
    // null-device test; without it the name would be an ordinary missing file.
    fake_.files["NUL"].kind = FileKind::kCharDevice;
    return "NUL";
  }

 private:
  // Held by value, so each test's fixture starts from an empty set of files.
  FakePlatform fake_;
};

// Real files in a scratch folder of the test's own, through the platform the programs run on.
class SystemSetting {
 public:
  SystemSetting() : platform_(MakeSystemPlatform(nullptr)) {}
  // Copying is refused because one setting owns one scratch folder and one platform.
  SystemSetting(const SystemSetting&) = delete;
  SystemSetting& operator=(const SystemSetting&) = delete;

  Platform& platform() { return *platform_; }
  // Names are turned into paths inside the scratch folder, unlike the fake, which uses the base
  // name as it is.
  std::string Name(std::string_view base) const { return scratch_.Name(base); }
  void Put(const std::string& name, std::string_view content) {
    test::WriteFileBytes(name, content);
  }
  std::string Content(const std::string& name) const { return test::ReadFileBytes(name); }
  bool Exists(const std::string& name) const { return fs::exists(name); }
  void MakeDirectory(const std::string& name) { fs::create_directory(name); }
  std::string NullDevice() { return HASHBIN_NULL_DEVICE; }

 private:
  // Declared before platform_, so the scratch folder is built first and destroyed after the
  // platform.
  test::Scratch scratch_{"hashbin_contract"};
  std::unique_ptr<Platform> platform_;
};

// Every byte value, line ends and the Ctrl-Z mark among them, so that nothing may be translated.
std::string MixedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Worked values: i=0 gives 0, i=1 gives 131, i=2 gives 262&255=6, and i=7 gives (917+1)&255=150.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

template <typename Setting>
class PlatformContract : public testing::Test {
 protected:
  // Reads the whole file in reads of changing sizes, up to its end.
  std::string ReadAll(FileHandle file) {
    std::string content;
    char buffer[70000];
    // Sizes run 1, 4, 13, 40, 121, 364 and so on, wrapping modulo the buffer size, so each request
    // stays between 1 and 70000 and is never zero.
    for (std::size_t size = 1;; size = size * 3 % sizeof buffer + 1) {
      const IoResult result = platform().Read(file, buffer, size);
      EXPECT_EQ(result.error, 0);
      // A read of zero bytes ends the loop as the end of the file; an error also stops it,
      // returning what was gathered so far.
      if (result.error != 0 || result.bytes == 0) return content;
      // A read may return fewer bytes than asked, but never more.
      EXPECT_LE(result.bytes, size);
      content.append(buffer, result.bytes);
    }
  }

  // Writes all of `data`, completing short writes.
  void WriteAll(FileHandle file, std::string_view data) {
    // Short writes are completed by looping; an ASSERT failure returns only from WriteAll, and the
    // calling test goes on.
    while (!data.empty()) {
      const IoResult result = platform().Write(file, data.data(), data.size());
      ASSERT_EQ(result.error, 0);
      // A write that takes zero bytes without an error would make this loop spin forever, so it is
      // treated as a failure.
      ASSERT_GT(result.bytes, 0u);
      ASSERT_LE(result.bytes, data.size());
      data.remove_prefix(result.bytes);
    }
  }

  Platform& platform() { return setting_.platform(); }

  // Google Test builds a new fixture for each test, so each test gets a fresh setting.
  Setting setting_;
};

using Settings = testing::Types<FakeSetting, SystemSetting>;
class SettingNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Any type other than FakeSetting is named "System"; the name becomes the suffix of each
    // test's name.
    return std::is_same_v<T, FakeSetting> ? "Fake" : "System";
  }
};
// Each TYPED_TEST below runs once for the fake and once for the system platform.
TYPED_TEST_SUITE(PlatformContract, Settings, SettingNames);

TYPED_TEST(PlatformContract, RefusesMissingFilesAndDirectoriesWithAReason) {
  auto& setting = this->setting_;
  const std::string missing = setting.Name("missing.txt");
  const OpenResult read_missing = this->platform().OpenForReading(missing);
  // A missing file must give error 2 exactly; for a folder, below, any nonzero error will do.
  EXPECT_EQ(read_missing.error, 2);
  EXPECT_FALSE(read_missing.reason.empty());

  const std::string folder = setting.Name("folder");
  setting.MakeDirectory(folder);
  const OpenResult read_folder = this->platform().OpenForReading(folder);
  EXPECT_NE(read_folder.error, 0);
  EXPECT_FALSE(read_folder.reason.empty());

  setting.Put(setting.Name("in.txt"), "1 2 3\n");
  const OpenResult input = this->platform().OpenForReading(setting.Name("in.txt"));
  ASSERT_EQ(input.error, 0) << input.reason;
  // CreateForWriting takes the open input's handle, which lets the platform refuse an output that
  // is the input itself.
  const OpenResult write_folder = this->platform().CreateForWriting(folder, input.handle);
  EXPECT_NE(write_folder.error, 0);
  EXPECT_FALSE(write_folder.reason.empty());
  const OpenResult in_missing_folder =
      this->platform().CreateForWriting(setting.Name("missing/out.txt"), input.handle);
  EXPECT_NE(in_missing_folder.error, 0);
  // A failed create must not leave a file behind.
  EXPECT_FALSE(setting.Exists(setting.Name("missing/out.txt")));
  EXPECT_EQ(this->platform().Close(input.handle), 0);
}

TYPED_TEST(PlatformContract, ReadsEveryByteUnchangedThenReportsTheEnd) {
  auto& setting = this->setting_;
  // The size 300000 is larger than ReadAll's 70000-byte buffer, so it needs many reads of changing
  // sizes; the size 0 checks that an empty file ends at once.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{300000}}) {
    const std::string name = setting.Name("in" + std::to_string(size));
    const std::string content = MixedBytes(size);
    setting.Put(name, content);
    const OpenResult input = this->platform().OpenForReading(name);
    ASSERT_EQ(input.error, 0) << input.reason;
    EXPECT_EQ(this->platform().KindOf(input.handle), FileKind::kDisk);
    EXPECT_FALSE(this->platform().ReadWouldWait(input.handle));
    EXPECT_EQ(this->ReadAll(input.handle), content) << size << " bytes";
    char byte;
    // Reading again after the end must keep giving zero bytes and no error.
    const IoResult after_end = this->platform().Read(input.handle, &byte, 1);
    EXPECT_EQ(after_end.bytes, 0u);
    EXPECT_EQ(after_end.error, 0);
    EXPECT_EQ(this->platform().Close(input.handle), 0);
    // Reading must leave the file's bytes unchanged.
    EXPECT_EQ(setting.Content(name), content);
  }
}

TYPED_TEST(PlatformContract, CreatesOrEmptiesTheOutputAndKeepsWhatIsWritten) {
  auto& setting = this->setting_;
  const std::string in_name = setting.Name("in.txt");
  setting.Put(in_name, "1 2 3 4 5 6\r\n");
  const std::string old_name = setting.Name("old.txt");
  setting.Put(old_name, std::string(5000, 'x'));
  // The same steps run first on a name that does not exist and then on one that holds 5000 bytes.
  for (const std::string& name : {setting.Name("new.txt"), old_name}) {
    const OpenResult input = this->platform().OpenForReading(in_name);
    ASSERT_EQ(input.error, 0) << input.reason;
    const OpenResult output = this->platform().CreateForWriting(name, input.handle);
    ASSERT_EQ(output.error, 0) << output.reason;
    EXPECT_EQ(this->platform().KindOf(output.handle), FileKind::kDisk);
    const std::string content = MixedBytes(100000);
    this->WriteAll(output.handle, std::string_view(content).substr(0, 128));
    // Writing in two parts checks that the second write appends after the first.
    this->WriteAll(output.handle, std::string_view(content).substr(128));
    EXPECT_EQ(this->platform().Close(output.handle), 0);
    EXPECT_EQ(this->platform().Close(input.handle), 0);
    // EXPECT_TRUE is used instead of EXPECT_EQ, so that a failure does not print both 100000-byte
    // strings.
    EXPECT_TRUE(setting.Content(name) == content) << name;
  }
}

TYPED_TEST(PlatformContract, TheNullDeviceIsACharacterDeviceThatTakesEverything) {
  auto& setting = this->setting_;
  const std::string in_name = setting.Name("in.txt");
  setting.Put(in_name, "1\n");
  const OpenResult input = this->platform().OpenForReading(in_name);
  ASSERT_EQ(input.error, 0) << input.reason;
  // On the system setting this is the platform's own null device; on the fake it is the "NUL"
  // entry marked as a character device.
  const OpenResult output = this->platform().CreateForWriting(setting.NullDevice(), input.handle);
  ASSERT_EQ(output.error, 0) << output.reason;
  EXPECT_EQ(this->platform().KindOf(output.handle), FileKind::kCharDevice);
  this->WriteAll(output.handle, "01 / 1\r\n");
  EXPECT_EQ(this->platform().Close(output.handle), 0);
  EXPECT_EQ(this->platform().Close(input.handle), 0);
}

TYPED_TEST(PlatformContract, TheInputIsNeverTakenAsTheOutput) {
  auto& setting = this->setting_;
  const std::string name = setting.Name("both.txt");
  setting.Put(name, "1 2 3 4 5 6\r\n");
  const OpenResult input = this->platform().OpenForReading(name);
  ASSERT_EQ(input.error, 0) << input.reason;
  const OpenResult output = this->platform().CreateForWriting(name, input.handle);
  // Naming the input as the output must be refused with error 32.
  EXPECT_EQ(output.error, 32);
  EXPECT_FALSE(output.reason.empty());
  char buffer[64];
  // After the refusal, the input still reads from its start and holds its full content.
  const IoResult read = this->platform().Read(input.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, read.bytes), "1 2 3 4 5 6\r\n");
  EXPECT_EQ(this->platform().Close(input.handle), 0);
  // The refused create must not have emptied the file.
  EXPECT_EQ(setting.Content(name), "1 2 3 4 5 6\r\n");
}

// Another open of the file stands for another run: a file being written cannot be read, and a
// file being read or written cannot be made an output, until that open is closed.
TYPED_TEST(PlatformContract, AFileInUseByAnotherOpenIsRefusedAndLeftAlone) {
  auto& setting = this->setting_;
  const std::string in_name = setting.Name("in.txt");
  const std::string busy = setting.Name("busy.txt");
  setting.Put(in_name, "1\n");
  setting.Put(busy, "kept\r\n");
  const OpenResult input = this->platform().OpenForReading(in_name);
  ASSERT_EQ(input.error, 0) << input.reason;

  const OpenResult reader = this->platform().OpenForReading(busy);
  ASSERT_EQ(reader.error, 0) << reader.reason;
  // Two readers at once are allowed; the second one is closed only if it opened.
  const OpenResult second_reader = this->platform().OpenForReading(busy);
  EXPECT_EQ(second_reader.error, 0) << "reading is shared";
  if (second_reader.error == 0) this->platform().Close(second_reader.handle);
  const OpenResult over_reader = this->platform().CreateForWriting(busy, input.handle);
  // Either error 32 or error 33 is accepted for creating over a file that is open for reading.
  EXPECT_TRUE(over_reader.error == 32 || over_reader.error == 33) << over_reader.error;
  // A refused create must leave the busy file's content as it was.
  EXPECT_EQ(setting.Content(busy), "kept\r\n");
  EXPECT_EQ(this->platform().Close(reader.handle), 0);

  // With the reader closed, the same create now succeeds and empties the file for writing.
  const OpenResult writer = this->platform().CreateForWriting(busy, input.handle);
  ASSERT_EQ(writer.error, 0) << writer.reason;
  this->WriteAll(writer.handle, "new\r\n");
  const OpenResult read_written = this->platform().OpenForReading(busy);
  // While the writer is open, opening the file for reading is refused with the same pair of
  // errors.
  EXPECT_TRUE(read_written.error == 32 || read_written.error == 33) << read_written.error;
  const OpenResult over_writer = this->platform().CreateForWriting(busy, input.handle);
  EXPECT_TRUE(over_writer.error == 32 || over_writer.error == 33) << over_writer.error;
  EXPECT_EQ(this->platform().Close(writer.handle), 0);
  // After the writer is closed, the file holds only the bytes that were written.
  EXPECT_EQ(setting.Content(busy), "new\r\n");

  // Once closed, the file is free again.
  const OpenResult again = this->platform().OpenForReading(busy);
  EXPECT_EQ(again.error, 0) << again.reason;
  // The handle is closed only when the open succeeded, so a failed open is not followed by a Close
  // on a bad handle.
  if (again.error == 0) this->platform().Close(again.handle);
  EXPECT_EQ(this->platform().Close(input.handle), 0);
}

}  // namespace
}  // namespace hashbin
