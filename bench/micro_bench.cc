// Micro-benchmarks of the pieces of a record's way through the tool, and of whole runs in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputs.h"
#include "kernels/block_parser.h"
#include "platform/platform.h"
#include "reader/input_file.h"
#include "reader/number_reader.h"
#include "reader/simple_line.h"
#include "record/crc32.h"
#include "record/record.h"
#include "record/record_key.h"
#include "record/record_widths.h"
#include "tool/driver.h"
#include "tool/io_state.h"

namespace {

using hashbin_bench::kSeed;
using hashbin_bench::MakeInput;
using hashbin_bench::MakeRecords;
using hashbin_bench::SplitMix64;

// Enough records that the input does not sit in the first-level caches, as a real input never
// does, yet few enough that a benchmark repeats it many times.
constexpr std::size_t kParseRecords = 1 << 16;
// The per-record functions work on a table of this many records (at most 80 KiB for width 20).
constexpr std::size_t kTableRecords = 1 << 12;
constexpr std::size_t kBufferSize = hashbin::ToolOptions{}.buffer_size;  // what the tool uses

// A platform whose one input is a string in memory and whose output is counted and dropped, so
// that a run costs what the tool itself does, without the kernel's copies.
class MemoryPlatform final : public hashbin::Platform {
 public:
  explicit MemoryPlatform(std::string_view input) : input_(input) {}

  void Rewind() {
    offset_ = 0;
    written_ = 0;
  }
  std::size_t written() const { return written_; }
  const std::string& standard_error() const { return standard_error_; }

  hashbin::OpenResult OpenForReading(std::string_view) override {
    hashbin::OpenResult result;
    result.handle.value = kInput;
    return result;
  }
  hashbin::OpenResult CreateForWriting(std::string_view, hashbin::FileHandle) override {
    hashbin::OpenResult result;
    result.handle.value = kOutput;
    return result;
  }
  hashbin::FileKind KindOf(hashbin::FileHandle) override { return hashbin::FileKind::kDisk; }
  bool IsTerminal(hashbin::FileHandle) override { return false; }
  hashbin::IoResult Read(hashbin::FileHandle, char* buffer, std::size_t size) override {
    const std::size_t bytes = std::min(size, input_.size() - offset_);
    std::memcpy(buffer, input_.data() + offset_, bytes);
    offset_ += bytes;
    return {bytes, 0};
  }
  bool ReadWouldWait(hashbin::FileHandle) override { return false; }
  hashbin::IoResult Write(hashbin::FileHandle, const char* data, std::size_t size) override {
    benchmark::DoNotOptimize(data);
    written_ += size;
    return {size, 0};
  }
  // Nothing is kept to cut back.
  std::optional<std::uint64_t> OwnedFrom(hashbin::FileHandle) override { return std::nullopt; }
  int Truncate(hashbin::FileHandle, std::uint64_t) override { return 0; }
  int Close(hashbin::FileHandle) override { return 0; }
  std::string_view ProgramName() override { return "hashbin_micro_bench"; }
  void WriteStandardError(std::string_view text) override { standard_error_ += text; }
  hashbin::StreamWrite WriteStandardOutput(std::string_view) override { return {}; }
  hashbin::Conventions SystemConventions() override { return hashbin::Conventions::kPosix; }
  int StopRequested() override { return 0; }
  int EndByStop(int stop) override { return 128 + stop; }
  std::unique_ptr<char[]> Allocate(std::size_t size) override {
    return std::make_unique<char[]>(size);
  }

 private:
  static constexpr std::intptr_t kInput = 3;
  static constexpr std::intptr_t kOutput = 4;
  std::string_view input_;
  std::size_t offset_ = 0;
  std::size_t written_ = 0;
  std::string standard_error_;
};

// Time per record, next to Google Benchmark's records per second.
void CountRecords(benchmark::State& state, std::size_t records_per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records_per_iteration));
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(records_per_iteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads every record of the input through the tool's InputFile (refilled from memory) and
// returns how many there were; `fast` tries the straight-from-the-buffer reader first, as the
// tool does, and falls back to the full rules for the lines it declines.
template <std::size_t Width>
std::size_t ParseAll(MemoryPlatform& platform, char* buffer, bool fast, std::uint32_t& sink) {
  platform.Rewind();
  hashbin::IoState io;
  hashbin::InputFile in(platform, hashbin::FileHandle{3}, io, buffer, kBufferSize, false, {});
  std::array<std::uint8_t, Width> numbers{};
  std::size_t records = 0;
  while (!hashbin::AtInputEnd(in)) {
    if (!fast || !hashbin::ReadSimpleRecord<Width>(in, numbers.data())) {
      for (std::size_t i = 0; i < Width; ++i) {
        numbers[i] = static_cast<std::uint8_t>(hashbin::ReadNumber(in));
      }
      hashbin::NextLine(in);
    }
    sink += numbers[0] ^ numbers[Width - 1];
    ++records;
  }
  return records;
}

template <std::size_t Width>
void BM_Parse(benchmark::State& state, bool fast) {
  const std::string input = MakeInput(Width, kParseRecords);
  MemoryPlatform platform(input);
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  std::uint32_t sink = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    records = ParseAll<Width>(platform, buffer.get(), fast, sink);
    benchmark::DoNotOptimize(sink);
  }
  if (records != kParseRecords) state.SkipWithError("the reader lost or invented records");
  CountRecords(state, records);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

template <std::size_t Width>
void BM_ParseSimpleRecord(benchmark::State& state) {
  BM_Parse<Width>(state, true);
}
template <std::size_t Width>
void BM_ParseReadNumber(benchmark::State& state) {
  BM_Parse<Width>(state, false);
}

// The key as the byte loop computes it, against one table lookup per position.
template <std::size_t Width>
void BM_CalcCRC32(benchmark::State& state) {
  const std::vector<std::uint8_t> records = MakeRecords(Width, kTableRecords);
  for (auto _ : state) {
    std::uint32_t sink = 0;
    for (std::size_t r = 0; r < kTableRecords; ++r) {
      sink ^= hashbin::CalcCRC32(&records[r * Width], static_cast<std::int32_t>(Width));
    }
    benchmark::DoNotOptimize(sink);
  }
  CountRecords(state, kTableRecords);
}

template <std::size_t Width>
void BM_RecordKey(benchmark::State& state) {
  const std::vector<std::uint8_t> records = MakeRecords(Width, kTableRecords);
  // The faster key is only worth measuring while it is the same key.
  for (std::size_t r = 0; r < kTableRecords; ++r) {
    if (hashbin::RecordKey<Width>(&records[r * Width]) !=
        hashbin::CalcCRC32(&records[r * Width], static_cast<std::int32_t>(Width))) {
      state.SkipWithError("RecordKey differs from CalcCRC32");
      return;
    }
  }
  for (auto _ : state) {
    std::uint32_t sink = 0;
    for (std::size_t r = 0; r < kTableRecords; ++r) {
      sink ^= hashbin::RecordKey<Width>(&records[r * Width]);
    }
    benchmark::DoNotOptimize(sink);
  }
  CountRecords(state, kTableRecords);
}

// The bucket of each key and its decimal text, for a bucket count of state.range(0).
void BM_BucketOfDecimal(benchmark::State& state) {
  const auto n = static_cast<std::uint16_t>(state.range(0));
  std::vector<std::uint32_t> keys(kTableRecords);
  SplitMix64 random{kSeed};
  for (std::uint32_t& key : keys) key = static_cast<std::uint32_t>(random.Next());
  char text[8 * kTableRecords];
  for (auto _ : state) {
    char* p = text;
    for (const std::uint32_t key : keys) {
      p = hashbin::AppendDecimal(p, hashbin::BucketOf(key, n));
      *p++ = '\n';
    }
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  CountRecords(state, kTableRecords);
}

// The record text as a string of its own, as the functions' callers outside the loop get it.
template <std::size_t Width>
void BM_RecordText(benchmark::State& state) {
  const std::vector<std::uint8_t> records = MakeRecords(Width, kTableRecords);
  for (auto _ : state) {
    std::size_t sink = 0;
    for (std::size_t r = 0; r < kTableRecords; ++r) {
      const std::string text = hashbin::RecordText(&records[r * Width], Width);
      sink += static_cast<unsigned char>(text[text.size() - 1]);
    }
    benchmark::DoNotOptimize(sink);
  }
  CountRecords(state, kTableRecords);
}

// The whole output line, written in place as the record loop does.
template <std::size_t Width>
void BM_AppendRecordLine(benchmark::State& state) {
  const std::vector<std::uint8_t> records = MakeRecords(Width, kTableRecords);
  std::vector<char> out((hashbin::MaxRecordLine(Width) + hashbin::kRecordLineSlack) *
                        kTableRecords);
  for (auto _ : state) {
    char* p = out.data();
    for (std::size_t r = 0; r < kTableRecords; ++r) {
      p = hashbin::AppendRecordLine(p, &records[r * Width], Width,
                                    static_cast<std::uint16_t>(r % 49 + 1));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  CountRecords(state, kTableRecords);
}

// A whole run of the tool with N = 49 over the input in memory: everything but the system calls.
// `parser` takes the common lines; null runs every line through the full rules.
template <std::size_t Width>
void BM_WholeRun(benchmark::State& state, const hashbin::BlockParser* parser) {
  const std::string input = MakeInput(Width, kParseRecords);
  MemoryPlatform platform(input);
  hashbin::ToolOptions options;
  options.fast_path = parser != nullptr;
  options.block_parser = parser;
  // The tool's own work on this thread alone: the writer thread would add only its hand-overs.
  options.writer_thread = false;
  const std::string_view args[] = {"in", "out", "49"};
  for (auto _ : state) {
    platform.Rewind();
    if (hashbin::RunTool(Width, args, platform, options) != 0) {
      state.SkipWithError(platform.standard_error().c_str());
      return;
    }
  }
  if (platform.written() == 0) state.SkipWithError("the run wrote nothing");
  CountRecords(state, kParseRecords);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// A block parser alone over the input in one buffer, in the driver's batches; the lines it leaves
// (none in this input but those at the end) go to the portable parser one by one.
template <std::size_t Width>
void BM_ParseLines(benchmark::State& state, const hashbin::BlockParser* parser) {
  const std::string input = MakeInput(Width, kParseRecords) + "\n";
  const auto* begin = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto* end = begin + input.size();
  const hashbin::ParseLinesFn parse = parser->For<Width>();
  const hashbin::ParseLinesFn portable = hashbin::kPortableBlockParser.For<Width>();
  std::array<std::uint8_t, 64 * Width> numbers;
  std::size_t records = 0;
  for (auto _ : state) {
    records = 0;
    const std::uint8_t* in = begin;
    for (;;) {
      hashbin::ParsedLines parsed = parse(in, end, numbers.data(), 64);
      if (parsed.lines == 0) parsed = portable(in, end, numbers.data(), 1);
      if (parsed.lines == 0) break;
      benchmark::DoNotOptimize(numbers.data());
      records += parsed.lines;
      in = parsed.next;
    }
  }
  // The last line is followed by nothing buffered, which leaves it to the full rules.
  if (records + 1 < kParseRecords) state.SkipWithError("the parser left common lines");
  CountRecords(state, kParseRecords);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// A block parser's emitter alone (its own or the portable one), N = 49, over records already
// parsed, in the driver's batches of 64 lines.
template <std::size_t Width>
void BM_EmitLines(benchmark::State& state, const hashbin::BlockParser* parser) {
  constexpr std::size_t kBatch = 64;
  constexpr std::uint16_t kBuckets = 49;
  // The emitter may read the numbers of a few records past the last one.
  std::vector<std::uint8_t> records =
      MakeRecords(Width, kTableRecords + hashbin::kEmitSpareRecords);
  std::vector<char> bucket_texts((kBuckets + 1) * hashbin::kBucketTextSize);
  for (std::uint16_t bucket = 0; bucket <= kBuckets; ++bucket) {
    hashbin::MakeBucketText(&bucket_texts[bucket * hashbin::kBucketTextSize], bucket);
  }
  const hashbin::LineTexts texts{kBuckets, bucket_texts.data()};
  const hashbin::EmitLinesFn emit = parser->EmitFor<Width>();
  std::vector<char> out(kTableRecords * hashbin::MaxRecordLine(Width) + hashbin::kEmitSlack);
  std::size_t written = 0;
  for (auto _ : state) {
    char* p = out.data();
    for (std::size_t r = 0; r < kTableRecords; r += kBatch) {
      p = emit(&records[r * Width], kBatch, p, texts);
    }
    written = static_cast<std::size_t>(p - out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (written < kTableRecords * 3 * Width) state.SkipWithError("the emitter wrote too little");
  CountRecords(state, kTableRecords);
}

// The benchmarks of one record width, those of the block parsers once for each parser this CPU
// runs.
template <std::size_t Width>
void RegisterWidth() {
  const std::string width = "<" + std::to_string(Width) + ">";
  auto add = [&width](const std::string& name, auto function, auto... args) {
    return benchmark::RegisterBenchmark((name + width).c_str(), function, args...);
  };
  add("BM_ParseSimpleRecord", BM_ParseSimpleRecord<Width>);
  add("BM_ParseReadNumber", BM_ParseReadNumber<Width>);
  add("BM_CalcCRC32", BM_CalcCRC32<Width>);
  add("BM_RecordKey", BM_RecordKey<Width>);
  add("BM_RecordText", BM_RecordText<Width>);
  add("BM_AppendRecordLine", BM_AppendRecordLine<Width>);
  for (const hashbin::BlockParser* parser : hashbin::UsableBlockParsers()) {
    add("BM_ParseLines", BM_ParseLines<Width>, parser)
        ->Name("BM_ParseLines" + width + "/" + std::string(parser->name));
  }
  for (const hashbin::BlockParser* parser : hashbin::UsableBlockParsers()) {
    add("BM_EmitLines", BM_EmitLines<Width>, parser)
        ->Name("BM_EmitLines" + width + "/" + std::string(parser->name));
  }
  for (const hashbin::BlockParser* parser : hashbin::UsableBlockParsers()) {
    add("BM_WholeRun", BM_WholeRun<Width>, parser)
        ->Name("BM_WholeRun" + width + "/" + std::string(parser->name));
  }
  add("BM_WholeRun", BM_WholeRun<Width>, nullptr)->Name("BM_WholeRun" + width + "/plain");
}

[[maybe_unused]] const bool kRegistered = [] {
  [&]<std::size_t... Widths>(std::index_sequence<Widths...>) { (RegisterWidth<Widths>(), ...); }
  (hashbin::RecordWidths{});
  benchmark::RegisterBenchmark("BM_BucketOfDecimal", BM_BucketOfDecimal)->Arg(49)->Arg(65535);
  return true;
}();

}  // namespace
