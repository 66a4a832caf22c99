// libFuzzer's entry for the run checks.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hashbin_fuzz::CheckRunInput(data, size);
  return 0;
}
