// Dividing a whole command line: separators, quotes, the program's name and the stopping rule.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hashbin {
namespace {

struct Row {
  std::string_view line;
  std::vector<std::string> parameters;  // after the program's name
};

void CheckRows(std::initializer_list<Row> rows, CharStep step) {
  for (const Row& row : rows) {
    const std::string line(row.line);
    EXPECT_EQ(DivideCommandLine(line.c_str(), step), row.parameters)
        << testing::PrintToString(line);
  }
}

TEST(DivideCommandLine, SingleByteCodePage) {
  CheckRows(
      {
          // Separators: blanks, tabs and every other byte from 1 to 32, in runs.
          {"prog a b c", {"a", "b", "c"}},
          {"  prog \t a\tb   c  ", {"a", "b", "c"}},
          {"prog\x01"
           "a\x1f"
           "b\r\nc",
           {"a", "b", "c"}},
          {"prog", {}},
          {"", {}},
          {"   ", {}},
          // Bytes above 127 are ordinary characters.
          {"prog \xe4\xa0 \xff", {"\xe4\xa0", "\xff"}},
          // A quoted stretch keeps its separators; the quotes are dropped.
          {"prog \"my file.txt\" out 49", {"my file.txt", "out", "49"}},
          {"\"C:\\Program Files\\hashbin6.exe\" in out 49", {"in", "out", "49"}},
          {"prog \"a\tb\"", {"a\tb"}},
          // Quoted and unquoted stretches join into one parameter.
          {"prog ab\"c d\"ef \"x\"y", {"abc def", "xy"}},
          {"prog a\"\"b", {"ab"}},
          // Two double quotes alone vanish, in any mix with separators.
          {"prog in \"\" out 49", {"in", "out", "49"}},
          {"prog \"\"in out", {"in", "out"}},
          {"prog \"\" \"\"\"\" \t\"\" in", {"in"}},
          {"prog in \"\"", {"in"}},
          // Three double quotes: a pair vanishes, the third opens a stretch.
          {"prog \"\"\"a b\" c", {"a b", "c"}},
          // An unterminated quote runs to the end of the line.
          {"prog in \"out file", {"in", "out file"}},
          {"prog \"a", {"a"}},
          // A lone double quote at the end is an empty parameter: counting stops there.
          {"prog in out \"", {"in", "out"}},
          {"prog in \" ", {"in", " "}},
          // Backslashes are ordinary characters; there is no escape.
          {"prog a\\\"b c\" d", {"a\\b c", "d"}},
          {"prog C:\\dir\\ \\\\server\\share\\", {"C:\\dir\\", "\\\\server\\share\\"}},
          // The program's name may itself be quoted, joined or led by vanishing pairs.
          {"\"\" prog a", {"a"}},
          {"\"my prog\"x a", {"a"}},
      },
      NextSingleByteChar);
}

// A double-byte code page: bytes 0x81 to 0x9F lead a character of two bytes, whatever the second.
const char* NextDoubleByteChar(const char* character) {
  const auto lead = static_cast<unsigned char>(*character);
  if (lead == 0) return character;
  if (lead >= 0x81 && lead <= 0x9F && character[1] != '\0') return character + 2;
  return character + 1;
}

TEST(DivideCommandLine, DoubleByteCodePageNeverSplitsACharacter) {
  CheckRows(
      {
          // A trail byte that is a blank or a double quote is part of its character.
          {"prog \x81 x \x82\"y", {"\x81 x", "\x82\"y"}},
          {"prog \"\x81\" z\" w", {"\x81\" z", "w"}},
          {"prog a\x9f\tb c", {"a\x9f\tb", "c"}},
          // A lead byte at the very end is a character of one byte.
          {"prog a\x81", {"a\x81"}},
          {"prog \"a\x81", {"a\x81"}},
          // Other bytes step one at a time, as in a single-byte code page.
          {"prog \xe0 \"b c\"", {"\xe0", "b c"}},
      },
      NextDoubleByteChar);
  // Stepping one byte at a time divides the same line differently.
  EXPECT_EQ(DivideCommandLine("prog \x81 x", NextSingleByteChar),
            (std::vector<std::string>{"\x81", "x"}));
}

}  // namespace
}  // namespace hashbin
