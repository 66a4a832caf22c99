// The record widths of the programs, one list from which the build makes the programs and the
// per-width code, the tests and the benchmarks their cases.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#ifndef HASHBIN_RECORD_WIDTHS
#error "the build defines HASHBIN_RECORD_WIDTHS from its list of record widths"
#endif

namespace hashbin {

using RecordWidths = std::index_sequence<HASHBIN_RECORD_WIDTHS>;

inline constexpr std::array<std::size_t, RecordWidths::size()> kRecordWidths = {
    HASHBIN_RECORD_WIDTHS};

// The place of `width` in the list, or the list's size for a width not in it.
constexpr std::size_t RecordWidthIndex(std::size_t width) {
  std::size_t index = 0;
  while (index < kRecordWidths.size() && kRecordWidths[index] != width) ++index;
  return index;
}

constexpr bool IsRecordWidth(std::size_t width) {
  return RecordWidthIndex(width) < kRecordWidths.size();
}

// Calls `f` with std::integral_constant<std::size_t, W> for the listed width W equal to `width`
// and returns its result, or returns `otherwise(width)` for a width that is not listed.
template <typename F, typename Otherwise, std::size_t... Widths>
auto WithRecordWidth(std::size_t width, F&& f, Otherwise&& otherwise,
                     std::index_sequence<Widths...>) {
  using Result = decltype(otherwise(width));
  Result result{};
  const bool listed =
      ((width == Widths && (result = f(std::integral_constant<std::size_t, Widths>{}), true)) ||
       ...);
  return listed ? result : otherwise(width);
}
template <typename F, typename Otherwise>
auto WithRecordWidth(std::size_t width, F&& f, Otherwise&& otherwise) {
  return WithRecordWidth(width, f, otherwise, RecordWidths{});
}

}  // namespace hashbin
