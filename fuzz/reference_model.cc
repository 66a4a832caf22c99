// The model: plain loops over the whole input, with none of the tool's buffering or fast paths.
#include "reference_model.h"

#include <vector>

#include "reference.h"

namespace hashbin_fuzz {
namespace {

// A byte that is not a digit or letter keeps 99, which is at least any base, so it returns -1.
// Example: 'g' in base 16 is 16 and gives -1.
int DigitIn(char c, int base) {
  int digit = 99;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
  return digit < base ? digit : -1;
}

ModelInteger Failure(std::size_t position) {
  return {.accepted = false, .value = 0, .error_pos = static_cast<std::int32_t>(position)};
}

// Positions below are 1-based, as the error position counts them.
bool IsTokenByte(unsigned char c) { return c > 32 && c != 26; }

}  // namespace

ModelInteger ModelParseInteger(std::string_view text) {
  const std::size_t length = text.size();
  std::size_t at = 0;  // index of the next character
  while (at < length && text[at] == ' ') ++at;
  const bool minus = at < length && text[at] == '-';
  if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
  // Nothing after spaces and sign fails one past the end: "+" fails at 2.
  if (at == length) return Failure(length + 1);

  int base = 10;
  const std::string_view rest = text.substr(at);
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    base = 16;
    at += 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    at += 2;
  }
  // A hex prefix with no digits fails two past the end: "$" at 3, "0x" at 4.
  if (base == 16 && at == length) return Failure(length + 2);

  // The bound is checked before each digit joins, in 64 bits so that nothing can wrap.
  const std::uint64_t bound = base == 16 ? 0x0FFFFFFFull : 214748364ull;
  std::uint64_t magnitude = 0;
  for (; at < length; ++at) {
    const int digit = DigitIn(text[at], base);
    // The bound lets the largest digit join once more: in hex, 0x0FFFFFFF * 16 + 15 is 0xFFFFFFFF.
    // "$100000000" fails at its ninth digit, position 10.
    if (digit < 0 || magnitude > bound) return Failure(at + 1);
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // The decimal range is checked after all digits, so "2147483648" fails at 11 while "-2147483648"
  // is accepted.
  if (base == 10 && magnitude > (minus ? 2147483648ull : 2147483647ull)) {
    return Failure(length + 1);
  }
  std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
  // Negation is done in 32 bits: "-0x10" gives -16, and "$FFFFFFFF" wraps to -1.
  if (minus) pattern = ~pattern + 1u;
  return {.accepted = true, .value = static_cast<std::int32_t>(pattern), .error_pos = 0};
}

ModelOutput ModelRun(std::string_view input, std::size_t width, std::uint16_t bucket_count) {
  // Nothing from the first Ctrl-Z on exists.
  const std::size_t mark = input.find('\x1a');
  const std::string_view data = input.substr(0, mark);
  ModelOutput out;
  std::size_t at = 0;
  std::vector<std::uint8_t> numbers(width);
  for (;;) {
    bool invalid = false;
    // Each slot skips separator bytes, then takes at most 32 token bytes, so a longer token splits
    // and its rest becomes the next slot's. A slot with no token left reads as 0.
    for (std::size_t i = 0; i < width; ++i) {
      while (at < data.size() && !IsTokenByte(static_cast<unsigned char>(data[at]))) ++at;
      std::size_t end = at;
      while (end < data.size() && end - at < 32 &&
             IsTokenByte(static_cast<unsigned char>(data[end])))
        ++end;
      if (end == at) {
        numbers[i] = 0;
        continue;
      }
      const ModelInteger parsed = ModelParseInteger(data.substr(at, end - at));
      invalid |= !parsed.accepted;
      // Only the low 8 bits are stored: 300 becomes 44.
      numbers[i] = static_cast<std::uint8_t>(parsed.value & 0xFF);
      at = end;
    }
    const std::size_t lf = data.find('\n', at);
    // Whatever is left on the record's line, extra tokens included, is skipped up to its LF.
    at = lf == std::string_view::npos ? data.size() : lf + 1;
    // A bad record ends the run with the lines before it and none of its own.
    if (invalid) {
      out.invalid = true;
      return out;
    }
    out.lines += hashbin::test::RefLine(numbers, bucket_count);
    ++out.records;
    // The loop always makes at least one record, so an empty input gives one line of zeros.
    if (at == data.size()) return out;
  }
}

}  // namespace hashbin_fuzz
