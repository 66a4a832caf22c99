// The choice of a block parser from the build's kernel table and this CPU's features.
#include "kernels/kernel_choice.h"

#include <algorithm>

#include "kernels/kernel_table.h"

namespace hashbin {
namespace {

// A row runs here when every feature bit it needs is set in `cpu`; for example, needs of AVX2 and
// BMI on a CPU without BMI leave the BMI bit, so the row is refused.
bool Supports(const KernelRow& row, CpuFeatures cpu) { return (row.needs & ~cpu) == 0; }

bool PassesAt(const KernelRow& row, std::size_t width) {
  return std::find(row.passes_at.begin(), row.passes_at.end(), width) != row.passes_at.end();
}

}  // namespace

ParserChoice ChooseBlockParser(std::span<const KernelRow> rows, CpuFeatures cpu, std::size_t width,
                               std::string_view name) {
  // A name given in the environment overrides the order of preference and `width`: the first row
  // of that name is taken, or refused if the CPU lacks its features.
  if (!name.empty()) {
    for (const KernelRow& row : rows) {
      if (row.parser->name != name) continue;
      if (Supports(row, cpu)) return {row.parser, {}};
      return {nullptr, std::string(kParserVariable) + "=" + std::string(name) +
                           ": this CPU lacks the instructions of that parser"};
    }
    // The value itself is not repeated: it may hold any bytes.
    std::string error = std::string(kParserVariable) + " names no parser of this program: it";
    error += rows.size() == 1 ? " has " : " has one of ";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i != 0) error += ", ";
      error += rows[i].parser->name;
    }
    return {nullptr, error};
  }
  // With no name, rows that pass at `width` are skipped. If every supported row passes there, the
  // first supported one still runs.
  const KernelRow* first_supported = nullptr;
  for (const KernelRow& row : rows) {
    if (!Supports(row, cpu)) continue;
    if (first_supported == nullptr) first_supported = &row;
    // For example, with rows AVX-512 (passes at 6), AVX2, portable, and all supported, width 6
    // gives AVX2 and width 5 gives AVX-512.
    if (!PassesAt(row, width)) return {row.parser, {}};
  }
  if (first_supported != nullptr) return {first_supported->parser, {}};
  return {nullptr, "no parser of this program runs on this CPU"};
}

ParserChoice ChooseBlockParser(std::size_t width, std::string_view name) {
  return ChooseBlockParser(KernelTable(), DetectCpuFeatures(), width, name);
}

std::span<const KernelRow> KernelTable() { return kKernelRows; }

std::vector<BuiltBlockParser> BuiltBlockParsers() {
  const CpuFeatures cpu = DetectCpuFeatures();
  std::vector<BuiltBlockParser> built;
  // Every row is listed in table order, each marked with whether this CPU supports it.
  for (const KernelRow& row : kKernelRows) built.push_back({row.parser, Supports(row, cpu)});
  return built;
}

std::vector<const BlockParser*> UsableBlockParsers() {
  std::vector<const BlockParser*> usable;
  for (const BuiltBlockParser& built : BuiltBlockParsers()) {
    if (built.runs_here) usable.push_back(built.parser);
  }
  return usable;
}

}  // namespace hashbin
