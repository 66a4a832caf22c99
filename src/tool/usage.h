// The texts of --help and --version, and the usage line of a refusal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hashbin {

// "usage: PROGRAM INPUT OUTPUT N  (N: the bucket count, 2 to 65535)", without a line end.
std::string UsageLine(std::string_view program);

// What --help prints for the program that reads records of `record_width` numbers.
std::string HelpText(std::string_view program, std::size_t record_width);

// What --version prints: the program's name and the project's version, one line.
std::string VersionText(std::string_view program);

}  // namespace hashbin
