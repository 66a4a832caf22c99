// The block parsers: the fast path for common lines behind one interface (taking the lines, then
// making their output lines), with a portable implementation for every CPU and faster ones for
// the CPUs that have their instructions, one of which is chosen once per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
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

// Reads the simple lines a byte at a time; the reference every other parser is held to, and the
// way on for the lines that a faster one leaves. Each kernel's parser is the kBlockParser of its
// namespace (kernels/kernel_table.h, made by the build, lists those of a build).
namespace portable {
extern const BlockParser kBlockParser;
}  // namespace portable
inline constexpr const BlockParser& kPortableBlockParser = portable::kBlockParser;

struct BuiltBlockParser {
  const BlockParser* parser;
  bool runs_here;  // this CPU has the instructions it needs
};

// Every block parser in this build, in order of preference (the fastest first, the portable one
// last), each with whether this CPU can run it.
std::vector<BuiltBlockParser> BuiltBlockParsers();

// The block parsers this CPU runs, in order of preference.
std::vector<const BlockParser*> UsableBlockParsers();

}  // namespace hashbin
