// An independent reference for the lines the tool writes, and the record generators the tests
// feed it: written from the documented algorithms, kept apart from the tool's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hashbin::test {

// A record as stored: each value read keeps its low 8 bits.
using Record = std::vector<std::uint8_t>;

// The record's key: a bit-at-a-time CRC-32 plus the record's length; never 0.
std::uint32_t RefKey(const Record& bytes);

// The bucket of `key` among `n` (1..n), through a 64-bit product.
std::uint16_t RefBucket(std::uint32_t key, std::uint16_t n);

// The numbers as the tool shows them, two characters each, between single blanks.
std::string RefText(const Record& bytes);

// The output line of one record, CR LF included, and of many.
std::string RefLine(const Record& record, std::uint16_t n);
std::string RefLines(const std::vector<Record>& records, std::uint16_t n);

// A record from the values as read; each is stored as its low 8 bits.
Record Rec(std::initializer_list<long long> values);
Record Iota(int first, int count);
Record Zeros(int count);

// The records a user feeds the tool: sorted distinct draws of `width` from 1..`top`.
std::vector<Record> Draws(std::size_t count, int width, int top, std::uint32_t seed);

// The plain input form: numbers between single blanks, CR LF after each record.
std::string PlainInput(const std::vector<Record>& records);

}  // namespace hashbin::test
