// The run of one program from its arguments to its exit status.
#include "tool/driver.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernels/block_parser.h"
#include "kernels/kernel_choice.h"
#include "output/buffer_layout.h"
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
// The message is the system's words, as for a file that cannot be opened: it is no failure of a
// run, which alone reports with codes.
int Answer(Platform& platform, std::string_view text) {
  const StreamWrite written = platform.WriteStandardOutput(text);
  if (written.error == 0) return kExitSuccess;
  Refuse(platform, "cannot write to standard output: " + written.reason);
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
      // A terminal gets each line by itself, which only the full steps do.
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

// The arguments of a run that passed every check.
struct CheckedArguments {
  std::string_view input;
  std::string_view output;
  std::uint16_t bucket_count = 0;
  const BlockParser* parser = nullptr;  // the block parser of the fast path
};

// The first step: the arguments. Returns the status of a run that ends here (the help, the
// version, a refusal), or nothing when the run goes on with `checked`.
std::optional<int> CheckArguments(std::size_t width, std::span<const std::string_view> raw_args,
                                  Platform& platform, const ToolOptions& options,
                                  CheckedArguments& checked) {
  // An empty argument vanishes, as two double quotes alone do on a command line that the program
  // divides itself.
  std::vector<std::string_view> args;
  for (std::string_view arg : raw_args) {
    if (!arg.empty()) args.push_back(arg);
  }
  // A first argument -- ends the options, so that a file may have any name: `-- --help out 49`
  // reads the file --help. Anywhere else it is an ordinary argument.
  const bool options_ended = !args.empty() && args.front() == "--";
  if (options_ended) args.erase(args.begin());
  const Conventions conventions = platform.SystemConventions();
  if (!options_ended && args.size() == 1) {
    if (AsksForHelp(args[0], conventions)) {
      return Answer(platform, HelpText(platform.ProgramName(), width, conventions));
    }
    if (args[0] == "--version") {
      return Answer(platform, VersionText(platform.ProgramName(), conventions));
    }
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
  checked = {.input = args[0],
             .output = args[1],
             .bucket_count = static_cast<std::uint16_t>(n.value),
             .parser = choice.parser};
  return std::nullopt;
}

// The files of a run, both open.
struct OpenFiles {
  FileHandle input;
  FileHandle output;
  FileKind output_kind = FileKind::kUnknown;
  // Where the writes to the output begin, when the file's end is the run's own.
  std::optional<std::uint64_t> output_owned_from;
};

// The second step: the input, then the output, each refused in that order. Returns the status of
// a run that ends here, or nothing when both files are open in `files`.
std::optional<int> OpenBoth(Platform& platform, const CheckedArguments& args, OpenFiles& files) {
  const OpenResult input = platform.OpenForReading(args.input);
  // Opening a FIFO waits for its other end; a stop request ends that wait, and the run.
  if (const int stop = platform.StopRequested()) return platform.EndByStop(stop);
  if (input.error != 0) {
    return Refuse(platform, "cannot open input " + ShellQuoted(args.input) + ": " + input.reason);
  }
  const OpenResult output = platform.CreateForWriting(args.output, input.handle);
  if (const int stop = platform.StopRequested()) return platform.EndByStop(stop);
  if (output.error != 0) {
    return Refuse(platform,
                  "cannot create output " + ShellQuoted(args.output) + ": " + output.reason);
  }
  const FileKind output_kind = platform.KindOf(output.handle);
  if (output_kind == FileKind::kUnknown) {
    platform.Close(output.handle);
    return Refuse(platform, "cannot create output " + ShellQuoted(args.output) +
                                ": not a file, device or pipe that can be written");
  }
  files = {.input = input.handle,
           .output = output.handle,
           .output_kind = output_kind,
           .output_owned_from = platform.OwnedFrom(output.handle)};
  return std::nullopt;
}

// The run's one allocation, with the text of each bucket made.
std::unique_ptr<char[]> AllocateBuffers(const BufferLayout& layout, Platform& platform) {
  // The blocks that a pipe or a device leaves unused are never written, so the system need not
  // give them pages.
  std::unique_ptr<char[]> memory = platform.Allocate(layout.size);
  if (!memory) throw std::bad_alloc();
  char* const bucket_texts = memory.get() + layout.bucket_texts_offset;
  for (std::size_t bucket = 0; bucket <= layout.bucket_count; ++bucket) {
    MakeBucketText(bucket_texts + bucket * kBucketTextSize, static_cast<std::uint16_t>(bucket));
  }
  return memory;
}

// The third step: the records, from the first to the closing of both files.
int RunOpened(const BufferLayout& layout, char* memory, Platform& platform,
              const ToolOptions& options, const BlockParser* chosen, const OpenFiles& files) {
  const std::size_t width = layout.width;
  char* const bucket_texts = memory + layout.bucket_texts_offset;
  const BlockParser* const parser = options.fast_path ? chosen : nullptr;
  const LineTexts texts{layout.bucket_count, bucket_texts};
  const RecordLines records{.emit = parser != nullptr && IsRecordWidth(width)
                                        ? parser->emit[RecordWidthIndex(width)]
                                        : nullptr,
                            .width = width,
                            .texts = texts};

  IoState io;
  // Pipes and devices keep one buffer: their reader may be waiting for each block.
  const bool by_thread = options.writer_thread && files.output_kind == FileKind::kDisk;
  // Someone may be watching a terminal for each line; every other output is written in blocks.
  OutputFile out(platform, files.output, io, layout, memory, by_thread, records,
                 platform.IsTerminal(files.output), files.output_owned_from);
  InputFile in(platform, files.input, io, memory, layout.in_capacity,
               platform.KindOf(files.input) != FileKind::kDisk, [&out] {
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

int RunChecked(std::size_t width, std::span<const std::string_view> raw_args, Platform& platform,
               const ToolOptions& options) {
  CheckedArguments args;
  if (const std::optional<int> status = CheckArguments(width, raw_args, platform, options, args)) {
    return *status;
  }
  // The memory comes before the files, so that a run without it leaves the output as it was.
  const BufferLayout layout =
      BufferLayout::For(width, options.buffer_size, options.writer_thread, args.bucket_count);
  const std::unique_ptr<char[]> memory = AllocateBuffers(layout, platform);
  OpenFiles files;
  if (const std::optional<int> status = OpenBoth(platform, args, files)) return *status;
  return RunOpened(layout, memory.get(), platform, options, args.parser, files);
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
