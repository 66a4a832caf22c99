// Dividing a whole command line into its parameters, for a platform that hands over one string.
#pragma once

#include <string>
#include <vector>

namespace hashbin {

// Steps from one character of a zero-terminated string to the next; at the terminating zero it
// stays put. A code page of double-byte characters steps over a lead byte and its trail byte at
// once, so that a trail byte is never taken for a blank or a double quote.
using CharStep = const char* (*)(const char* character);

// One byte is one character.
const char* NextSingleByteChar(const char* character);

// The parameters after the program's name, up to the first one that comes out empty. Bytes 1 to
// 32 separate parameters; two adjacent double quotes before a parameter vanish; a double quote
// opens a stretch, up to the next one or the end, in which separators are ordinary characters;
// the quotes themselves are dropped and a backslash is an ordinary character.
std::vector<std::string> DivideCommandLine(const char* line, CharStep step);

}  // namespace hashbin
