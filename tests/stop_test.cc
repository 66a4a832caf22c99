// A request to stop (a signal on POSIX) on the fake platform: the run stops at a safe point,
// writes out its whole lines, reports nothing and ends as the request asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "tool_run.h"

namespace hashbin {
namespace {

constexpr int kStop = 15;

// Records 1..count, one per line, and the output lines that they make.
std::string Records(int count) {
  std::string text;
  for (int r = 1; r <= count; ++r) {
    for (int i = 0; i < 6; ++i) text += std::to_string(r + i) + (i < 5 ? " " : "\r\n");
  }
  return text;
}
std::string Lines(int count) {
  std::string lines;
  for (int r = 1; r <= count; ++r) {
    std::vector<std::uint8_t> record;
    for (int i = 0; i < 6; ++i) record.push_back(static_cast<std::uint8_t>(r + i));
    lines += ExpectedLine(record, 49);
  }
  return lines;
}

// The output is whole lines, the start of what the full run writes.
void ExpectWholeLinesOf(const std::string& output, const std::string& full) {
  EXPECT_TRUE(full.starts_with(output)) << output;
  EXPECT_TRUE(output.empty() || output.ends_with("\r\n")) << output;
}

TEST(Stop, EndsAtTheNextSafePointWithEveryWholeLineWrittenOut) {
  struct Case {
    const char* name;
    FileKind input_kind;
    bool fast_path;
    int stop_at_read;
  };
  const Case cases[] = {
      {"disk input, fast path", FileKind::kDisk, true, 4},
      {"disk input, plain path", FileKind::kDisk, false, 4},
      {"pipe input, stop while waiting", FileKind::kPipe, true, 4},
      {"pipe input, plain path", FileKind::kPipe, false, 7},
  };
  const std::string input = Records(200);
  const std::string full = Lines(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.files["in"] = {input, c.input_kind};
    fake.read_size = [](int) { return std::size_t{50}; };  // records end mid-read
    fake.on_read = [&fake, &c] {
      if (fake.Calls(FakeCall::kRead) + 1 == c.stop_at_read) fake.stop = kStop;
    };
    EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}, {.buffer_size = 64, .fast_path = c.fast_path}),
              128 + kStop);
    EXPECT_EQ(fake.ended_by_stop, kStop);
    EXPECT_EQ(fake.standard_error, "");
    const std::string& output = fake.Content("out");
    ExpectWholeLinesOf(output, full);
    // Every record read in full before the stop reached the file, and the run went no further
    // than the record it was in.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
    EXPECT_GE(lines, (c.stop_at_read - 2) * 50u / 18);
    EXPECT_LE(lines, c.stop_at_read * 50u / 17 + 1);
    EXPECT_LE(fake.Calls(FakeCall::kRead), c.stop_at_read + 1);
  }
}

// A stop while the run waits for a pipe cancels the read; the record it was in is dropped.
TEST(Stop, ACancelledWaitDropsTheRecordItWasIn) {
  FakePlatform fake;
  fake.files["in"] = {Records(3) + "1 2 3", FileKind::kPipe};
  fake.read_size = [](int) { return std::size_t{1000}; };
  fake.on_read = [&fake] {
    if (fake.Calls(FakeCall::kRead) == 1) fake.stop = kStop;
  };
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), 128 + kStop);
  EXPECT_EQ(fake.Content("out"), Lines(3));
  EXPECT_EQ(fake.standard_error, "");
  EXPECT_EQ(fake.log.back(), "read in cancelled");
}

// A stop that comes while the input is being opened (a FIFO waits for its writer) ends the run
// before the output is touched.
TEST(Stop, BeforeTheFirstRecordNothingIsCreated) {
  FakePlatform fake;
  fake.files["in"].content = Records(2);
  fake.stop = 1;
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), 129);
  EXPECT_EQ(fake.ended_by_stop, 1);
  EXPECT_EQ(fake.files.count("out"), 0u);
  EXPECT_EQ(fake.Calls(FakeCall::kRead), 0);
}

// A failure and a stop at once: the stop wins, with no report.
TEST(Stop, AFailedWriteAtTheStopIsNotReported) {
  FakePlatform fake;
  fake.files["in"].content = Records(5);
  fake.on_read = [&fake] { fake.stop = kStop; };
  fake.Fail(FakeCall::kWrite, 1, 232);
  EXPECT_EQ(RunOn(fake, 6, {"in", "out", "49"}), 128 + kStop);
  EXPECT_EQ(fake.standard_error, "");
}

}  // namespace
}  // namespace hashbin
