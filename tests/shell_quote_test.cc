// Quoting for one-line messages: the exact forms, and that a shell reads them back as the bytes.
#include "tool/shell_quote.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hashbin {
namespace {

TEST(ShellQuote, EscapesWhatCouldBreakTheLineOrDriveTheTerminal) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "''"},
      {"out.txt", "'out.txt'"},
      {"a b\\c", "'a b\\c'"},
      {"no\nsuch", "'no'$'\\n''such'"},
      {"49\n", "'49'$'\\n'"},
      {"\x1b[2J\r\t", "$'\\x1b''[2J'$'\\r\\t'"},
      {"it's", "'it'$'\\'''s'"},
      {"\x7f\x01", "$'\\x7f\\x01'"},
      // UTF-8 stays readable; C1 controls, broken sequences and surrogates do not.
      {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
       "'gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80'"},
      {"\xc2\x9b", "$'\\xc2\\x9b'"},
      {"a\xff", "'a'$'\\xff'"},
      {"\xe2\x82", "$'\\xe2\\x82'"},
      {"\xed\xa0\x80", "$'\\xed\\xa0\\x80'"},
      {"\xc0\xaf", "$'\\xc0\\xaf'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(ShellQuoted(c.text), c.quoted);
  }
}

TEST(ShellQuote, LeavesPlainTextAloneWhenAskedOnlyIfNeeded) {
  EXPECT_EQ(QuotedIfNeeded("hashbin6"), "hashbin6");
  EXPECT_EQ(QuotedIfNeeded("it's m\xc3\xa9"), "it's m\xc3\xa9");
  EXPECT_EQ(QuotedIfNeeded("hash\nbin"), "'hash'$'\\n''bin'");
}

// What the message shows can be pasted into a shell to name the same file.
TEST(ShellQuote, AShellReadsTheQuotedFormBackAsTheSameBytes) {
  if (std::system("bash -c true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
  for (const std::string& text :
       {every_byte, std::string("no\nsuch"), std::string("'\"$`\\!*?"), std::string("")}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // bash itself reads the script, so that no other shell parses the quoted form first.
    char script[] = "/tmp/hashbin_quote_XXXXXX";
    const int fd = mkstemp(script);
    ASSERT_GE(fd, 0);
    const std::string line = "printf %s " + ShellQuoted(text);
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
    FILE* pipe = popen(("bash " + std::string(script)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string back;
    char buffer[512];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) back.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0);
    unlink(script);
    EXPECT_EQ(back, text);
  }
}

}  // namespace
}  // namespace hashbin
