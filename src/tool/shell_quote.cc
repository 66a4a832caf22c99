// Shell-style quoting of arbitrary bytes.
#include "tool/shell_quote.h"

#include <cstddef>

namespace hashbin {
namespace {

// The length of the printable character that starts at `at`: 1 for printable ASCII, 2 to 4 for
// a well-formed UTF-8 sequence other than a C1 control; 0 for a byte that must be escaped.
std::size_t PrintableLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead >= 0x20 && lead < 0x7F) return lead == '\'' ? 0 : 1;
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080..U+009F are C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\'':
      out += "\\'";
      return;
    default:
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

}  // namespace

std::string ShellQuoted(std::string_view text) {
  enum class Stretch { kNone, kPlain, kEscaped };
  std::string out;
  Stretch open = Stretch::kNone;
  const auto enter = [&](Stretch stretch) {
    if (open == stretch) return;
    if (open != Stretch::kNone) out += '\'';
    out += stretch == Stretch::kPlain ? "'" : "$'";
    open = stretch;
  };
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = PrintableLength(text, at); length != 0) {
      enter(Stretch::kPlain);
      out.append(text.substr(at, length));
      at += length;
    } else {
      enter(Stretch::kEscaped);
      AppendEscaped(out, static_cast<unsigned char>(text[at]));
      ++at;
    }
  }
  if (open == Stretch::kNone) return "''";
  out += '\'';
  return out;
}

std::string QuotedIfNeeded(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = PrintableLength(text, at);
    if (length == 0 && text[at] != '\'') return ShellQuoted(text);
    at += length != 0 ? length : 1;
  }
  return std::string(text);
}

}  // namespace hashbin
