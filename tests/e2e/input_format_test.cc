// End-to-end tests of the input format: how the programs read records, and where a bad token
// ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input_format_cases.h"
#include "mixed_input.h"
#include "programs.h"
#include "record/record_widths.h"

namespace hashbin::test {
namespace {

namespace fs = std::filesystem;
// Each case of the input format table through the program of its width. The output file holds
// lines of an earlier run, which every run replaces, a failing one included.
void RunCase(const InputFormatCase& c) {
  const std::string program = "hashbin" + std::to_string(c.width);
  SCOPED_TRACE(program + ": " + c.name);
  Scratch scratch;
  scratch.Write("in", c.input);
  scratch.Write("out", "held data before the run\r\n");
  const Outcome outcome = RunIn(scratch, program, {"in", "out", "49"});
  if (c.invalid) {
    ExpectReport(outcome, program, kReadRecord, "Invalid numeric input");
  } else {
    ExpectSuccess(outcome);
  }
  EXPECT_EQ(scratch.Read("out"), ExpectedOutput(c, kN));
}

TEST(E2eInputFormat, RecordsComeOutAsTheInputRulesMakeThem) {
  for (const InputFormatCase& c : InputFormatCases()) {
    if (!c.invalid) RunCase(c);
  }
}

TEST(E2eInputFormat, ABadTokenEndsTheRunBeforeItsRecordIsWritten) {
  for (const InputFormatCase& c : InputFormatCases()) {
    if (c.invalid) RunCase(c);
  }
}

// Every form the reader accepts, mixed with plain lines, so that odd records land at every spot of
// the read buffer, also across its ends; the stored values are known by construction.
TEST(E2eInputFormat, LargeMixedInputGivesExactlyTheReferenceLines) {
  for (const int width : kWidths) {
    const std::string program = "hashbin" + std::to_string(width);
    SCOPED_TRACE(program);
    const MixedInput mixed = MakeMixedInput(40000, width, 7u + static_cast<std::uint32_t>(width));
    Scratch scratch;
    scratch.Write("in", mixed.text);
    ExpectSuccess(RunIn(scratch, program, {"in", "out", "65535"}));
    EXPECT_TRUE(SameBytes(scratch.Read("out"), RefLines(mixed.records, 65535)));
  }
}

TEST(E2eInputFormat, TheBundledExamplesGiveTheirExpectedOutputs) {
  for (const int width : kWidths) {
    const std::string name = "draws" + std::to_string(width);
    SCOPED_TRACE(name);
    const fs::path input = fs::path(HASHBIN_EXAMPLE_DIR) / (name + ".txt");
    const fs::path expected = fs::path(HASHBIN_EXAMPLE_DIR) / (name + ".expected");
    ASSERT_TRUE(fs::exists(input) && fs::exists(expected)) << "no bundled example " << name;
    // Each example is plain draws, one per line, for N = 49; its expected file must agree with
    // the reference as well as with the program.
    std::vector<Record> records;
    std::istringstream lines(ReadFileBytes(input));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream numbers(line);
      Record record;
      for (int value; numbers >> value;) record.push_back(static_cast<std::uint8_t>(value));
      if (record.empty()) continue;
      ASSERT_EQ(record.size(), static_cast<std::size_t>(width)) << "a line of " << name;
      records.push_back(record);
    }
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(SameBytes(ReadFileBytes(expected), RefLines(records, kN)));

    Scratch scratch;
    ExpectSuccess(RunIn(scratch, "hashbin" + std::to_string(width), {input.string(), "out", "49"}));
    EXPECT_TRUE(SameBytes(scratch.Read("out"), ReadFileBytes(expected)));
  }
}

}  // namespace
}  // namespace hashbin::test
