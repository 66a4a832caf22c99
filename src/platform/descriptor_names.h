// The names that stand for descriptors a POSIX process already holds.
#pragma once

#include <string_view>

namespace hashbin {

// The descriptor that `name` stands for: "-" for `dash` (standard input or output), /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N; -1 for every other name.
int DescriptorNamed(std::string_view name, int dash);

}  // namespace hashbin
