// The portable keys of many records, one table lookup per number, and the choice of kernel.
#include "library/batch.h"

#include "kernels/kernel_choice.h"
#include "kernels/kernel_table.h"
#include "record/crc32.h"
#include "record/record.h"
#include "record/record_key.h"

namespace hashbin {
namespace {

// Record i starts i * Width bytes into `records`, so the records lie packed with no gap; each call
// fills `count` entries, and Buckets passes each key through BucketOf with the same `n`.
template <std::size_t Width>
struct PortableBatch {
  static void Keys(const std::uint8_t* records, std::size_t count, std::uint32_t* keys) {
    for (std::size_t i = 0; i < count; ++i) keys[i] = RecordKey<Width>(records + i * Width);
  }
  static void Buckets(const std::uint8_t* records, std::size_t count, std::uint16_t n,
                      std::uint16_t* buckets) {
    for (std::size_t i = 0; i < count; ++i) {
      buckets[i] = BucketOf(RecordKey<Width>(records + i * Width), n);
    }
  }
};

}  // namespace

// RecordWidths{} expands to one Keys and one Buckets per listed width, so the tables hold them in
// the list's order.
const BatchKernel kPortableBatchKernel = MakeBatchKernel<PortableBatch>("portable", RecordWidths{});

std::vector<const BatchKernel*> UsableBatchKernels() {
  // The kernels whose block parsers this CPU runs, by the same table and test of the CPU.
  std::vector<const BatchKernel*> usable = {&kPortableBatchKernel};
  const std::vector<const BlockParser*> parsers = UsableBlockParsers();  // the fastest first
  // The parsers come fastest first and are walked backwards, so each matching vector kernel is
  // appended after the slower ones and the last entry is the fastest, with the portable kernel
  // staying first.
  for (auto parser = parsers.rbegin(); parser != parsers.rend(); ++parser) {
#if HASHBIN_KERNEL_AVX2
    if ((*parser)->name == avx2::kBatchKernel.name) usable.push_back(&avx2::kBatchKernel);
#endif
#if HASHBIN_KERNEL_AVX512
    if ((*parser)->name == avx512::kBatchKernel.name) usable.push_back(&avx512::kBatchKernel);
#endif
  }
  return usable;
}

const BatchKernel& FastestBatchKernel() {
  // The list always holds the portable kernel, so back() has an entry; the function-local static
  // is set on the first call only.
  static const BatchKernel* const fastest = UsableBatchKernels().back();
  return *fastest;
}

void BatchKeys(const BatchKernel& kernel, const std::uint8_t* records, std::size_t count,
               std::size_t width, std::uint32_t* keys) {
  if (IsRecordWidth(width)) {
    kernel.keys[RecordWidthIndex(width)](records, count, keys);
    return;
  }
  // Widths without a table entry take CalcCRC32 over each record's `width` bytes, whichever kernel
  // was passed.
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = CalcCRC32(records + i * width, static_cast<std::int32_t>(width));
  }
}

void BatchBuckets(const BatchKernel& kernel, const std::uint8_t* records, std::size_t count,
                  std::size_t width, std::uint16_t n, std::uint16_t* buckets) {
  if (IsRecordWidth(width)) {
    kernel.buckets[RecordWidthIndex(width)](records, count, n, buckets);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    buckets[i] = BucketOf(CalcCRC32(records + i * width, static_cast<std::int32_t>(width)), n);
  }
}

}  // namespace hashbin
