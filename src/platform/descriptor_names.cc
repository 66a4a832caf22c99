// Recognising the names of held descriptors.
#include "platform/descriptor_names.h"

#include <array>
#include <utility>

namespace hashbin {
namespace {

// N of /dev/fd/N: decimal digits only, as the system names its descriptors.
int DescriptorNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int DescriptorNamed(std::string_view name, int dash) {
  if (name == "-") return dash;
  constexpr std::array<std::pair<std::string_view, int>, 3> kStreams = {
      {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}}};
  for (const auto& [stream, fd] : kStreams) {
    if (name == stream) return fd;
  }
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.starts_with(folder)) return DescriptorNumber(name.substr(folder.size()));
  }
  return -1;
}

}  // namespace hashbin
