// The texts of --help and --version, and the usage line of a refusal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hashbin {

// "usage: PROGRAM INPUT OUTPUT N  (N: the bucket count, 2 to 65535)", without a line end.
std::string UsageLine(std::string_view program);

// Whether `arg`, as the sole argument, asks for the help: --help everywhere, and /? or -? where
// the system's own programs take those.
bool AsksForHelp(std::string_view arg, Conventions conventions);

// What --help prints for the program that reads records of `record_width` numbers; every line
// fits in 80 columns, and ends in CR LF on Windows.
std::string HelpText(std::string_view program, std::size_t record_width, Conventions conventions);

// What --version prints: the program's name, the package and the version on the first line,
// then the copyright and the licence.
std::string VersionText(std::string_view program, Conventions conventions);

}  // namespace hashbin
