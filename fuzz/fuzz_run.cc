// Setting up, running and checking whole runs of the tool over the fake platform.
#include "fuzz_run.h"

#include <array>
#include <cstdio>
#include <span>

#include "fuzz_check.h"
#include "kernels/block_parser.h"
#include "record/record_widths.h"

namespace hashbin_fuzz {
namespace {

using hashbin::FileKind;

// Four entries so that two bits index the table; disk sits at both 0 and 3, so half of the
// selector values give a disk file.
constexpr std::array<FileKind, 4> kKinds = {FileKind::kDisk, FileKind::kPipe, FileKind::kCharDevice,
                                            FileKind::kDisk};

// Scrambles the read seed with a read call's number, so each read of one run gets its own size and
// the same setup gives the same sizes again.
std::uint32_t Mix(std::uint32_t seed, std::uint32_t n) {
  std::uint32_t x = seed * 0x9E3779B9u + n * 0x85EBCA6Bu + 1u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

// Used only to name kinds in Describe; kUnknown, and any value outside the listed enumerators,
// falls through to "unknown".
std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kDisk:
      return "disk";
    case FileKind::kPipe:
      return "pipe";
    case FileKind::kCharDevice:
      return "char device";
    case FileKind::kUnknown:
      break;
  }
  return "unknown";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bucket part of a line: digits without a leading zero, from 1 to N; `complete` when the
// whole number is there.
void RequireBucket(std::string_view digits, std::uint16_t n, bool complete, std::string_view line) {
  // A cut last line may stop before its bucket, so only a complete line must have digits here.
  Require(!complete || !digits.empty(), "a line has no bucket", line);
  Require(digits.empty() || digits[0] != '0', "a bucket has a leading zero", line);
  // With at most five digits the value is at most 99999, so it cannot wrap before the comparison
  // with N.
  Require(digits.size() <= 5, "a bucket has more than five digits", line);
  std::uint32_t value = 0;
  for (const char c : digits) {
    Require(IsDigit(c), "a bucket holds a character that is not a digit", line);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // Example: N 49 accepts "49" and refuses "50"; an empty bucket on a cut line counts as 0 and
  // passes.
  Require(value <= n, "a bucket is above N", line);
}

// One line without its CR LF, or the cut last line; checks it against the record text of
// `width` slots followed by " / ".
void RequireOneLine(std::string_view line, std::size_t width, std::uint16_t n, bool complete) {
  // Each slot is two characters plus a blank, less the last blank. Example: width 6 gives 17
  // characters of text and a head of 20, so the bucket starts at index 20.
  const std::size_t text_size = 3 * width - 1;
  const std::size_t head = text_size + 3;
  // Only what the line holds is checked, so a cut line is held to the shape as far as it goes.
  for (std::size_t i = 0; i < line.size() && i < head; ++i) {
    const char c = line[i];
    if (i >= text_size) {
      Require(c == " / "[i - text_size], "a line lacks its \" / \"", line);
    } else if (i % 3 == 2) {
      Require(c == ' ', "numbers are not separated by one blank", line);
    } else {
      // Both characters of a slot are digits, or both are '?'.
      const char other = line[i % 3 == 0 ? i : i - 1];
      // At i % 3 == 0 `other` is the character itself; at i % 3 == 1 it is the slot's first
      // character, so the pairing check below only bites on the second one.
      Require(IsDigit(c) || c == '?', "a number slot holds a stray character", line);
      Require(i % 3 == 0 || (c == '?') == (other == '?'), "a slot mixes '?' and digits", line);
    }
  }
  // A line that ends before its bucket can only be a cut last line.
  if (line.size() < head) {
    Require(!complete, "a line is too short", line);
    return;
  }
  std::string_view bucket = line.substr(head);
  // A cut line may stop between CR and LF; the lone CR is dropped so the digits before it are
  // checked. Complete lines come without their CR LF.
  if (!complete && !bucket.empty() && bucket.back() == '\r') bucket.remove_suffix(1);
  RequireBucket(bucket, n, complete, line);
}

}  // namespace

// Takes the header bytes in order: width, N high, N low, read sizes, read seed, buffer size,
// kinds; all that follows is the input. A short input reads its missing header bytes as 0.
RunSetup TakeRunSetup(ByteTaker& bytes) {
  RunSetup setup;
  const std::uint8_t width = bytes.Byte();
  // The extra choice selects a run-time width: a byte whose remainder equals the list's size gives
  // 1 + width / kChoices % 64, so byte kChoices - 1 gives width 1.
  constexpr std::size_t kChoices = hashbin::kRecordWidths.size() + 1;
  // Some runs take a width known only at run time, as no program does but the driver allows.
  setup.width = width % kChoices < hashbin::kRecordWidths.size()
                    ? hashbin::kRecordWidths[width % kChoices]
                    : 1 + width / kChoices % 64;
  // Mostly small counts: a run makes the text of every bucket first, which for the largest N
  // takes longer than the rest of a small run.
  const std::uint8_t high = bytes.Byte();
  const std::uint32_t n = static_cast<std::uint32_t>(high) << 8 | bytes.Byte();
  // High bytes below 224 keep N within 2..257, up to 247 within 2..4097, and above that 2..65535.
  // Example: bytes 0 and 47 give n 47 and N 49.
  const std::uint32_t span = high < 224 ? 256 : high < 248 ? 4096 : 65534;
  setup.bucket_count = static_cast<std::uint16_t>(2 + n % span);
  setup.bucket_text = std::to_string(setup.bucket_count);
  // 0 gives whole reads; 1..199 give a maximum of 1..16 (16 gives 1, 7 gives 8); 200..255 give
  // 64..3584 in steps of 64.
  const std::uint8_t reads = bytes.Byte();
  setup.read_seed = bytes.Byte();
  if (reads == 0) {
    setup.max_read = 0;
  } else if (reads < 200) {
    setup.max_read = 1 + reads % 16;
  } else {
    setup.max_read = static_cast<std::size_t>(reads - 199) * 64;
  }
  const std::uint8_t buffer = bytes.Byte();
  // Below 128 the buffer is 1..128 bytes (4 gives 5); 128..249 give multiples of 64; 250 and up
  // keep the default.
  if (buffer < 128) {
    setup.buffer_size = 1 + buffer;
  } else if (buffer < 250) {
    setup.buffer_size = static_cast<std::size_t>(buffer - 127) * 64;
  }
  // Bits 0-1 pick the input kind, bits 2-3 the output kind, and bit 4 stops pipes waiting.
  // Example: 0x28 gives disk in, char device out, write limit 1.
  const std::uint8_t kinds = bytes.Byte();
  setup.input_kind = kKinds[kinds & 3];
  setup.output_kind = kKinds[(kinds >> 2) & 3];
  setup.pipes_wait = (kinds & 16) == 0;
  // A top-bits value of 1..7 gives a limit of 1, 4, 7 and so on up to 19; 0 leaves writes
  // unlimited.
  setup.write_limit = (kinds >> 5) == 0 ? 0 : (kinds >> 5) * 3u - 2u;
  const auto rest = bytes.rest();
  setup.input.assign(reinterpret_cast<const char*>(rest.data()), rest.size());
  return setup;
}

RunOutcome RunOnFake(const RunSetup& setup, const hashbin::ToolOptions& options,
                     const std::function<void(hashbin::FakePlatform&)>& arrange,
                     const std::function<void(const hashbin::FakePlatform&)>& inspect) {
  hashbin::FakePlatform fake;
  fake.files["in"] = {.content = setup.input, .kind = setup.input_kind};
  // A disk output gets no entry beforehand, so output_exists below shows whether the run created
  // it.
  if (setup.output_kind != FileKind::kDisk) fake.files["out"].kind = setup.output_kind;
  fake.pipes_wait = setup.pipes_wait;
  fake.write_limit = setup.write_limit;
  if (setup.max_read != 0) {
    // Read call `number` gets 1..max bytes; with max 8 every read is 1 to 8.
    fake.read_size = [seed = setup.read_seed, max = setup.max_read](int number) {
      return 1 + Mix(seed, static_cast<std::uint32_t>(number)) % max;
    };
  }
  // Called after the setup is in place, so its faults can override what the setup chose.
  if (arrange) arrange(fake);
  const std::array<std::string_view, 3> args = {"in", "out", setup.bucket_text};
  RunOutcome outcome;
  // A fast path without a named parser is reported as "fastest".
  outcome.path = !options.fast_path                ? "plain"
                 : options.block_parser != nullptr ? std::string(options.block_parser->name)
                                                   : "fastest";
  outcome.status = hashbin::RunTool(setup.width, args, fake, options);
  const auto out = fake.files.find("out");
  outcome.output_exists = out != fake.files.end();
  if (outcome.output_exists) outcome.output = out->second.content;
  outcome.standard_error = fake.standard_error;
  // The log is moved out before `inspect` runs, so `inspect` must not rely on fake.log.
  outcome.log = std::move(fake.log);
  if (inspect) inspect(fake);
  return outcome;
}

// The plain reader comes first; CheckRunInput labels its first run "the plain path".
std::vector<hashbin::ToolOptions> EveryReadingPath(const RunSetup& setup) {
  std::vector<hashbin::ToolOptions> paths;
  // The plain reader writes on this thread; the fast paths hand disk blocks to the writer thread.
  paths.push_back({.buffer_size = setup.buffer_size, .fast_path = false, .writer_thread = false});
  for (const hashbin::BlockParser* parser : hashbin::UsableBlockParsers()) {
    paths.push_back({.buffer_size = setup.buffer_size, .fast_path = true, .block_parser = parser});
  }
  return paths;
}

std::string ExpectedReport(std::string_view kind, int location, std::string_view message) {
  char where[16];
  // Eight uppercase hex digits and the NUL fit the 16 bytes; location 1 gives "00000001".
  std::snprintf(where, sizeof where, "%08X", static_cast<unsigned>(location));
  return "Exception " + std::string(kind) + " in module hashbin6 at " + where + ".\r\n" +
         std::string(message) + ".\r\n\r\n";
}

void RequireLineShape(std::string_view output, const RunSetup& setup, bool last_may_be_cut) {
  while (!output.empty()) {
    // Lines end only at CR LF, so a bare LF or a lone CR stays inside a line and must pass
    // RequireOneLine there.
    const std::size_t end = output.find("\r\n");
    if (end == std::string_view::npos) {
      Require(last_may_be_cut, "the output ends inside a line", output);
      RequireOneLine(output, setup.width, setup.bucket_count, false);
      return;
    }
    RequireOneLine(output.substr(0, end), setup.width, setup.bucket_count, true);
    output.remove_prefix(end + 2);
  }
}

namespace {

std::vector<std::string_view> OutputWrites(const RunOutcome& run) {
  std::vector<std::string_view> writes;
  for (const std::string& call : run.log) {
    // Each logged write to "out" is kept in order, so comparing two lists compares where the
    // blocks were cut as well as their bytes.
    if (call.starts_with("write out ")) writes.push_back(call);
  }
  return writes;
}

}  // namespace

// The reading path and every logged call other than writes to "out" are left out of the
// comparison.
bool SameOutside(const RunOutcome& one, const RunOutcome& other) {
  return one.status == other.status && one.output_exists == other.output_exists &&
         one.output == other.output && one.standard_error == other.standard_error &&
         OutputWrites(one) == OutputWrites(other);
}

std::string Describe(const RunSetup& setup, const RunOutcome& outcome) {
  std::string text =
      outcome.path + " reading, width " + std::to_string(setup.width) + ", N " + setup.bucket_text +
      ", input " + std::string(KindName(setup.input_kind)) + " of " +
      std::to_string(setup.input.size()) + " bytes, output " +
      std::string(KindName(setup.output_kind)) + ", reads up to " + std::to_string(setup.max_read) +
      " (seed " + std::to_string(setup.read_seed) + "), buffer " +
      std::to_string(setup.buffer_size) + ", write limit " + std::to_string(setup.write_limit) +
      (setup.pipes_wait ? "" : ", no waits") + "\nstatus " + std::to_string(outcome.status) +
      "\nstderr: " + outcome.standard_error + "output (" + std::to_string(outcome.output.size()) +
      " bytes): " + outcome.output.substr(0, 300) + "\nlast calls:";
  // Only the last twelve calls are shown, the ones nearest to where the run ended.
  const std::size_t from = outcome.log.size() > 12 ? outcome.log.size() - 12 : 0;
  for (std::size_t i = from; i < outcome.log.size(); ++i) text += "\n  " + outcome.log[i];
  return text;
}

}  // namespace hashbin_fuzz
