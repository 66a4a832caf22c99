#!/usr/bin/env bash
# CI: no test suite of a block parser that the CPU supports may be skipped. What the CPU supports
# is read here from /proc/cpuinfo, not from the programs, so that a fault in their own test of the
# CPU fails CI instead of silently testing less.
#
# usage: .ci/parser_suites.sh BUILD_DIR
#          runs the block parser unit suites and the per-parser end-to-end runs of BUILD_DIR on
#          this machine, and checks both for parsers this CPU has the features of
#        .ci/parser_suites.sh --log LOG PARSER...
#          checks a log of the unit suites (from a run elsewhere, such as under an emulator) for
#          the parsers named
set -euo pipefail

# Fails when LOG shows a skipped unit suite of any of the PARSERs (gtest names them .../parser).
check_unit_log() {
  local log=$1 parser failed=0
  shift
  for parser in "$@"; do
    if grep -Eq "SKIPPED.*/${parser}( |$)" "$log"; then
      echo "parser_suites: the $parser block parser's unit tests were skipped" >&2
      failed=1
    elif ! grep -Eq "OK \].*/${parser} " "$log"; then
      echo "parser_suites: the $parser block parser's unit tests did not run" >&2
      failed=1
    fi
  done
  return $failed
}

if [[ ${1:-} == --log ]]; then
  log=$2
  shift 2
  check_unit_log "$log" "$@"
  echo "parser_suites: unit suites ran for: $*"
  exit 0
fi

build=${1:?usage: parser_suites.sh BUILD_DIR}

# The parsers this CPU supports, from the kernel's list of its flags.
flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
has() {
  local flag
  for flag in "$@"; do
    [[ $flags == *" $flag "* ]] || return 1
  done
}
expected=(portable)
has sse2 && expected+=(swar)
has avx2 bmi1 && expected+=(avx2)
has avx512bw avx512vbmi avx512_vbmi2 gfni bmi1 bmi2 && expected+=(avx512)
# Only those this build has.
table=$build/generated/kernels/kernel_table.h
built=()
for parser in "${expected[@]}"; do
  grep -q "define HASHBIN_KERNEL_${parser^^} 1" "$table" && built+=("$parser")
done
echo "parser_suites: this CPU supports, and $build has: ${built[*]}"

unit_log=$build/parser_unit_suites.log
"$build/tests/hashbin_tests" --gtest_filter='EveryParser/*' | tee "$unit_log" | tail -n 3
check_unit_log "$unit_log" "${built[@]}"

e2e_log=$build/parser_e2e_suites.log
(cd "$build" && ctest --output-on-failure -R '^E2eParser/') | tee "$e2e_log"
failed=0
for parser in "${built[@]}"; do
  if ! grep -Eq "E2eParser/${parser} [.]* +Passed" "$e2e_log"; then
    echo "parser_suites: the end-to-end run under the $parser block parser did not pass" >&2
    failed=1
  fi
done
exit $failed
