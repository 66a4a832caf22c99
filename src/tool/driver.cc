// The run of one program from its arguments to its exit status.
#include "tool/driver.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "kernels/block_parser.h"
#include "kernels/kernel_choice.h"
#include "output/block_writer.h"
#include "output/output_file.h"
#include "reader/input_file.h"
#include "reader/number_reader.h"
#include "reader/parse_integer.h"
#include "reader/simple_line.h"
#include "record/crc32.h"
#include "record/record.h"
#include "record/record_key.h"
#include "record/record_widths.h"
#include "tool/exit_status.h"
#include "tool/failure_report.h"
#include "tool/io_state.h"
#include "tool/shell_quote.h"
#include "tool/usage.h"

namespace hashbin {
namespace {

// A refusal is one line, whatever bytes the names in it hold.
int Refuse(Platform& platform, std::string_view what) {
  std::string line = QuotedIfNeeded(platform.ProgramName());
  line += ": ";
  line += what;
  line += '\n';
  platform.WriteStandardError(line);
  return kExitRefused;
}

// Prints what the user asked for on standard output. A help that cannot be written is a failure,
// not a success: `hashbin6 --help > /dev/full` must not end with status 0.
int Answer(Platform& platform, std::string_view text) {
  const int error = platform.WriteStandardOutput(text);
  if (error == 0) return kExitSuccess;
  ReportText reason;
  AppendIoErrorText(reason, error);
  Refuse(platform, "cannot write to standard output: " + std::string(reason.view()));
  return kExitFailure;
}

struct Run {
  Platform& platform;
  IoState& io;
  InputFile& in;
  OutputFile& out;
  std::uint16_t bucket_count;
  const char* bucket_texts;   // kBucketTextSize bytes for each bucket 0..N
  const BlockParser* parser;  // null: every line takes the full steps
};

// A stop request ends the run at a safe point: the output holds whole lines only, and all of
// them are written out; no report, and the process ends as the request asks.
[[gnu::cold, gnu::noinline]] int EndByStop(Run& run, int stop) {
  run.out.WriteOut();
  return run.platform.EndByStop(stop);
}

[[gnu::cold, gnu::noinline]] int EndWithFailure(Run& run, FailureSite site) {
  int code = run.io.pending;
  run.io.pending = 0;
  // A read that a stop cut short is no failure.
  if (const int stop = run.platform.StopRequested()) return EndByStop(run, stop);
  // A block that failed on the writer thread, or before a wait for input, was handed over before
  // anything found since: a run of one thread would have stopped at the line that handed it.
  if (const int write_failure = run.out.WriteFailure()) {
    code = write_failure;
    site = FailureSite::kWriteLine;
  }
  // Every complete line made before the failure reaches the file, unless writing is what failed.
  run.out.WriteOut();
  ReportIoFailure(run.platform, site, code);
  return kExitFailure;
}

// A pending I/O error ends the run; returns true when it did, with the run's status in `status`.
inline bool CheckIo(Run& run, FailureSite site, int& status) {
  if (run.io.pending == 0) return false;
  status = EndWithFailure(run, site);
  return true;
}

// Records that need no system call at all, taken straight from the input buffer into the output's
// queue: the lines the block parsers take, in batches. Their output lines are made where the
// queue is taken, on the writer thread when there is one. No check can find an error here, as
// nothing here can fail. Stops before the first record that needs more, which the full steps
// then take.
template <std::size_t Width>
void RunSimpleStretch(Run& run) {
  const std::uint8_t* in = run.in.cursor();
  const std::uint8_t* const in_end = run.in.limit();
  const ParseLinesFn parse = run.parser->For<Width>();
  const ParseLinesFn portable = kPortableBlockParser.For<Width>();
  constexpr std::size_t kBatch = 256;
  for (;;) {
    const OutputFile::RecordRoom room = run.out.ReserveRecords(kBatch);
    ParsedLines parsed = parse(in, in_end, room.numbers, room.records);
    // A line the chosen parser leaves (a rarer form, the end of the buffer) may still be one the
    // portable parser takes, unless the portable parser is the one that just left it.
    if (parsed.lines == 0 && parse != portable) parsed = portable(in, in_end, room.numbers, 1);
    if (parsed.lines == 0) break;
    run.out.CommitRecords(parsed.lines);
    in = parsed.next;
  }
  run.in.ConsumeTo(in);
}

// Width 0 stands for a width known only at run time, read without the fast paths.
template <std::size_t Width>
int RecordLoop(Run& run, std::size_t width) {
  const std::size_t count = Width != 0 ? Width : width;
  const std::size_t line_room = MaxRecordLine(count) + kRecordLineSlack;
  std::array<std::uint8_t, Width != 0 ? Width : 255> numbers{};
  int status = kExitFailure;
  for (;;) {
    bool simple = false;
    if constexpr (Width != 0) {
      // A character device gets each line by itself, which only the full steps do.
      const bool fast = run.parser != nullptr;
      if (fast && !run.out.writes_each_line()) RunSimpleStretch<Width>(run);
      simple = fast && ReadSimpleRecord<Width>(run.in, numbers.data());
    }
    if (!simple) {
      for (std::size_t i = 0; i < count; ++i) {
        numbers[i] = static_cast<std::uint8_t>(ReadNumber(run.in));
      }
      NextLine(run.in);
    }
    if (CheckIo(run, FailureSite::kReadRecord, status)) return status;

    std::uint32_t key;
    if constexpr (Width != 0) {
      key = RecordKey<Width>(numbers.data());
    } else {
      key = CalcCRC32(numbers.data(), static_cast<std::int32_t>(count));
    }
    run.out.Commit(AppendOutputLine(run.out.Reserve(line_room), numbers.data(), count, key,
                                    run.bucket_count, run.bucket_texts));
    run.out.EndLine();
    if (CheckIo(run, FailureSite::kWriteLine, status)) return status;

    const bool at_end = AtInputEnd(run.in);
    if (CheckIo(run, FailureSite::kEndTest, status)) return status;
    if (at_end) return kExitSuccess;
    if (const int stop = run.platform.StopRequested()) return EndByStop(run, stop);
  }
}

int RunRecords(Run& run, std::size_t width) {
  return WithRecordWidth(
      width, [&run, width](auto listed) { return RecordLoop<listed()>(run, width); },
      [&run](std::size_t other) { return RecordLoop<0>(run, other); });
}

int RunChecked(std::size_t width, std::span<const std::string_view> raw_args, Platform& platform,
               const ToolOptions& options) {
  // An empty argument vanishes, as two double quotes alone do on a command line that the program
  // divides itself.
  std::vector<std::string_view> args;
  for (std::string_view arg : raw_args) {
    if (!arg.empty()) args.push_back(arg);
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    return Answer(platform, args[0] == "--help" ? HelpText(platform.ProgramName(), width)
                                                : VersionText(platform.ProgramName()));
  }
  if (args.size() != 3) return Refuse(platform, UsageLine(QuotedIfNeeded(platform.ProgramName())));

  // N is checked before any file is touched, so that a bad N leaves the output as it was.
  const ParsedInteger n = ParseInteger(args[2]);
  if (n.error_pos != 0 || n.value < kMinBucketCount || n.value > kMaxBucketCount) {
    return Refuse(platform, "bad bucket count " + ShellQuoted(args[2]) +
                                ": N must be a whole number from 2 to 65535");
  }

  // The parser too is settled before any file is touched.
  const ParserChoice choice = options.block_parser != nullptr
                                  ? ParserChoice{options.block_parser, {}}
                                  : ChooseBlockParser(width, options.parser_name);
  if (choice.parser == nullptr) return Refuse(platform, choice.error);

  const std::size_t line_room = MaxRecordLine(width) + kRecordLineSlack;
  const std::size_t in_capacity = options.buffer_size != 0 ? options.buffer_size : 1;
  const std::size_t out_capacity =
      options.buffer_size > line_room ? options.buffer_size : line_room;
  const std::size_t out_blocks = options.writer_thread ? BlockWriter::kBlocks : 1;
  const std::size_t out_memory = OutputFile::MemorySize(out_capacity, out_blocks, width);
  const std::size_t buckets = static_cast<std::size_t>(n.value) + 1;
  // The blocks that a pipe or a device leaves unused are never written, so the system need not
  // give them pages.
  const std::unique_ptr<char[]> memory =
      platform.Allocate(in_capacity + out_memory + buckets * kBucketTextSize);
  if (!memory) throw std::bad_alloc();
  char* const bucket_texts = memory.get() + in_capacity + out_memory;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    MakeBucketText(bucket_texts + bucket * kBucketTextSize, static_cast<std::uint16_t>(bucket));
  }

  const OpenResult input = platform.OpenForReading(args[0]);
  // Opening a FIFO waits for its other end; a stop request ends that wait, and the run.
  if (const int stop = platform.StopRequested()) return platform.EndByStop(stop);
  if (input.error != 0) {
    return Refuse(platform, "cannot open input " + ShellQuoted(args[0]) + ": " + input.reason);
  }
  const OpenResult output = platform.CreateForWriting(args[1], input.handle);
  if (const int stop = platform.StopRequested()) return platform.EndByStop(stop);
  if (output.error != 0) {
    return Refuse(platform, "cannot create output " + ShellQuoted(args[1]) + ": " + output.reason);
  }
  const FileKind output_kind = platform.KindOf(output.handle);
  if (output_kind == FileKind::kUnknown) {
    platform.Close(output.handle);
    return Refuse(platform, "cannot create output " + ShellQuoted(args[1]) +
                                ": not a file, device or pipe that can be written");
  }

  const BlockParser* const parser = options.fast_path ? choice.parser : nullptr;
  const LineTexts texts{static_cast<std::uint16_t>(n.value), bucket_texts};
  const RecordLines records{.emit = parser != nullptr && IsRecordWidth(width)
                                        ? parser->emit[RecordWidthIndex(width)]
                                        : nullptr,
                            .width = width,
                            .texts = texts};

  IoState io;
  // Pipes and devices keep one buffer: their reader may be waiting for each block.
  const bool by_thread = options.writer_thread && output_kind == FileKind::kDisk;
  OutputFile out(platform, output.handle, io, memory.get() + in_capacity, out_capacity,
                 by_thread ? out_blocks : 1, line_room, records,
                 output_kind == FileKind::kCharDevice);
  InputFile in(platform, input.handle, io, memory.get(), in_capacity,
               platform.KindOf(input.handle) != FileKind::kDisk, [&out] {
                 // Whoever reads our output sees each line before we sit waiting for more input.
                 out.WriteOut();
                 return !out.failed();
               });
  Run run{.platform = platform,
          .io = io,
          .in = in,
          .out = out,
          .bucket_count = texts.bucket_count,
          .bucket_texts = bucket_texts,
          .parser = parser};

  int status = RunRecords(run, width);
  if (status != kExitSuccess) return status;
  in.Close();
  if (CheckIo(run, FailureSite::kCloseInput, status)) return status;
  out.Close();
  CheckIo(run, FailureSite::kCloseOutput, status);
  return status;
}

}  // namespace

int RunTool(std::size_t record_width, std::span<const std::string_view> args, Platform& platform,
            const ToolOptions& options) {
  assert(record_width >= 1 && record_width <= 255);
  try {
    return RunChecked(record_width, args, platform, options);
  } catch (const std::bad_alloc&) {
    ReportFailure(platform, kOutOfMemoryKind, FailureSite::kOutOfMemory, "Out of memory");
  } catch (const std::exception& failure) {
    ReportFailure(platform, KindNameOf(failure), FailureSite::kUnexpected, failure.what());
  }
  return kExitFailure;
}

}  // namespace hashbin
