// Every input of the seed corpora, findings included, through the fuzz checks: what a fuzz run
// once found stays tested in every build, with any compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "input_format_cases.h"
#include "reference_model.h"
#include "seeds.h"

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

std::string Content(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The seed files are what the tables make now: a case added, changed or dropped without writing
// the seeds again shows here.
TEST(SeedsTest, TheCorporaHoldTheSeedsOfTheTables) {
  std::map<std::string, std::string> expected;  // "corpus/name" to bytes
  for (const Seed& seed : TableSeeds()) {
    ASSERT_TRUE(expected.emplace(seed.corpus + "/" + seed.name, seed.bytes).second)
        << "two seeds named " << seed.name;
  }
  std::map<std::string, std::string> found;
  for (const char* corpus : {"parse_integer", "run", "failing_run"}) {
    const fs::path folder = fs::path(HASHBIN_FUZZ_CORPUS_DIR) / corpus;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(kSeedPrefix)) found[std::string(corpus) + "/" + name] = Content(entry);
    }
  }
  for (const auto& [name, bytes] : expected) {
    const auto at = found.find(name);
    EXPECT_TRUE(at != found.end() && at->second == bytes)
        << name << " is missing or differs; write the seeds again: cmake --build --preset release "
        << "--target hashbin_fuzz_seeds";
  }
  for (const auto& [name, bytes] : found) {
    EXPECT_TRUE(expected.count(name) != 0)
        << name << " comes from no case; write the seeds again: cmake --build --preset release "
        << "--target hashbin_fuzz_seeds";
  }
}

// The model the fuzz targets hold the tool to reads every case of the input format as the table
// says: two descriptions of the format, written apart, agree.
TEST(SeedsTest, TheModelReadsEveryInputFormatCaseAsTheTableSays) {
  for (const hashbin::test::InputFormatCase& c : hashbin::test::InputFormatCases()) {
    SCOPED_TRACE(c.name);
    const ModelOutput model = ModelRun(c.input, c.width, 49);
    EXPECT_EQ(model.invalid, c.invalid);
    EXPECT_EQ(model.records, c.records.size());
    EXPECT_EQ(model.lines, hashbin::test::ExpectedOutput(c, 49));
  }
}

}  // namespace
}  // namespace hashbin_fuzz
