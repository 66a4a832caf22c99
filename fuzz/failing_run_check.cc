// A whole run with one read, write, close or allocation failing: the report names that failure's
// code and where it happened, the output is a prefix of the failure-free output (whole lines,
// unless a write failed, and then exactly what the system accepted), and every reading path
// leaves the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fake_platform.h"
#include "fuzz_check.h"
#include "fuzz_checks.h"
#include "fuzz_run.h"
#include "reference_model.h"
#include "tool/exit_status.h"

namespace hashbin_fuzz {
namespace {

using hashbin::FakeCall;

struct InjectedCode {
  int code;
  std::string_view message;
};

// Codes with a text of their own and a sample of system conditions without one.
constexpr std::array<InjectedCode, 16> kCodes = {{
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {6, "I/O error 6"},
    {8, "I/O error 8"},
    {19, "I/O error 19"},
    {87, "I/O error 87"},
    {112, "I/O error 112"},
    {223, "I/O error 223"},
    {232, "I/O error 232"},
    {1117, "I/O error 1117"},
    {1295, "I/O error 1295"},
    {536870923, "I/O error 536870923"},
}};

struct Fault {
  FakeCall call = FakeCall::kRead;
  int nth = 1;
  InjectedCode code;
  std::size_t accepted = 0;
};

Fault TakeFault(ByteTaker& bytes) {
  constexpr std::array<FakeCall, 4> kCalls = {FakeCall::kRead, FakeCall::kWrite, FakeCall::kClose,
                                              FakeCall::kAllocate};
  Fault fault;
  fault.call = kCalls[bytes.Byte() % 4];
  const std::uint8_t nth = bytes.Byte();
  fault.nth = nth < 128 ? 1 + nth % 16 : 1 + nth;
  if (fault.call == FakeCall::kAllocate || fault.call == FakeCall::kClose) fault.nth = 1 + nth % 3;
  fault.code = kCodes[bytes.Byte() % kCodes.size()];
  fault.accepted = bytes.Byte();
  return fault;
}

bool OneOf(const std::string& report, std::initializer_list<std::string> allowed) {
  for (const std::string& one : allowed) {
    if (report == one) return true;
  }
  return false;
}

// The reports the fault may give; the model's invalid-number report is allowed as well when the
// input holds a bad token that the failure did not cut short.
bool ReportFits(const RunOutcome& run, const Fault& fault, const ModelOutput& model) {
  if (model.invalid && (fault.call == FakeCall::kRead || fault.call == FakeCall::kWrite) &&
      run.standard_error == ExpectedReport("EInOutError", 1, "Invalid numeric input")) {
    return true;
  }
  const auto io = [&](int location) {
    return ExpectedReport("EInOutError", location, fault.code.message);
  };
  switch (fault.call) {
    case FakeCall::kRead:
      return OneOf(run.standard_error, {io(1), io(3)});
    case FakeCall::kWrite:
      return OneOf(run.standard_error, {io(2), io(5)});
    case FakeCall::kClose:
      // The input is closed first, then the output.
      return run.standard_error == io(fault.nth == 1 ? 4 : 5);
    case FakeCall::kAllocate:
      return run.standard_error == ExpectedReport("EOutOfMemory", 6, "Out of memory");
    default:
      return false;
  }
}

// Once a write has failed nothing more is written, and no read waits for input: a write failure
// ends the run without waiting. (A second thread that writes may fail while this one reads on
// from data that is already there; that read cannot hang.)
void RequireNoWaitAfterFailedWrite(const RunOutcome& run, const std::string& detail) {
  bool failed = false;
  bool waits = false;
  for (const std::string& call : run.log) {
    const bool write = call.starts_with("write ");
    Require(!(failed && write), "a write follows a failed write", detail);
    Require(!(failed && waits && call.starts_with("read ")),
            "a read waits for input after a failed write", detail);
    waits = call.starts_with("wait ");
    if (write && call.find(" failed") != std::string::npos) failed = true;
  }
}

// `calls`: how many calls of the faulted kind the run made.
void CheckRun(const RunSetup& setup, const Fault& fault, const ModelOutput& model,
              const RunOutcome& run, int calls) {
  const std::string detail =
      Describe(setup, run) + "\nfault: call " + std::to_string(static_cast<int>(fault.call)) +
      " #" + std::to_string(fault.nth) + " code " + std::to_string(fault.code.code) +
      " accepting " + std::to_string(fault.accepted);
  const bool fired = calls >= fault.nth;
  if (!fired) {
    Require(run.status == (model.invalid ? hashbin::kExitFailure : hashbin::kExitSuccess),
            "a run without a failure ends with another status", detail);
    Require(run.output == model.lines, "a run without a failure writes other lines", detail);
    return;
  }
  Require(run.status == hashbin::kExitFailure, "a failure is not reported by status 1", detail);
  Require(ReportFits(run, fault, model), "the report does not name the failure", detail);
  Require(model.lines.starts_with(run.output),
          "the output is not a prefix of the failure-free output", detail);
  const bool write_failed = fault.call == FakeCall::kWrite;
  RequireLineShape(run.output, setup, write_failed);
  if (write_failed) RequireNoWaitAfterFailedWrite(run, detail);
  if (fault.call == FakeCall::kClose) {
    Require(run.output == model.lines, "a failed close loses lines", detail);
  }
}

}  // namespace
}  // namespace hashbin_fuzz

void hashbin_fuzz::CheckFailingRunInput(const std::uint8_t* data, std::size_t size) {
  using namespace hashbin_fuzz;
  ByteTaker bytes(data, size);
  const Fault fault = TakeFault(bytes);
  const RunSetup setup = TakeRunSetup(bytes);
  const ModelOutput model = ModelRun(setup.input, setup.width, setup.bucket_count);
  RunOutcome first;
  bool have_first = false;
  for (const hashbin::ToolOptions& options : EveryReadingPath(setup)) {
    int calls = 0;
    const RunOutcome run = RunOnFake(
        setup, options,
        [&fault](hashbin::FakePlatform& fake) {
          fake.Fail(fault.call, fault.nth, fault.code.code, fault.accepted);
        },
        [&](const hashbin::FakePlatform& fake) { calls = fake.Calls(fault.call); });
    CheckRun(setup, fault, model, run, calls);
    // The writer thread fails where one thread would, and the fast path reads and writes as the
    // plain reader does: the same fault leaves the same outcome on every path.
    if (have_first) {
      Require(SameOutside(run, first), "two reading paths disagree on a failing run",
              Describe(setup, run) + "\nthe plain path:\n" + Describe(setup, first));
    } else {
      first = run;
      have_first = true;
    }
  }
}
