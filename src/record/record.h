// The record functions: the text of a record, its bucket number and the output line built of both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "record/crc32.h"

namespace hashbin {

// The number texts, the record key, BucketOf and the output line of a record: one definition,
// which every kernel also compiles in its own namespace.
#include "kernels/generic/scalar.h"

// The numbers of a record as two-character texts separated by single blanks: 3 * count - 1
// characters, or none for a count of 0.
std::string RecordText(const std::uint8_t* bytes, std::uint8_t count);

// The longest output line of a record of `count` numbers, and the spare byte the writer needs.
constexpr std::size_t MaxRecordLine(std::size_t count) {
  const std::size_t text = count == 0 ? 0 : 3 * count - 1;
  return text + 3 + 5 + 2;  // " / ", five digits, CR LF
}
constexpr std::size_t kRecordLineSlack = 1;

// Writes the decimal digits of `value`, without sign or leading zeros; returns the end.
inline char* AppendDecimal(char* out, std::uint32_t value) {
  std::size_t digits = 1;
  for (std::uint32_t bound = 10; digits < 10 && value >= bound; bound *= 10) ++digits;
  char* const end = out + digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// Makes a bucket's text: its digits and CR LF, in kBucketTextSize bytes of which the last holds
// how many are used.
inline void MakeBucketText(char* text, std::uint16_t bucket) {
  char* end = AppendDecimal(text, bucket);
  end[0] = '\r';
  end[1] = '\n';
  const std::size_t length = static_cast<std::size_t>(end + 2 - text);
  std::memset(text + length, 0, kBucketTextSize - length);
  text[kBucketTextSize - 1] = static_cast<char>(length);
}

// Writes one output line: the record text, " / ", the bucket number and CR LF. `out` must have
// room for MaxRecordLine(count) + kRecordLineSlack bytes; returns the end of the line.
inline char* AppendRecordLine(char* out, const std::uint8_t* numbers, std::size_t count,
                              std::uint16_t bucket) {
  char text[kBucketTextSize];
  MakeBucketText(text, bucket);
  return AppendBucketText(AppendNumbersText(out, numbers, count), text);
}

}  // namespace hashbin
