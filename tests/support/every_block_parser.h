// A test fixture run once for each block parser of the build; one the CPU cannot run is skipped,
// saying so.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kernels/block_parser.h"

namespace hashbin {

class EveryBlockParserTest : public ::testing::TestWithParam<BuiltBlockParser> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) {
      GTEST_SKIP() << "this CPU lacks the instructions of the " << GetParam().parser->name
                   << " block parser";
    }
  }
  const BlockParser& parser() const { return *GetParam().parser; }
};

inline void PrintTo(const BuiltBlockParser& built, std::ostream* os) { *os << built.parser->name; }

inline std::string BlockParserName(const ::testing::TestParamInfo<BuiltBlockParser>& param) {
  return std::string(param.param.parser->name);
}

}  // namespace hashbin

// Instantiates the fixture `suite`, derived from EveryBlockParserTest, for every block parser.
#define HASHBIN_FOR_EVERY_BLOCK_PARSER(suite)                                   \
  INSTANTIATE_TEST_SUITE_P(EveryParser, suite,                                  \
                           ::testing::ValuesIn(::hashbin::BuiltBlockParsers()), \
                           ::hashbin::BlockParserName)
