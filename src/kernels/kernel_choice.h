// The choice of a block parser: the build's table of kernels, what this CPU has, and the name a
// user may give in the environment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernels/block_parser.h"
#include "kernels/cpu_features.h"

namespace hashbin {

// The environment variable that names the block parser to run.
inline constexpr std::string_view kParserVariable = "HASHBIN_PARSER";

// A row of the kernel table.
struct KernelRow {
  const BlockParser* parser;
  CpuFeatures needs;
  // The record widths at which this kernel is no faster than the next one the CPU supports
  // (measured, see bench/README.md): there it runs only when asked for by name. 0 ends the list.
  std::array<std::uint8_t, 4> passes_at;
};

// The parser to run, or why there is none (one line, for the refusal).
struct ParserChoice {
  const BlockParser* parser = nullptr;
  std::string error;
};

// From `rows`, in order of preference, for a CPU that has `cpu`: the parser called `name` (the
// value of kParserVariable) if the CPU has what it needs, or an error if not or if no row has
// that name. With no name (empty), the first row the CPU supports that does not pass at `width`.
ParserChoice ChooseBlockParser(std::span<const KernelRow> rows, CpuFeatures cpu, std::size_t width,
                               std::string_view name);

// The same with this build's table and this CPU.
ParserChoice ChooseBlockParser(std::size_t width, std::string_view name);

// This build's kernel table, in order of preference.
std::span<const KernelRow> KernelTable();

}  // namespace hashbin
