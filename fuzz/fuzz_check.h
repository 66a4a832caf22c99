// How a fuzz target reports a broken property: a line on stderr and an abort, which libFuzzer
// records as a finding together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace hashbin_fuzz {

[[noreturn]] inline void FuzzFailure(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz property broken: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) FuzzFailure(what, detail);
}

}  // namespace hashbin_fuzz
