// The seeds: each input format case with the header of a run setup in front (the run target), and
// with a fault in front of that (the failing-run target); readable names, so that a seed shows
// which case it comes from.
#include "seeds.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "input_format_cases.h"
#include "record/record_widths.h"

namespace hashbin_fuzz {
namespace {

using namespace std::string_literals;

// The run setups as header bytes (fuzz_run.h): width, N high and low, read sizes, read seed,
// buffer size, file kinds. The width byte is set for each case.
constexpr std::array<std::array<std::uint8_t, 7>, 4> kHeaders = {{
    {0, 0, 47, 0, 0, 255, 0},          // N 49, whole reads, full buffers, disk files
    {0, 0, 47, 16, 0, 4, 0x05},        // 1-byte reads, 5-byte buffers, pipe to pipe
    {0, 0, 78, 7, 3, 20, 0x28},        // reads up to 8, char device out, short writes
    {0, 250, 255, 201, 9, 130, 0x11},  // a large N, pipe input that never waits
}};

// Six numbers a record, a width known only at run time (its width byte is past the list).
constexpr std::array<std::uint8_t, 7> kRunTimeWidthHeader = {23, 0, 10, 3, 1, 60, 0};

// A failing call in front of a run's header: call (read, write, close, allocate), which call,
// code, bytes a failing write accepts.
constexpr std::array<std::array<std::uint8_t, 4>, 7> kFaults = {{
    {0, 1, 10, 0},
    {0, 2, 12, 0},
    {1, 0, 5, 7},
    {1, 1, 10, 0},
    {2, 0, 6, 0},
    {2, 1, 13, 0},
    {3, 0, 0, 0},
}};

// Texts of the numeric syntax, accepted and refused.
const std::vector<std::string>& ParseTexts() {
  static const std::vector<std::string> texts = {
      "12",
      "  7",
      "+7",
      "-0",
      "007",
      "$1F",
      "x1F",
      "X1F",
      "0x1f",
      "0X1F",
      "-0x10",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "9999999999",
      "$FFFFFFFF",
      "$0FFFFFFFF",
      "$100000000",
      "-$FFFFFFFE",
      "",
      "  ",
      "+",
      "$",
      "0x",
      "7 ",
      "\t7",
      "- 5",
      "--5",
      "12a",
      "1e3",
      "00x10",
      "0$10",
      "$-10",
      "0xg",
      "214748364",
      "2147483650",
      "$aBcDeF",
      "$FFFFFFFF0",
      "0x100000000",
      "  +0x10",
      "1\0"s,
      "\xef\xbb\xbf"
      "1",
  };
  return texts;
}

std::string Bytes(const auto& array) { return std::string(array.begin(), array.end()); }

// The header of `header` for records of `width`.
std::string HeaderFor(std::array<std::uint8_t, 7> header, std::size_t width) {
  for (std::size_t i = 0; i < hashbin::kRecordWidths.size(); ++i) {
    if (hashbin::kRecordWidths[i] == width) header[0] = static_cast<std::uint8_t>(i);
  }
  return Bytes(header);
}

// "seed-07": the number keeps names unique and in table order.
std::string Numbered(std::size_t number) {
  std::string name = kSeedPrefix;
  if (number < 10) name += '0';
  name += std::to_string(number);
  return name;
}

// "seed-07-a-lone-cr-ends-no-line", from the case's name.
std::string SeedName(std::size_t number, const std::string& case_name) {
  std::string name = Numbered(number) + "-";
  for (const char c : case_name) {
    if (name.size() >= 60) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (keep || (c >= 'A' && c <= 'Z')) {
      name += lower;
    } else if (name.back() != '-') {
      name += '-';
    }
  }
  while (name.back() == '-') name.pop_back();
  return name;
}

}  // namespace

std::vector<Seed> TableSeeds() {
  std::vector<Seed> seeds;
  const auto& cases = hashbin::test::InputFormatCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = SeedName(i, c.name);
    // Every case whole and in bytes, and every fourth under the other setups as well.
    for (std::size_t h = 0; h < kHeaders.size(); ++h) {
      if (h >= 2 && i % 4 != 0) continue;
      seeds.push_back(
          {"run", name + "-setup" + std::to_string(h), HeaderFor(kHeaders[h], c.width) + c.input});
    }
    if (i % 4 == 0) {
      seeds.push_back({"run", name + "-run-time-width", Bytes(kRunTimeWidthHeader) + c.input});
    }
    seeds.push_back(
        {"failing_run", name,
         Bytes(kFaults[i % kFaults.size()]) + HeaderFor(kHeaders[i % 2], c.width) + c.input});
  }
  const std::vector<std::string>& texts = ParseTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    seeds.push_back({"parse_integer", Numbered(i), texts[i]});
  }
  return seeds;
}

}  // namespace hashbin_fuzz
