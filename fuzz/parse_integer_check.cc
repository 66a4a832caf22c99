// ParseInteger on arbitrary bytes against the model: accepted or not, the error position and the
// value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_checks.h"
#include "reader/parse_integer.h"
#include "reference_model.h"

void hashbin_fuzz::CheckParseIntegerInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const hashbin::ParsedInteger got = hashbin::ParseInteger(text);
  const hashbin_fuzz::ModelInteger want = hashbin_fuzz::ModelParseInteger(text);
  // The detail is built before the checks so both failures carry the same account.
  const std::string detail = "text \"" + std::string(text) + "\": got value " +
                             std::to_string(got.value) + " at " + std::to_string(got.error_pos) +
                             ", want " + std::to_string(want.value) + " at " +
                             std::to_string(want.error_pos);
  // The model's position is 0 exactly when it accepts, so equal positions also mean the two agree
  // on acceptance.
  hashbin_fuzz::Require(got.error_pos == want.error_pos, "the error position differs", detail);
  // The value is compared only when the model accepts, as it carries meaning only then.
  if (want.accepted) hashbin_fuzz::Require(got.value == want.value, "the value differs", detail);
}
