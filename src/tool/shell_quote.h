// Quoting names and arguments for messages of one line: the bytes that could break the line or
// drive the terminal are shown escaped, in a form that a POSIX shell reads back as the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace hashbin {

// `text` between single quotes; control bytes, bytes that are no UTF-8 and quote marks go in
// $'...' escapes: "no\nsuch" becomes 'no'$'\n''such', an escape byte $'\x1b'.
std::string ShellQuoted(std::string_view text);

// `text` as it is when it holds nothing to escape, else ShellQuoted(text).
std::string QuotedIfNeeded(std::string_view text);

}  // namespace hashbin
