// The reference's algorithms, one plain loop each, so that a fault of the tool's fast paths cannot
// repeat itself here.
#include "reference.h"

#include <algorithm>
#include <random>
#include <utility>

namespace hashbin::test {

std::uint32_t RefKey(const Record& bytes) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    reg ^= byte;
    // The mask `0u - (reg & 1u)` is all ones when the low bit is set and zero otherwise, so the
    // reflected polynomial is XORed in only for a set bit, with no branch.
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
  }
  // The length is added after all the bytes and wraps modulo 2^32; a sum of exactly 0 becomes 1,
  // which keeps the key nonzero.
  reg += static_cast<std::uint32_t>(bytes.size());
  return reg == 0 ? 1 : reg;
}

// The key plus `n` goes through one multiply-add step and three xorshifts; multiplying by `n` and
// keeping the high 32 bits maps x to 0..n-1, e.g. x = 0x80000000 with n = 10 gives 5, so bucket 6;
// with n = 0 the result is always 1.
std::uint16_t RefBucket(std::uint32_t key, std::uint16_t n) {
  std::uint32_t x = key + n;
  x = x * 134775813u + 1u;
  x ^= x << 17;
  x ^= x >> 13;
  x ^= x << 5;
  return static_cast<std::uint16_t>(((static_cast<std::uint64_t>(x) * n) >> 32) + 1);
}

// Values the game never uses still take two characters: their digits below 100, "??" above.
std::string RefText(const Record& bytes) {
  std::string text;
  for (std::uint8_t value : bytes) {
    if (!text.empty()) text += ' ';
    if (value < 100) {
      text += static_cast<char>('0' + value / 10);
      text += static_cast<char>('0' + value % 10);
    } else {
      text += "??";
    }
  }
  return text;
}

std::string RefLine(const Record& record, std::uint16_t n) {
  return RefText(record) + " / " + std::to_string(RefBucket(RefKey(record), n)) + "\r\n";
}

std::string RefLines(const std::vector<Record>& records, std::uint16_t n) {
  std::string lines;
  for (const Record& record : records) lines += RefLine(record, n);
  return lines;
}

Record Rec(std::initializer_list<long long> values) {
  Record record;
  for (long long value : values) record.push_back(static_cast<std::uint8_t>(value));
  return record;
}

Record Iota(int first, int count) {
  Record record;
  for (int i = 0; i < count; ++i) record.push_back(static_cast<std::uint8_t>(first + i));
  return record;
}

Record Zeros(int count) { return Record(static_cast<std::size_t>(count), 0); }

// The pool is refilled for every record, so records are independent; swapping each of the first
// `width` slots with a random slot at or after it draws `width` distinct values. The code needs
// `width` to be at most `top`.
std::vector<Record> Draws(std::size_t count, int width, int top, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Record> records;
  records.reserve(count);
  std::vector<std::uint8_t> pool;
  for (std::size_t r = 0; r < count; ++r) {
    pool.clear();
    for (int v = 1; v <= top; ++v) pool.push_back(static_cast<std::uint8_t>(v));
    for (int i = 0; i < width; ++i) {
      std::uniform_int_distribution<int> pick(i, top - 1);
      std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(pick(rng))]);
    }
    Record record(pool.begin(), pool.begin() + width);
    std::sort(record.begin(), record.end());
    records.push_back(std::move(record));
  }
  return records;
}

// An empty record still writes its CR LF.
std::string PlainInput(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i != 0) text += ' ';
      text += std::to_string(record[i]);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace hashbin::test
