// The choice of a block parser: by name or by the build's preference per width, for the CPU at
// hand; and a run refused for a name it cannot honour.
#include "kernels/kernel_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "kernels/kernel_table.h"
#include "tool/exit_status.h"
#include "tool_run.h"

namespace hashbin {
namespace {

// Parsers that are only names: the choice never calls them.
const BlockParser kFast{"fast", {}, {}};
const BlockParser kMiddle{"middle", {}, {}};
const BlockParser kPlain{"plain", {}, {}};

// Fast needs two features, middle one and is no faster at width 20; plain needs nothing.
const KernelRow kRows[] = {
    {&kFast, kCpuAvx2 | kCpuBmi, {}},
    {&kMiddle, kCpuSse2, {20}},
    {&kPlain, 0, {}},
};

struct ChoiceCase {
  const char* name;
  CpuFeatures cpu;
  std::size_t width;
  std::string_view asked;
  const BlockParser* chosen;  // null: refused
  std::string error;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, ChoosesOrRefuses) {
  const ChoiceCase& c = GetParam();
  const ParserChoice choice = ChooseBlockParser(kRows, c.cpu, c.width, c.asked);
  EXPECT_EQ(choice.parser, c.chosen) << (choice.parser ? choice.parser->name : "(none)");
  EXPECT_EQ(choice.error, c.error);
}

constexpr CpuFeatures kAll = kCpuAvx2 | kCpuBmi | kCpuSse2;
const std::string kUnknown =
    "HASHBIN_PARSER names no parser of this program: it has one of fast, middle, plain";

INSTANTIATE_TEST_SUITE_P(
    Kernels, ChoiceTest,
    ::testing::Values(
        // Without a name: the first the CPU supports, all of whose features it has.
        ChoiceCase{"AllFeaturesTakeTheFirst", kAll, 6, "", &kFast, ""},
        ChoiceCase{"OneFeatureMissingPassesToTheNext", kCpuAvx2 | kCpuSse2, 6, "", &kMiddle, ""},
        ChoiceCase{"NoFeaturesLeaveTheLast", 0, 6, "", &kPlain, ""},
        // A width at which a kernel is no faster goes to the next one the CPU supports.
        ChoiceCase{"SlowWidthPassesOn", kCpuSse2, 20, "", &kPlain, ""},
        ChoiceCase{"SlowWidthOnlyThere", kCpuSse2, 10, "", &kMiddle, ""},
        ChoiceCase{"SlowWidthBehindAFasterOne", kAll, 20, "", &kFast, ""},
        // By name: any the CPU supports, at any width, even where it is not the default.
        ChoiceCase{"NameOfTheLast", kAll, 6, "plain", &kPlain, ""},
        ChoiceCase{"NameAtItsSlowWidth", kCpuSse2, 20, "middle", &kMiddle, ""},
        ChoiceCase{"NameTheCpuCannotRun", kCpuSse2, 6, "fast", nullptr,
                   "HASHBIN_PARSER=fast: this CPU lacks the instructions of that parser"},
        ChoiceCase{"UnknownName", kAll, 6, "slow", nullptr, kUnknown},
        ChoiceCase{"NamesAreCaseSensitive", kAll, 6, "Fast", nullptr, kUnknown},
        ChoiceCase{"ANameWithMoreAfterIt", kAll, 6, "fast ", nullptr, kUnknown},
        ChoiceCase{"ALineBreakIsNotRepeated", kAll, 6, "x\ny", nullptr, kUnknown}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) {
      return std::string(param.param.name);
    });

// This build's table: the kernels its macros say are built, in order of preference, the portable
// one last, which every CPU runs and every width gets when nothing else is supported.
TEST(KernelTableTest, ListsTheBuiltKernelsWithThePortableOneLast) {
  std::vector<std::string_view> names;
  for (const KernelRow& row : KernelTable()) names.push_back(row.parser->name);
  std::vector<std::string_view> expected;
  if (HASHBIN_KERNEL_AVX512) expected.push_back("avx512");
  if (HASHBIN_KERNEL_AVX2) expected.push_back("avx2");
  if (HASHBIN_KERNEL_SWAR) expected.push_back("swar");
  expected.push_back("portable");
  EXPECT_EQ(names, expected);
  ASSERT_FALSE(KernelTable().empty());
  EXPECT_EQ(KernelTable().back().parser, &kPortableBlockParser);
  EXPECT_EQ(KernelTable().back().needs, 0u);
  for (const std::size_t width : kRecordWidths) {
    EXPECT_EQ(ChooseBlockParser(KernelTable(), 0, width, "").parser, &kPortableBlockParser);
  }
  // Every parser this CPU runs can be asked for by name.
  for (const BlockParser* parser : UsableBlockParsers()) {
    EXPECT_EQ(ChooseBlockParser(6, parser->name).parser, parser) << parser->name;
  }
}

// A name that cannot be honoured refuses the run before any file is touched.
TEST(KernelTableTest, ARunWithAnUnknownParserIsRefusedBeforeAnyFile) {
  FakePlatform fake;
  fake.files["in"].content = "1 2 3 4 5 6\r\n";
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}, {.parser_name = "fastest"}), kExitRefused);
  EXPECT_EQ(fake.standard_error.rfind("hashbin6: HASHBIN_PARSER names no parser", 0), 0u)
      << fake.standard_error;
  EXPECT_EQ(fake.standard_error.find('\n'), fake.standard_error.size() - 1);
  EXPECT_EQ(fake.Calls(FakeCall::kOpenForReading), 0);
  EXPECT_EQ(fake.Calls(FakeCall::kCreateForWriting), 0);
  EXPECT_EQ(fake.files.size(), 1u);
}

// Each parser this CPU runs, asked for by name, gives the same bytes.
TEST(KernelTableTest, EveryParserByNameWritesTheSameLines) {
  std::string input;
  for (int i = 0; i < 300; ++i) {
    input += std::to_string(i % 49 + 1) + (i % 7 == 0 ? "\t" : " ") + "2 3 44 5 " +
             std::to_string(i % 80 + 1) + (i % 3 == 0 ? "\n" : "\r\n");
  }
  std::string first;
  for (const BlockParser* parser : UsableBlockParsers()) {
    FakePlatform fake;
    fake.files["in"].content = input;
    ASSERT_EQ(RunOn(fake, 6, {"in", "out", "49"}, {.parser_name = parser->name}), kExitSuccess);
    if (first.empty()) first = fake.Content("out");
    EXPECT_EQ(fake.Content("out"), first) << parser->name;
  }
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 300);
}

}  // namespace
}  // namespace hashbin
