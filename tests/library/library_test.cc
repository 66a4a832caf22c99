// libhashbin against an independent reference and against the tool's own run on the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "hashbin.h"
#include "input_format_cases.h"
#include "kernels/block_parser.h"
#include "library/batch.h"
#include "library/transform.h"
#include "reference.h"
#include "tool/driver.h"

namespace {

// The expected values come from the independent reference of the test support.
using hashbin::test::Record;
using hashbin::test::RefBucket;
using hashbin::test::RefLine;

// Copies the bytes into a Record, because the reference key function takes a Record and not a
// pointer and size.
std::uint32_t RefKey(const std::uint8_t* bytes, std::size_t size) {
  return hashbin::test::RefKey(Record(bytes, bytes + size));
}

// Each of the width bytes is drawn uniformly from 0..max_value. The default of 255 covers every
// byte value, and a caller can pass a smaller bound to keep values low.
Record RandomRecord(std::mt19937& random, std::size_t width, int max_value = 255) {
  std::uniform_int_distribution<int> value(0, max_value);
  Record record(width);
  for (auto& number : record) number = static_cast<std::uint8_t>(value(random));
  return record;
}

// ---- One record

TEST(LibraryRecord, KeyBucketAndLineMatchTheReferenceForEveryWidthAndN) {
  // A fixed seed makes every failing record reproducible from one run to the next.
  std::mt19937 random(7);
  // Widths 1 and 255 are the extremes that hashbin_key accepts, since 0 and 256 are refused in the
  // next test.
  for (std::size_t width : {1, 2, 6, 10, 20, 21, 100, 255}) {
    // n runs from 0 up to 65535, the largest accepted count; 65536 is refused as an argument.
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 49u, 40000u, 65535u}) {
      for (int round = 0; round < 20; ++round) {
        const Record record = RandomRecord(random, width);
        // Puts width and n on every failure message inside this iteration, so a mismatch names its
        // case.
        SCOPED_TRACE(testing::Message() << "width " << width << " n " << n);
        std::uint32_t key = 0;
        ASSERT_EQ(hashbin_key(record.data(), width, &key), HASHBIN_OK);
        EXPECT_EQ(key, RefKey(record.data(), width));
        std::uint16_t bucket = 0;
        ASSERT_EQ(hashbin_bucket(record.data(), width, n, &bucket), HASHBIN_OK);
        // The narrowing cast keeps n's value, because every n in the list fits in 16 bits.
        EXPECT_EQ(bucket, RefBucket(key, static_cast<std::uint16_t>(n)));
        // N = 0 and N = 1 put every record in bucket 1; otherwise the bucket is 1..N.
        EXPECT_GE(bucket, 1);
        // The upper bound is 1 when n is 0 and n otherwise. For example, n = 0 allows only bucket
        // 1, and n = 49 allows 1..49.
        EXPECT_LE(bucket, n < 1 ? 1u : n);
        std::uint16_t of_key = 0;
        // The bucket computed from the key alone must equal the one computed from the bytes, so
        // the bucket depends only on the key and n.
        ASSERT_EQ(hashbin_bucket_of_key(key, n, &of_key), HASHBIN_OK);
        EXPECT_EQ(of_key, bucket);
        // The buffer is sized by HASHBIN_LINE_MAX for this width, then cut down to the length the
        // call reports.
        std::string line(HASHBIN_LINE_MAX(width), '\0');
        std::size_t length = 0;
        ASSERT_EQ(hashbin_line(record.data(), width, n, line.data(), line.size(), &length),
                  HASHBIN_OK);
        line.resize(length);
        EXPECT_EQ(line, RefLine(record, static_cast<std::uint16_t>(n)));
      }
    }
  }
}

TEST(LibraryRecord, BadArgumentsAreRefusedWithAStatus) {
  // Six bytes, each of value 1, which is a valid record at width 6.
  const Record record(6, 1);
  std::uint32_t key = 0;
  std::uint16_t bucket = 0;
  std::size_t length = 0;
  char line[HASHBIN_LINE_MAX(6)];
  EXPECT_EQ(hashbin_key(nullptr, 6, &key), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_key(record.data(), 6, nullptr), HASHBIN_ERROR_ARGUMENT);
  // The accepted widths are 1..255, so 0 and 256 are both refused.
  EXPECT_EQ(hashbin_key(record.data(), 0, &key), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_key(record.data(), 256, &key), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_bucket(record.data(), 6, 65536, &bucket), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_bucket_of_key(5, 65536, &bucket), HASHBIN_ERROR_ARGUMENT);
  // hashbin_keys refuses width 0 even when there is a record to hash.
  EXPECT_EQ(hashbin_keys(record.data(), 1, 0, &key), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_keys(nullptr, 1, 6, &key), HASHBIN_ERROR_ARGUMENT);
  // An empty batch is accepted with null records and a null output, because nothing is read or
  // written.
  EXPECT_EQ(hashbin_keys(nullptr, 0, 6, nullptr), HASHBIN_OK);
  // 70000 is above 65535, so the batch call refuses it as the single-record calls refuse 65536.
  EXPECT_EQ(hashbin_buckets(record.data(), 1, 6, 70000, &bucket), HASHBIN_ERROR_ARGUMENT);
  // Too small a buffer says how much is needed and writes nothing.
  line[0] = 'x';
  // Five bytes cannot hold the line, so the call returns the space status and reports in length
  // the size it needs.
  EXPECT_EQ(hashbin_line(record.data(), 6, 9, line, 5, &length), HASHBIN_ERROR_SPACE);
  // The needed length is that of the whole line. The template shows a one-digit bucket, and one
  // character is added when the reference bucket is larger than 9.
  EXPECT_EQ(length, std::string_view("01 01 01 01 01 01 / 1\r\n").size() +
                        (RefBucket(RefKey(record.data(), 6), 9) > 9 ? 1 : 0));
  EXPECT_EQ(line[0], 'x');
  // Different statuses must map to different texts.
  EXPECT_STRNE(hashbin_status_text(HASHBIN_ERROR_SPACE), hashbin_status_text(HASHBIN_OK));
}

// ---- Many records

TEST(LibraryBatch, EveryKernelGivesTheReferenceKeysAndBucketsAtEveryCount) {
  // A separate fixed seed, so the batch records are reproducible and differ from the single-record
  // test's.
  std::mt19937 random(11);
  // Every kernel that UsableBatchKernels returns is checked against the reference.
  for (const hashbin::BatchKernel* kernel : hashbin::UsableBatchKernels()) {
    for (std::size_t width : {1, 6, 7, 10, 20, 255}) {
      // Counts around the vector groups, so that every tail is met.
      for (std::size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 1000}) {
        // Kernel name, width and count are attached to any failure so the failing combination is
        // named.
        SCOPED_TRACE(testing::Message()
                     << kernel->name << " width " << width << " count " << count);
        // The records are packed back to back with no padding, count * width bytes in all.
        Record records;
        for (std::size_t i = 0; i < count; ++i) {
          const Record record = RandomRecord(random, width);
          records.insert(records.end(), record.begin(), record.end());
        }
        // Exactly the records, with no spare bytes: a kernel that reads past them is caught by the
        // sanitizers.
        std::vector<std::uint8_t> exact(records.begin(), records.end());
        // One slot past count is filled with a sentinel. If a kernel writes beyond the last
        // record, the checks after the loop catch it.
        std::vector<std::uint32_t> keys(count + 1, 0xDEADBEEF);
        std::vector<std::uint16_t> buckets(count + 1, 0xBEEF);
        // Even counts use the largest n and odd counts use 37, so both a full range and a small
        // odd modulus meet every kernel.
        const std::uint16_t n = count % 2 == 0 ? 65535 : 37;
        hashbin::BatchKeys(*kernel, exact.data(), count, width, keys.data());
        hashbin::BatchBuckets(*kernel, exact.data(), count, width, n, buckets.data());
        for (std::size_t i = 0; i < count; ++i) {
          // Record i starts at byte i * width of the packed buffer.
          const std::uint32_t key = RefKey(exact.data() + i * width, width);
          ASSERT_EQ(keys[i], key) << "record " << i;
          ASSERT_EQ(buckets[i], RefBucket(key, n)) << "record " << i;
        }
        EXPECT_EQ(keys[count], 0xDEADBEEF) << "written past the last key";
        EXPECT_EQ(buckets[count], 0xBEEF) << "written past the last bucket";
      }
    }
  }
}

TEST(LibraryBatch, TheCCallsUseTheFastestKernelAndAgreeWithTheOneRecordCalls) {
  // The C calls must report the name of the last kernel in the usable list.
  EXPECT_EQ(std::string_view(hashbin_kernel()), hashbin::UsableBatchKernels().back()->name);
  std::mt19937 random(3);
  // 333 is not a multiple of 8 or 16, so some records are left over after whole groups.
  const std::size_t count = 333;
  // Width 13 appears only here, so the C calls also meet a width that the kernel test does not
  // use.
  for (std::size_t width : {6, 10, 20, 13}) {
    Record records;
    for (std::size_t i = 0; i < count; ++i) {
      // Values are capped at 80 here instead of covering the whole byte range.
      const Record record = RandomRecord(random, width, 80);
      records.insert(records.end(), record.begin(), record.end());
    }
    std::vector<std::uint32_t> keys(count);
    std::vector<std::uint16_t> buckets(count);
    ASSERT_EQ(hashbin_keys(records.data(), count, width, keys.data()), HASHBIN_OK);
    // Every record is bucketed with n = 1000 in one batch call.
    ASSERT_EQ(hashbin_buckets(records.data(), count, width, 1000, buckets.data()), HASHBIN_OK);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint16_t bucket = 0;
      // Each batch result must equal the single-record call on the same bytes.
      ASSERT_EQ(hashbin_bucket(records.data() + i * width, width, 1000, &bucket), HASHBIN_OK);
      ASSERT_EQ(buckets[i], bucket);
      ASSERT_EQ(keys[i], RefKey(records.data() + i * width, width));
    }
  }
}

// ---- Text in, the tool's lines out

struct ToolOutcome {
  // Bytes the tool wrote to its output file.
  std::string output;
  // Return value of RunTool, where 0 means success.
  int status = 0;
  // Everything the tool wrote to standard error.
  std::string report;
};

// The tool's own run over `input`, on the in-memory platform.
ToolOutcome RunTheTool(std::size_t width, std::string_view input, std::uint16_t n) {
  // The platform keeps its files in memory, so the run touches no disk.
  hashbin::FakePlatform fake;
  fake.files["in"].content = std::string(input);
  const std::string n_text = std::to_string(n);
  // The tool's arguments in order: input path, output path and bucket count as text.
  const std::vector<std::string_view> args = {"in", "out", n_text};
  ToolOutcome outcome;
  outcome.status = hashbin::RunTool(width, args, fake);
  // The output is read back from the fake after the run, whatever the status was.
  outcome.output = fake.Content("out");
  outcome.report = fake.standard_error;
  return outcome;
}

struct TransformOutcome {
  std::string output;
  // kOpen until Finish reports the final state.
  hashbin::Transform::State state = hashbin::Transform::State::kOpen;
  // Failure code and line offset are copied from the transform after Finish.
  int code = 0;
  std::uint64_t line_offset = 0;
};

// The sink appends each block to the std::string passed as context. Returning true lets the
// transform go on.
bool Collect(void* context, const char* data, std::size_t size) {
  static_cast<std::string*>(context)->append(data, size);
  return true;
}

// The transform fed `input` in the pieces that `cuts` (increasing offsets) make.
TransformOutcome RunTransform(std::size_t width, std::string_view input, std::uint16_t n,
                              const std::vector<std::size_t>& cuts,
                              const hashbin::BlockParser* parser = nullptr) {
  TransformOutcome outcome;
  // The output string is the sink's context, and parser may be null when no block parser is
  // chosen.
  hashbin::Transform transform(width, n, &Collect, &outcome.output, parser);
  std::size_t from = 0;
  // The cuts must increase. Each Push hands over the bytes from the previous cut up to this one,
  // and an equal cut gives an empty Push.
  for (std::size_t cut : cuts) {
    transform.Push(reinterpret_cast<const std::uint8_t*>(input.data()) + from, cut - from);
    from = cut;
  }
  // The last piece runs to the end of the input. With no cuts, the whole input arrives in one
  // Push.
  transform.Push(reinterpret_cast<const std::uint8_t*>(input.data()) + from, input.size() - from);
  // Failure details are read only after Finish, once the outcome is settled.
  outcome.state = transform.Finish();
  outcome.code = transform.failure_code();
  outcome.line_offset = transform.failure_line_offset();
  return outcome;
}

// Builds lines of width numbers in 1..80, separated by single spaces.
std::string SimpleLines(std::size_t width, std::size_t lines, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(1, 80);
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    for (std::size_t j = 0; j < width; ++j) {
      if (j != 0) text += ' ';
      const int v = value(random);
      if (v < 10 && i % 3 == 0) text += '0';
      text += std::to_string(v);
    }
    text += i % 5 == 0 ? "\r\n" : "\n";
  }
  return text;
}

struct Fixture {
  // Label shown in the trace of any failure.
  const char* name;
  std::size_t width;
  std::string input;
};

// Inputs that take the reader through each of its rules, and the block parsers through their
// batches.
std::vector<Fixture> Fixtures() {
  // A 40-digit token of sevens, used in the "every form" fixture.
  const std::string long_token(40, '7');
  return {
      {"simple lines", 6, SimpleLines(6, 700, 1)},
      {"simple lines of 20", 20, SimpleLines(20, 300, 2)},
      {"every form", 6,
       " 1\t2  3 4 5 6\r\n"
       "$1F 0x10 -1 300 +7 99 extra numbers\n"
       "\n"
       "1 2 3\n4 5 6\n" +
           long_token +
           " 1 2 3 4\n"
           "01 02 03 04 05 06 \r \n"
           "1 2 3 4 5 6"},
      {"blank lines after the last", 6, SimpleLines(6, 40, 3) + "\n \n"},
      {"end mark", 6, SimpleLines(6, 40, 4) + "1 2 3 4 5 6\x1A" + "garbage 1 2\n"},
      {"end mark inside a record", 6, "1 2 3 4 5 6\n7 8\x1A 9\n"},
      {"bad token", 6, SimpleLines(6, 300, 5) + "\n1 2 x3 4 5 6\n" + SimpleLines(6, 10, 6)},
      {"bad token after a line break inside a record", 6, "1 2 3 4 5 6\n1 2 3\n4 5 -\n"},
      {"empty input", 6, ""},
      {"blanks only", 6, " \n\t\n"},
      {"a width without block parsers", 3, "1 2 3\n4 5\n6\n7 8 9 10\n$A 0xB 12"},
      {"a bad token for a width without block parsers", 3, "1 2 3\n4 5 6\n7 8 9 z\n"},
  };
}

void ExpectSameAsTheTool(const Fixture& fixture, const TransformOutcome& got,
                         const ToolOutcome& tool) {
  // Output bytes must match the tool's whether the run succeeded or failed.
  EXPECT_EQ(got.output, tool.output);
  if (tool.status == 0) {
    EXPECT_EQ(got.state, hashbin::Transform::State::kSucceeded);
  } else {
    EXPECT_EQ(got.state, hashbin::Transform::State::kFailed);
    // Any tool failure must appear in the transform as code 106, the invalid-numeric-input code.
    EXPECT_EQ(got.code, 106);
    // The tool's report names the location of a failure while reading a record, and its message.
    EXPECT_NE(tool.report.find("at 00000001.\r\nInvalid numeric input.\r\n"), std::string::npos)
        << fixture.name << ": " << tool.report;
  }
}

TEST(LibraryTransform, OnePieceGivesTheToolsBytesAndOutcome) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    // The tool's run on the same bytes with n = 777 is the expected result.
    const ToolOutcome tool = RunTheTool(fixture.width, fixture.input, 777);
    ExpectSameAsTheTool(fixture, RunTransform(fixture.width, fixture.input, 777, {}), tool);
  }
}

TEST(LibraryTransform, EverySplitAndEveryPieceSizeGiveTheSameBytes) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const ToolOutcome tool = RunTheTool(fixture.width, fixture.input, 51);
    const std::string& input = fixture.input;
    // Every split in two; for the long inputs, every split within the first 400 bytes and around
    // the end.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      // For inputs over 1000 bytes, only cuts in the first 400 bytes, within 200 bytes of the end,
      // or at multiples of 97 are tried. For a 5000-byte input, cut 450 is skipped, 485 is tried,
      // and every cut from 4800 is tried.
      if (input.size() > 1000 && cut > 400 && cut + 200 < input.size() && cut % 97 != 0) continue;
      SCOPED_TRACE(testing::Message() << "cut at " << cut);
      ExpectSameAsTheTool(fixture, RunTransform(fixture.width, input, 51, {cut}), tool);
      // Stops at the first failing split, so one fault does not repeat across thousands of cuts.
      if (HasFailure()) return;
    }
    for (std::size_t piece : {1, 2, 3, 64, 1000}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece);
      std::vector<std::size_t> cuts;
      // Cuts at every multiple of piece below the size. Piece 1 feeds the input one byte per Push,
      // and 1000 gives a single Push for short fixtures.
      for (std::size_t at = piece; at < input.size(); at += piece) cuts.push_back(at);
      ExpectSameAsTheTool(fixture, RunTransform(fixture.width, input, 51, cuts), tool);
    }
  }
}

TEST(LibraryTransform, EveryBlockParserGivesTheSameBytes) {
  for (const hashbin::BlockParser* parser : hashbin::UsableBlockParsers()) {
    for (const Fixture& fixture : Fixtures()) {
      SCOPED_TRACE(testing::Message() << parser->name << ": " << fixture.name);
      // n = 65535 here, so the block parsers also meet the largest bucket count.
      const ToolOutcome tool = RunTheTool(fixture.width, fixture.input, 65535);
      for (std::size_t piece : {7, 4096}) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = piece; at < fixture.input.size(); at += piece) cuts.push_back(at);
        ExpectSameAsTheTool(fixture,
                            RunTransform(fixture.width, fixture.input, 65535, cuts, parser), tool);
      }
    }
  }
}

TEST(LibraryTransform, EveryInputFormatCaseGivesItsRecordsAtEverySplit) {
  for (const hashbin::test::InputFormatCase& c : hashbin::test::InputFormatCases()) {
    SCOPED_TRACE(c.name);
    // Expected lines come from the case's records at n = 613, not from the tool.
    const std::string expected = hashbin::test::ExpectedOutput(c, 613);
    const auto outcome =
        c.invalid ? hashbin::Transform::State::kFailed : hashbin::Transform::State::kSucceeded;
    std::vector<std::vector<std::size_t>> splits = {{}};
    // Single cuts are added only for inputs of at most 200 bytes. The size test sits in the loop
    // condition, so longer inputs add none.
    for (std::size_t cut = 1; cut < c.input.size() && c.input.size() <= 200; ++cut) {
      splits.push_back({cut});
    }
    // A further split feeds every byte in its own Push.
    std::vector<std::size_t> bytes;
    for (std::size_t at = 1; at < c.input.size(); ++at) bytes.push_back(at);
    splits.push_back(bytes);
    for (const auto& cuts : splits) {
      const TransformOutcome got = RunTransform(c.width, c.input, 613, cuts);
      // The byte-at-a-time split shows as "split at 1", the same as its first cut.
      ASSERT_EQ(got.output, expected) << "split at " << (cuts.empty() ? 0 : cuts[0]);
      ASSERT_EQ(got.state, outcome);
    }
  }
}

TEST(LibraryTransform, AFailureNamesTheLineOfTheFirstBadToken) {
  // line_offset is the byte offset where the bad token's line starts. In the third case, 12 + 1 +
  // 1 + 14 bytes come before the line "1 2 3 4 5 6x", which gives 28.
  const struct {
    std::string input;
    std::uint64_t line_offset;
  } cases[] = {
      {"1 2 3 4 5 6\nbad 2 3 4 5 6\n", 12},
      // The record began a line earlier; the bad token's own line is named.
      {"1 2 3 4 5 6\n1 2 3\n4 5 ?\n", 18},
      {"1 2 3 4 5 6\n\n\n 1 2 3 4 5 6 \n1 2 3 4 5 6x\n1 x 3 4 5 6\n", 28},
  };
  for (const auto& c : cases) {
    // Piece 1000 is longer than every case, so that size means one Push.
    for (std::size_t piece : {1, 5, 1000}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = piece; at < c.input.size(); at += piece) cuts.push_back(at);
      const TransformOutcome got = RunTransform(6, c.input, 10, cuts);
      EXPECT_EQ(got.state, hashbin::Transform::State::kFailed) << c.input;
      EXPECT_EQ(got.line_offset, c.line_offset) << c.input << " in pieces of " << piece;
      // Lines written before the failure must be the same bytes the tool wrote.
      EXPECT_EQ(got.output, RunTheTool(6, c.input, 10).output);
    }
  }
}

// The C interface's view of a transform: its statuses and what it reports.
struct CRun {
  std::string output;
  int fail_sink_after = -1;  // calls of the sink before it fails; -1: never
  // Counts only the calls the sink accepted.
  int sink_calls = 0;
};

int CSink(void* context, const char* data, std::size_t size) {
  auto* run = static_cast<CRun*>(context);
  // Once sink_calls reaches fail_sink_after, the sink returns nonzero without appending anything.
  // With 0, the very first call fails.
  if (run->fail_sink_after >= 0 && run->sink_calls >= run->fail_sink_after) return 1;
  ++run->sink_calls;
  run->output.append(data, size);
  return 0;
}

TEST(LibraryTransformC, StatusesFailureDetailsAndMisuse) {
  CRun run;
  hashbin_transform* t = nullptr;
  // A refused create must leave the output handle null.
  EXPECT_EQ(hashbin_transform_create(0, 10, CSink, &run, &t), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(hashbin_transform_create(6, 65536, CSink, &run, &t), HASHBIN_ERROR_ARGUMENT);
  EXPECT_EQ(hashbin_transform_create(6, 10, nullptr, &run, &t), HASHBIN_ERROR_ARGUMENT);
  ASSERT_EQ(hashbin_transform_create(6, 10, CSink, &run, &t), HASHBIN_OK);
  // Asking for failure details before any failure gives the state status, even with null outputs.
  EXPECT_EQ(hashbin_transform_failure(t, nullptr, nullptr, nullptr, nullptr), HASHBIN_ERROR_STATE);
  const std::string good = "1 2 3 4 5 6\n";
  const std::string bad = "1 2 3 4 5 six\n";
  EXPECT_EQ(hashbin_transform_push(t, good.data(), good.size()), HASHBIN_OK);
  // A complete line is delivered to the sink during the push itself, before any finish.
  EXPECT_EQ(run.output, RefLine({1, 2, 3, 4, 5, 6}, 10));
  EXPECT_EQ(hashbin_transform_push(t, bad.data(), bad.size()), HASHBIN_ERROR_INPUT);
  int code = 0;
  const char* message = nullptr;
  std::uint32_t location = 0;
  std::uint64_t offset = 0;
  ASSERT_EQ(hashbin_transform_failure(t, &code, &message, &location, &offset), HASHBIN_OK);
  EXPECT_EQ(code, 106);
  EXPECT_STREQ(message, "Invalid numeric input");
  EXPECT_EQ(location, 1u);
  // The offset is 12, the length of the good line, which is where the bad line starts.
  EXPECT_EQ(offset, good.size());
  // After a failure, a push still returns the input status, the first finish repeats it, and a
  // second finish or later push returns the state status.
  EXPECT_EQ(hashbin_transform_push(t, good.data(), good.size()), HASHBIN_ERROR_INPUT);
  EXPECT_EQ(hashbin_transform_finish(t), HASHBIN_ERROR_INPUT);
  EXPECT_EQ(hashbin_transform_finish(t), HASHBIN_ERROR_STATE);
  EXPECT_EQ(hashbin_transform_push(t, good.data(), good.size()), HASHBIN_ERROR_STATE);
  std::uint64_t taken = 0, lines = 0;
  // Progress can be read after finish: the single good line was produced.
  ASSERT_EQ(hashbin_transform_progress(t, &taken, &lines), HASHBIN_OK);
  EXPECT_EQ(lines, 1u);
  hashbin_transform_destroy(t);
  // Destroy accepts a null handle.
  hashbin_transform_destroy(nullptr);

  // A sink that fails stops the transform.
  CRun failing;
  failing.fail_sink_after = 0;
  ASSERT_EQ(hashbin_transform_create(6, 10, CSink, &failing, &t), HASHBIN_OK);
  // The sink fails on its first call, so the push fails, the next push still fails, and nothing
  // was collected.
  EXPECT_EQ(hashbin_transform_push(t, good.data(), good.size()), HASHBIN_ERROR_SINK);
  EXPECT_EQ(hashbin_transform_push(t, good.data(), good.size()), HASHBIN_ERROR_SINK);
  EXPECT_EQ(failing.output, "");
  hashbin_transform_destroy(t);
}

TEST(LibraryTransformC, InputAfterTheEndMarkIsTakenAndIgnored) {
  CRun run;
  hashbin_transform* t = nullptr;
  ASSERT_EQ(hashbin_transform_create(6, 10, CSink, &run, &t), HASHBIN_OK);
  // Bytes after the Ctrl-Z end mark must be accepted by push but produce no output.
  const std::string input = "1 2 3 4 5 6\n\x1Anot read at all";
  EXPECT_EQ(hashbin_transform_push(t, input.data(), input.size()), HASHBIN_OK);
  // A push after the end mark still succeeds and is ignored.
  EXPECT_EQ(hashbin_transform_push(t, "x y z\n", 6), HASHBIN_OK);
  EXPECT_EQ(hashbin_transform_finish(t), HASHBIN_OK);
  EXPECT_EQ(run.output, RunTheTool(6, input, 10).output);
  hashbin_transform_destroy(t);
}

}  // namespace

namespace {

// Calls from several threads at once, each with its own transform, give what one thread gets;
// under the thread sanitizer this also shows that the library shares no unguarded state.
TEST(LibraryThreads, ConcurrentCallsGiveTheSameResults) {
  // Ends with one record spread over two lines, so the split record path also runs concurrently.
  const std::string input = SimpleLines(6, 2000, 9) + "1 2 3\n4 5 6\n";
  const std::string expected = RunTheTool(6, input, 300).output;
  // 3000 bytes, each i * 7 truncated to a byte, give 500 records of width 6.
  std::vector<std::uint8_t> records(6 * 500);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint16_t> expected_buckets(500);
  // Expected buckets are computed on one thread before the others start.
  ASSERT_EQ(hashbin_buckets(records.data(), 500, 6, 300, expected_buckets.data()), HASHBIN_OK);

  // Each thread writes only its own slot of outputs and buckets, so the test itself shares no
  // written state.
  std::vector<std::string> outputs(4);
  std::vector<std::vector<std::uint16_t>> buckets(4, std::vector<std::uint16_t>(500));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::size_t> cuts;
      // Each thread cuts differently: thread 0 at 5, 102, 199 and so on, and thread 3 at 8, 108,
      // 208 and so on.
      for (std::size_t at = 5 + t; at < input.size(); at += 97 + t) cuts.push_back(at);
      outputs[t] = RunTransform(6, input, 300, cuts).output;
      hashbin_buckets(records.data(), 500, 6, 300, buckets[t].data());
    });
  }
  // Joining first makes every thread's writes visible before the comparison.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    EXPECT_EQ(outputs[t], expected) << "thread " << t;
    EXPECT_EQ(buckets[t], expected_buckets) << "thread " << t;
  }
}

}  // namespace
