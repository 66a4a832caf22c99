// The seed inputs of the fuzz targets, made from the tests' tables: the input format cases under
// several run setups and faults, and texts of the numeric syntax.
#pragma once

#include <string>
#include <vector>

namespace hashbin_fuzz {

struct Seed {
  std::string corpus;  // the fuzz target's folder under fuzz/corpus
  std::string name;    // starts with kSeedPrefix, which no input a fuzz run kept does
  std::string bytes;
};

inline constexpr char kSeedPrefix[] = "seed-";

// Every seed, each name unique within its corpus; the same on every call.
std::vector<Seed> TableSeeds();

}  // namespace hashbin_fuzz
