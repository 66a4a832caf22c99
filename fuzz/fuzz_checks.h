// The properties each fuzz target checks on one input; a broken one aborts with its account.
// The libFuzzer targets call them, and the unit tests replay the seed corpora through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hashbin_fuzz {

// ParseInteger against the model of the numeric syntax.
void CheckParseIntegerInput(const std::uint8_t* data, std::size_t size);

// A whole run: every reading path agrees, and with the model.
void CheckRunInput(const std::uint8_t* data, std::size_t size);

// A whole run with one failing call: the report names it and the output is a prefix.
void CheckFailingRunInput(const std::uint8_t* data, std::size_t size);

}  // namespace hashbin_fuzz
