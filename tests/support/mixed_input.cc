// The mixed input: plain lines, lines with one thing that is not plain, and lines with anything
// anywhere, each token of any accepted form whose low 8 bits are the record's value.
#include "mixed_input.h"

#include <cstdio>
#include <random>
#include <utility>

namespace hashbin::test {

using namespace std::string_literals;

MixedInput MakeMixedInput(std::size_t record_count, int width, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto hex = [](unsigned value, bool upper) {
    char digits[16];
    std::snprintf(digits, sizeof digits, upper ? "%X" : "%x", value);
    return std::string(digits);
  };
  // Appends to a prefix held as a string: GCC 12 warns falsely (-Wrestrict) about inserting a
  // literal in front of a temporary string.
  auto joined = [](std::string prefix, const std::string& rest) { return prefix.append(rest); };
  // A token of any accepted form whose low 8 bits are `v`.
  auto odd_token = [&](unsigned v) -> std::string {
    switch (rng() % 9) {
      case 0: {
        const std::string digits = std::to_string(v);
        const std::size_t zeros = 1 + rng() % (32 - digits.size());
        return std::string(zeros, '0') + digits;  // at most 32 characters: still one token
      }
      case 1:
        return joined("$", hex(v, true));
      case 2:
        return joined("0x", hex(v, false));
      case 3:
        return joined("X", hex(v, rng() % 2 == 0));
      case 4:
        return joined("+", std::to_string(v));
      case 5:
        return std::to_string(v + 256 * (1 + rng() % 8000000));
      case 6:
        return joined("-", std::to_string(256 - v));
      case 7:
        return joined("-$", hex(256 - v, true));
      default:
        return joined(v < 16 ? "$FFFFFF0" : "$FFFFFF", hex(v, true));
    }
  };
  static const char* const kBlanks[] = {"  ", "\t", "\r", "\v", "\f", "\x1b", " \t "};
  static const char* const kLineBreaks[] = {"\r\n", "\n", "\r\n\r\n", " \t\r\n"};
  static const char* const kTails[] = {" 7 junk,1 0x $", "\r77 88", " \t", "\r", " 1 2 3 4 5 6"};

  MixedInput mixed;
  for (std::size_t r = 0; r < record_count; ++r) {
    // Plain lines, lines with one thing that is not plain, and lines with anything anywhere.
    const int kind = static_cast<int>(rng() % 10);
    const bool plain = kind < 4;
    const bool nearly_plain = kind >= 4 && kind < 7;
    Record record;
    for (int i = 0; i < width; ++i) {
      const bool odd_value = !plain && chance(nearly_plain ? 3 : 20);
      record.push_back(static_cast<std::uint8_t>(odd_value ? rng() % 256 : 1 + rng() % 80));
    }
    std::vector<std::string> tokens;
    std::vector<std::string> separators;
    for (std::size_t i = 0; i < record.size(); ++i) {
      const bool odd = kind >= 7 && chance(60);
      tokens.push_back(odd ? odd_token(record[i]) : std::to_string(record[i]));
      if (i + 1 == record.size()) break;
      std::string separator = " ";
      if (kind >= 7 && chance(40)) {
        separator = chance(20)   ? kLineBreaks[rng() % 4]  // the record goes on on the next line
                    : chance(10) ? "\0"s
                                 : kBlanks[rng() % 7];
      }
      separators.push_back(separator);
    }
    const char* tail = kind >= 7 && chance(30) ? kTails[rng() % 5] : "";
    const char* line_end = kind >= 7 && chance(40) ? "\n" : "\r\n";
    if (nearly_plain) {
      const std::size_t at = rng() % record.size();
      switch (rng() % 7) {
        case 0:
          tokens[at] = odd_token(record[at]);
          break;
        case 1:
          if (at < separators.size()) separators[at] = kBlanks[rng() % 7];
          break;
        case 2:
          tail = kTails[rng() % 5];
          break;
        case 3:
          line_end = "\n";
          break;
        case 4:
          line_end = "\r\r\n";
          break;
        case 5:
          tokens[at].insert(0, 1, '0');
          break;
        default:
          tokens[at] = std::to_string(record[at] + 256);
          break;
      }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      mixed.text += tokens[i];
      if (i < separators.size()) mixed.text += separators[i];
    }
    mixed.text.append(tail).append(line_end);
    if (kind >= 7 && chance(10) && r + 1 < record_count) {
      mixed.text += chance(50) ? "\r\n" : " \t\n";  // a blank line between records
    }
    mixed.records.push_back(std::move(record));
  }
  mixed.text +=
      "\x1a"
      "1,2,3 after the end mark\r\n";
  return mixed;
}

}  // namespace hashbin::test
