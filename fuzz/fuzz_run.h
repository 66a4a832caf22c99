// A whole run of the tool in process over the fake platform, shaped by the first bytes of a fuzz
// input, and the properties every such run must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "tool/driver.h"

namespace hashbin_fuzz {

// Takes bytes off the front of the fuzz input; past its end every byte reads as 0.
class ByteTaker {
 public:
  ByteTaker(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_[0];
    rest_ = rest_.subspan(1);
    return b;
  }
  std::span<const std::uint8_t> rest() const { return rest_; }

 private:
  std::span<const std::uint8_t> rest_;
};

// How one run is set up; everything but the input comes from the header bytes.
struct RunSetup {
  std::size_t width = 6;
  std::uint16_t bucket_count = 49;
  std::string bucket_text = "49";  // N as given on the command line
  hashbin::FileKind input_kind = hashbin::FileKind::kDisk;
  hashbin::FileKind output_kind = hashbin::FileKind::kDisk;
  bool pipes_wait = true;
  std::size_t write_limit = 0;  // 0: writes take everything
  std::uint32_t read_seed = 0;
  std::size_t max_read = 0;  // 0: reads fill the whole request
  std::size_t buffer_size = 256 * 1024;
  std::string input;
};

// The header is seven bytes: width, N (two bytes), read sizes (two bytes), buffer size, kinds.
constexpr std::size_t kSetupHeaderSize = 7;
RunSetup TakeRunSetup(ByteTaker& bytes);

struct RunOutcome {
  std::string path;  // the reading path: "plain" or the fast path's block parser
  int status = -1;
  bool output_exists = false;
  std::string output;
  std::string standard_error;
  std::vector<std::string> log;
};

// Runs the tool once on a fresh fake set up as `setup` says; `arrange` may add faults before the
// run, and `inspect` look at the fake after it.
RunOutcome RunOnFake(const RunSetup& setup, const hashbin::ToolOptions& options,
                     const std::function<void(hashbin::FakePlatform&)>& arrange = nullptr,
                     const std::function<void(const hashbin::FakePlatform&)>& inspect = nullptr);

// The options of the plain reader on one thread, then of the fast path with each block parser
// this CPU runs and the writer thread.
std::vector<hashbin::ToolOptions> EveryReadingPath(const RunSetup& setup);

// The failure report for `message` at `location` (1 to 7) of a run of the fake's program.
std::string ExpectedReport(std::string_view kind, int location, std::string_view message);

// Every line is the record text of `width` slots, " / ", a bucket from 1 to N and CR LF; with
// `last_may_be_cut`, the output may end inside a line that matches so far.
void RequireLineShape(std::string_view output, const RunSetup& setup, bool last_may_be_cut);

// Whether two runs of the same setup look the same from outside: status, report, output, and the
// output written in the same blocks (so that a write failing anywhere leaves the same bytes).
bool SameOutside(const RunOutcome& one, const RunOutcome& other);

// A readable account of a run for a finding's message.
std::string Describe(const RunSetup& setup, const RunOutcome& outcome);

}  // namespace hashbin_fuzz
