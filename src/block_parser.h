// The block parsers: the fast path for common lines behind one interface, with a portable
// implementation for every CPU and faster ones for the CPUs that have their instructions, one of
// which is chosen once per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "record_widths.h"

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

struct BlockParser {
  std::string_view name;
  std::array<ParseLinesFn, kRecordWidths.size()> parse;  // one per record width, in list order

  template <std::size_t Width>
  ParseLinesFn For() const {
    static_assert(IsRecordWidth(Width), "a block parser has code for the listed widths only");
    return parse[RecordWidthIndex(Width)];
  }
};

// The table of an implementation's parse functions, made from the list of widths: `Parse` is a
// template over the width.
template <template <std::size_t> typename Parse, std::size_t... Widths>
constexpr std::array<ParseLinesFn, sizeof...(Widths)> MakeParseTable(
    std::index_sequence<Widths...>) {
  return {&Parse<Widths>::Lines...};
}
template <template <std::size_t> typename Parse>
constexpr std::array<ParseLinesFn, kRecordWidths.size()> MakeParseTable() {
  return MakeParseTable<Parse>(RecordWidths{});
}

// Reads the simple lines a byte at a time; the reference every other parser is held to.
extern const BlockParser kPortableBlockParser;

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
