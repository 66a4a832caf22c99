// A whole run on arbitrary input: every reading path gives the same bytes, report and status, and
// they are the model's: every line when the input is valid, else the lines before the bad record
// and the invalid-number report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_checks.h"
#include "fuzz_run.h"
#include "reference_model.h"
#include "tool/exit_status.h"

void hashbin_fuzz::CheckRunInput(const std::uint8_t* data, std::size_t size) {
  using namespace hashbin_fuzz;
  ByteTaker bytes(data, size);
  const RunSetup setup = TakeRunSetup(bytes);
  const ModelOutput model = ModelRun(setup.input, setup.width, setup.bucket_count);
  const std::string report =
      model.invalid ? ExpectedReport("EInOutError", 1, "Invalid numeric input") : "";
  const int status = model.invalid ? hashbin::kExitFailure : hashbin::kExitSuccess;

  RunOutcome first;
  bool have_first = false;
  for (const hashbin::ToolOptions& options : EveryReadingPath(setup)) {
    const RunOutcome run = RunOnFake(setup, options);
    const std::string detail = Describe(setup, run);
    RequireLineShape(run.output, setup, false);
    if (have_first) {
      Require(run.status == first.status && run.output == first.output &&
                  run.standard_error == first.standard_error,
              "two reading paths disagree",
              detail + "\nthe plain path:\n" + Describe(setup, first));
    } else {
      first = run;
      have_first = true;
    }
    Require(run.status == status, "the status is not the model's", detail);
    Require(run.standard_error == report, "the report is not the model's", detail);
    Require(model.lines.starts_with(run.output), "the output is not a prefix of the model's",
            detail);
    Require(run.output == model.lines, "lines are missing from the output", detail);
  }
}
