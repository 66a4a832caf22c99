// Whole files read and written as bytes, with no translation of line ends on any system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hashbin::test {

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's content with `bytes`; a write that fails fails the test.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hashbin::test
