// The scratch folder: a fresh name is found by trying random ones, which works the same on every
// system and never reuses a folder that another test process has made.
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <system_error>

#include "files.h"

namespace hashbin::test {

namespace fs = std::filesystem;

Scratch::Scratch(std::string_view prefix) {
  std::random_device entropy;
  // Two 32-bit draws fill the 64-bit seed.
  std::mt19937_64 names((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  const fs::path temp = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = temp / (std::string(prefix) + "-" + std::to_string(names()));
    std::error_code error;
    // `create_directory` returns false without an error when the name is already taken, so the
    // loop tries another name; any real error ends construction with a test failure and leaves
    // `root_` empty.
    if (fs::create_directory(candidate, error)) {
      root_ = candidate;
      return;
    }
    if (error) {
      ADD_FAILURE() << "cannot make " << candidate << ": " << error.message();
      return;
    }
  }
  // After 100 taken names `root_` stays empty, and the destructor then removes nothing.
  ADD_FAILURE() << "no free scratch folder name under " << temp;
}

Scratch::~Scratch() {
  std::error_code ignored;
  // The error goes to `ignored`, so a removal that fails does not throw from the destructor.
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

void Scratch::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(root_ / name, bytes);
}

std::string Scratch::Read(std::string_view name) const { return ReadFileBytes(root_ / name); }

bool Scratch::Has(std::string_view name) const {
  std::error_code ignored;
  // `symlink_status` does not follow the link, so a dangling link still counts as present.
  return fs::exists(fs::symlink_status(root_ / name, ignored));
}

std::map<std::string, std::string> Scratch::Snapshot() const {
  std::map<std::string, std::string> entries;
  // Keys are paths relative to the root, and the iterator does not descend through linked
  // directories; a file maps to its bytes, so equal snapshots mean the same names, kinds, link
  // targets and contents.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    const std::string name = fs::relative(entry.path(), root_).string();
    if (entry.is_symlink()) {
      entries[name] = "symlink to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "directory";
    } else {
      entries[name] = ReadFileBytes(entry.path());
    }
  }
  return entries;
}

}  // namespace hashbin::test
