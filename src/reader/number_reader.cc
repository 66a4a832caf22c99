// The character-at-a-time reader that defines what every faster path must match.
#include "reader/number_reader.h"

#include <cstring>

#include "platform/error_codes.h"
#include "reader/parse_integer.h"

namespace hashbin {

std::int32_t ReadNumber(InputFile& in) {
  int c;
  while ((c = in.Peek()) != kEndOfInput && IsBlank(c)) {
    in.Advance();
    in.set_token_cut(false);
  }
  if (c == kEndOfInput) return 0;
  const bool rest_of_cut_token = in.token_cut();
  char token[kMaxToken];
  std::size_t length = 0;
  do {
    token[length++] = static_cast<char>(c);
    in.Advance();
    // A full token stops before the next character is even looked at.
  } while (length < kMaxToken && (c = in.Peek()) != kEndOfInput && !IsBlank(c));
  const ParsedInteger parsed = ParseInteger({token, length});
  // A piece of a token that a failed read split (the "-" of "-1") is no bad number: the read's
  // failure is what the run reports.
  const bool cut_here = c == kEndOfInput && in.read_failed();
  if (parsed.error_pos != 0 && !cut_here && !rest_of_cut_token) {
    in.SetError(kInvalidNumericInput);
  }
  in.set_token_cut(cut_here);
  return parsed.value;
}

void NextLine(InputFile& in) {
  while (in.Peek() != kEndOfInput) {
    // Skip the buffered stretch up to the line end or the end mark in one scan.
    const std::uint8_t* from = in.cursor();
    const std::size_t size = static_cast<std::size_t>(in.limit() - from);
    const void* lf = std::memchr(from, '\n', size);
    const std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - from) : size;
    if (const void* mark = std::memchr(from, kEndMark, span)) {
      in.ConsumeTo(static_cast<const std::uint8_t*>(mark));
      return;
    }
    if (lf) {
      in.ConsumeTo(from + span + 1);
      return;
    }
    in.ConsumeTo(from + size);
  }
}

}  // namespace hashbin
