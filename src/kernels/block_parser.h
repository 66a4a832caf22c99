// The block parsers: the fast path for common lines behind one interface (taking the lines, then
// making their output lines), with a portable implementation for every CPU and faster ones for
// the CPUs that have their instructions, one of which is chosen once per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "record/record_widths.h"

namespace hashbin {

struct ParsedLines {
  const std::uint8_t* next;  // where the first line not taken starts
  std::size_t lines;
};

// Takes up to `max_lines` lines from `in` on, which must be the start of a line, and writes the
// Width numbers of each to `numbers`, back to back; `numbers` must have room for `max_lines`
// records, all of which the parser may use. A line is taken only when it gives exactly the
// numbers that Width ReadNumber calls and a NextLine would give, when it is buffered whole
// before `in_end`, and when a byte that is not the end mark is buffered after it (so that the end
// test after the record needs no read). Stops at the first line it does not take; an
// implementation may stop earlier for any reason of its own (a line of a rarer form, too few
// bytes left for its loads), and the caller goes on with the portable parser and then the full
// rules. Reads no byte at or past `in_end`.
using ParseLinesFn = ParsedLines (*)(const std::uint8_t* in, const std::uint8_t* in_end,
                                     std::uint8_t* numbers, std::size_t max_lines);

// What an output line holds besides its record's numbers: the run's N and the text of each bucket
// 0..N, kBucketTextSize bytes each as MakeBucketText makes them.
struct LineTexts {
  std::uint16_t bucket_count;
  const char* bucket_texts;
};

// What an emitter may touch beyond its records: the numbers of kEmitSpareRecords more records
// (read in whole vector groups; their values do not matter), and kEmitSlack bytes past the last
// line it makes (a vector store at the last record).
inline constexpr std::size_t kEmitSpareRecords = 16;
inline constexpr std::size_t kEmitSlack = 64;

// Writes the output line of each of `lines` records, whose Width numbers lie back to back at
// `numbers`, from `out` on, and returns the end of the last line: the same bytes as
// AppendRecordLine with BucketOf of CalcCRC32 gives for each. The numbers are 0..99, as every
// line a parser takes gives. `numbers` must be readable for lines + kEmitSpareRecords records,
// and `out` must have room for lines * MaxRecordLine(Width) + kEmitSlack bytes.
using EmitLinesFn = char* (*)(const std::uint8_t* numbers, std::size_t lines, char* out,
                              const LineTexts& texts);

struct BlockParser {
  std::string_view name;
  // One per record width, in list order.
  std::array<ParseLinesFn, kRecordWidths.size()> parse;
  std::array<EmitLinesFn, kRecordWidths.size()> emit;

  template <std::size_t Width>
  ParseLinesFn For() const {
    static_assert(IsRecordWidth(Width), "a block parser has code for the listed widths only");
    return parse[RecordWidthIndex(Width)];
  }
  template <std::size_t Width>
  EmitLinesFn EmitFor() const {
    static_assert(IsRecordWidth(Width), "a block parser has code for the listed widths only");
    return emit[RecordWidthIndex(Width)];
  }
};

// The tables of an implementation's functions, made from the list of widths: `Kernel` is a
// template over the width with static members `Lines` (a ParseLinesFn) and `Emit` (an
// EmitLinesFn).
template <template <std::size_t> typename Kernel, std::size_t... Widths>
constexpr std::array<ParseLinesFn, sizeof...(Widths)> MakeParseTable(
    std::index_sequence<Widths...>) {
  return {&Kernel<Widths>::Lines...};
}
template <template <std::size_t> typename Kernel>
constexpr std::array<ParseLinesFn, kRecordWidths.size()> MakeParseTable() {
  return MakeParseTable<Kernel>(RecordWidths{});
}
template <template <std::size_t> typename Kernel, std::size_t... Widths>
constexpr std::array<EmitLinesFn, sizeof...(Widths)> MakeEmitTable(std::index_sequence<Widths...>) {
  return {&Kernel<Widths>::Emit...};
}
template <template <std::size_t> typename Kernel>
constexpr std::array<EmitLinesFn, kRecordWidths.size()> MakeEmitTable() {
  return MakeEmitTable<Kernel>(RecordWidths{});
}

// Reads the simple lines a byte at a time; the reference every other parser is held to.
extern const BlockParser kPortableBlockParser;

// Portable C++ too, and faster: sixteen bytes classified at a time in the compiler's generic
// vector type; the lines it leaves in a rarer form go to the portable parser. It runs on a build
// whose CPU has 16-byte vector registers (every x86-64 and aarch64): without them (32-bit x86,
// s390x before z13) the compiler spells each vector operation out byte by byte, far slower than
// the portable parser.
extern const BlockParser kSwarBlockParser;
extern const bool kSwarBlockParserRunsHere;

struct BuiltBlockParser {
  const BlockParser* parser;
  bool runs_here;  // this CPU has the instructions it needs
};

// Every block parser in this build, the portable one first and the fastest last, each with
// whether this CPU can run it.
std::vector<BuiltBlockParser> BuiltBlockParsers();

// The block parsers this CPU runs, the portable one first and the fastest last.
std::vector<const BlockParser*> UsableBlockParsers();

// The fastest block parser this CPU runs: the one a run uses unless told otherwise.
const BlockParser& FastestBlockParser();

}  // namespace hashbin
