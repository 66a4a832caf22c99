// Benchmarks of libhashbin: the many-records calls with each batch kernel this CPU runs, and the
// transform over text in memory, per record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hashbin.h"
#include "inputs.h"
#include "library/batch.h"
#include "record/record_widths.h"

namespace {

// Records in memory, far past the caches: 20 MiB of numbers for width 20.
constexpr std::size_t kBatchRecords = 1 << 20;
// 262,144 lines of text per transform run, fewer than the batch records because each line is
// parsed and then written out again.
constexpr std::size_t kTextRecords = 1 << 18;

using hashbin_bench::MakeInput;
using hashbin_bench::MakeRecords;

// Items processed is iterations times records. The per_record counter is a rate (total divided by
// elapsed time) that kInvert turns around, so it reports seconds per record.
void SetPerRecord(benchmark::State& state, std::size_t records) {
  const auto total = static_cast<double>(state.iterations() * records);
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["per_record"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BatchBuckets(benchmark::State& state, const hashbin::BatchKernel* kernel, unsigned width) {
  // The records are drawn once, outside the timed loop, so only the kernel's pass over them is
  // measured.
  const std::vector<std::uint8_t> records = MakeRecords(width, kBatchRecords);
  std::vector<std::uint16_t> buckets(kBatchRecords);
  for (auto _ : state) {
    // A bucket count of 49, the same N that BM_Transform passes.
    hashbin::BatchBuckets(*kernel, records.data(), kBatchRecords, width, 49, buckets.data());
    benchmark::DoNotOptimize(buckets.data());
  }
  SetPerRecord(state, kBatchRecords);
}

void BM_BatchKeys(benchmark::State& state, const hashbin::BatchKernel* kernel, unsigned width) {
  const std::vector<std::uint8_t> records = MakeRecords(width, kBatchRecords);
  std::vector<std::uint32_t> keys(kBatchRecords);
  for (auto _ : state) {
    hashbin::BatchKeys(*kernel, records.data(), kBatchRecords, width, keys.data());
    benchmark::DoNotOptimize(keys.data());
  }
  SetPerRecord(state, kBatchRecords);
}

// The output sink for the transform: it adds each piece's size to the size_t behind `context` and
// returns 0, the success value that write_out in the C example also returns.
int Discard(void* context, const char* data, std::size_t size) {
  *static_cast<std::size_t*>(context) += size;
  benchmark::DoNotOptimize(data);
  return 0;
}

// The C call, whole text in one piece, as hashbin.transform makes it.
void BM_Transform(benchmark::State& state, unsigned width) {
  const std::string text = MakeInput(width, kTextRecords);
  std::size_t written = 0;
  for (auto _ : state) {
    // The transform is created and destroyed inside the loop, so its setup and teardown count
    // toward each iteration's time.
    hashbin_transform* t = nullptr;
    hashbin_transform_create(width, 49, Discard, &written, &t);
    hashbin_transform_push(t, text.data(), text.size());
    hashbin_transform_finish(t);
    hashbin_transform_destroy(t);
  }
  benchmark::DoNotOptimize(written);
  SetPerRecord(state, kTextRecords);
  // Bytes are the input text's size, so the throughput figure covers the text read in, not the
  // output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Each width gets one benchmark per usable batch kernel, named like "BM_BatchKeys20/<kernel
  // name>", plus a single transform benchmark.
  for (const std::size_t width : hashbin::kRecordWidths) {
    const auto w = static_cast<unsigned>(width);
    const std::string suffix = std::to_string(width);
    for (const hashbin::BatchKernel* kernel : hashbin::UsableBatchKernels()) {
      const std::string name(kernel->name);
      benchmark::RegisterBenchmark(("BM_BatchBuckets" + suffix + "/" + name).c_str(),
                                   BM_BatchBuckets, kernel, w);
      benchmark::RegisterBenchmark(("BM_BatchKeys" + suffix + "/" + name).c_str(), BM_BatchKeys,
                                   kernel, w);
    }
    benchmark::RegisterBenchmark(("BM_Transform" + suffix).c_str(), BM_Transform, w);
  }
  // Initialize runs after registration, so command-line filters match the names built above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
