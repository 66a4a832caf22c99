// libFuzzer's entry for the failing run checks.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hashbin_fuzz::CheckFailingRunInput(data, size);
  return 0;
}
