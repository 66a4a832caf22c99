// The driver: arguments, the early refusals, the record loop and the closing of both files.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "kernels/block_parser.h"
#include "platform/platform.h"

namespace hashbin {

constexpr int kMinBucketCount = 2;
constexpr int kMaxBucketCount = 65535;

struct ToolOptions {
  // Each of the input and output buffers. 256 KiB took a tenth off a run against 64 KiB, by
  // fewer and larger system calls, and keeps the whole run within 3 MB.
  std::size_t buffer_size = 256 * 1024;
  // Read common lines straight from the buffer; off, every line goes through ReadNumber.
  bool fast_path = true;
  // The block parser of the fast path; null for the one named by `parser_name`.
  const BlockParser* block_parser = nullptr;
  // The value of HASHBIN_PARSER: a parser's name, or empty for the one the build prefers at the
  // record width among those this CPU runs (kernels/kernel_choice.h).
  std::string_view parser_name = {};
  // Hand full blocks of a disk output to a second thread, so that the system's copying of the
  // output overlaps the reading; off, or for pipes and devices, this thread writes them.
  bool writer_thread = true;
};

// Runs the tool on `args` (the arguments after the program's name; empty ones do not count) for
// records of `record_width` numbers (1 to 255) and returns the exit status.
int RunTool(std::size_t record_width, std::span<const std::string_view> args, Platform& platform,
            const ToolOptions& options = {});

}  // namespace hashbin
