// The keys and buckets of many records at once: one implementation per kind of CPU, chosen once,
// with the portable one the reference for the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "record/record_widths.h"

namespace hashbin {

// The keys, or the buckets for N, of `count` records of the width the function is made for.
using BatchKeysFn = void (*)(const std::uint8_t* records, std::size_t count, std::uint32_t* keys);
using BatchBucketsFn = void (*)(const std::uint8_t* records, std::size_t count, std::uint16_t n,
                                std::uint16_t* buckets);

struct BatchKernel {
  std::string_view name;
  // One per listed record width, in list order; the other widths always go the portable way.
  std::array<BatchKeysFn, kRecordWidths.size()> keys;
  std::array<BatchBucketsFn, kRecordWidths.size()> buckets;
};

// A kernel of Kernel<Width>::Keys and ::Buckets for each listed width.
template <template <std::size_t> typename Kernel, std::size_t... Widths>
constexpr BatchKernel MakeBatchKernel(std::string_view name, std::index_sequence<Widths...>) {
  return {name, {&Kernel<Widths>::Keys...}, {&Kernel<Widths>::Buckets...}};
}

extern const BatchKernel kPortableBatchKernel;

// The vector kernels', each in its kernel's folder and namespace, built with its flags and chosen
// by the build's kernel table as its block parser is.
namespace avx2 {
extern const BatchKernel kBatchKernel;
}  // namespace avx2
namespace avx512 {
extern const BatchKernel kBatchKernel;
}  // namespace avx512

// The kernels this build has that this CPU runs, the portable one first and the fastest last.
std::vector<const BatchKernel*> UsableBatchKernels();

// The fastest of them, found once.
const BatchKernel& FastestBatchKernel();

// Any width from 1 to 255, with `kernel` for the listed widths.
void BatchKeys(const BatchKernel& kernel, const std::uint8_t* records, std::size_t count,
               std::size_t width, std::uint32_t* keys);
void BatchBuckets(const BatchKernel& kernel, const std::uint8_t* records, std::size_t count,
                  std::size_t width, std::uint16_t n, std::uint16_t* buckets);

}  // namespace hashbin
