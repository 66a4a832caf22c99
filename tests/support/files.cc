// Whole files through binary streams.
#include "files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace hashbin::test {

// A file that cannot be opened leaves the stream failed, and the iterator pair then yields no
// bytes, so the result is an empty string.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first lets a failure to flush at close also show up in fail().
  out.close();
  if (out.fail()) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace hashbin::test
