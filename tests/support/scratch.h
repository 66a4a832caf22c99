// A scratch folder of a test's own, removed with everything in it when the test is done.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace hashbin::test {

class Scratch {
 public:
  // A new empty folder under the system's temporary folder; `prefix` starts its name, so that a
  // folder left by a crash shows which tests made it.
  explicit Scratch(std::string_view prefix = "hashbin-test");
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view name) const { return root_ / name; }
  // The full name of an entry, as a string for the calls that take one.
  std::string Name(std::string_view name) const { return (root_ / name).string(); }

  // A write that fails fails the test.
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  // Whether the entry exists, a dangling symbolic link included.
  bool Has(std::string_view name) const;

  // Everything below the root, so that a refusal can be shown to have changed nothing.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::filesystem::path root_;
};

}  // namespace hashbin::test
