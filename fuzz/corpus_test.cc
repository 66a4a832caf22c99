// Every input of the seed corpora, findings included, through the fuzz checks: what a fuzz run
// once found stays tested in every build, with any compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_checks.h"

namespace hashbin_fuzz {
namespace {

namespace fs = std::filesystem;

struct Corpus {
  const char* name;
  void (*check)(const std::uint8_t* data, std::size_t size);
};

void PrintTo(const Corpus& corpus, std::ostream* os) { *os << corpus.name; }

class CorpusTest : public ::testing::TestWithParam<Corpus> {};

// A broken property aborts the test program with its account on stderr.
TEST_P(CorpusTest, EveryInputKeepsItsProperties) {
  const fs::path folder = fs::path(HASHBIN_FUZZ_CORPUS_DIR) / GetParam().name;
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    GetParam().check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 10) << "the corpus " << folder << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusTest,
                         ::testing::Values(Corpus{"parse_integer", CheckParseIntegerInput},
                                           Corpus{"run", CheckRunInput},
                                           Corpus{"failing_run", CheckFailingRunInput}),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace hashbin_fuzz
