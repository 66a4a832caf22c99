# Shared by the shell tests: skipping for a missing tool, installing the build, and checking a set
# of installed programs.

# Exit status that CTest counts as skipped.
SKIPPED=77

# Skips the test when a tool is missing, unless HASHBIN_REQUIRE_TOOLS is set (CI sets it, so that
# a missing install step fails instead of hiding behind a skip).
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ -n "${HASHBIN_REQUIRE_TOOLS:-}" ]; then
      echo "FAIL: $tool is missing" >&2
      exit 1
    fi
    echo "skipped: $tool is missing"
    exit $SKIPPED
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# install_build CMAKE BUILD_DIR PREFIX LOG: installs the build into PREFIX; the install's output
# goes to LOG and is shown only when it fails.
install_build() {
  "$1" --install "$2" --prefix "$3" >"$4" || {
    cat "$4"
    fail "cmake --install failed"
  }
}

# The record widths of the programs, from the build's list (ctest gives them).
widths=${HASHBIN_RECORD_WIDTHS:?"run by ctest, which gives HASHBIN_RECORD_WIDTHS"}

# The programs' names, one per width, separated by ", " as the manual page's NAME line has them.
program_names() {
  names=
  for width in $widths; do names="${names:+$names, }hashbin$width"; done
  echo "$names"
}

# check_programs BIN_DIR VERSION EXAMPLES SCRATCH: each program in BIN_DIR tells VERSION on the
# first line of --version and turns the example of its width in EXAMPLES into its expected output.
check_programs() {
  for width in $widths; do
    got=$("$1/hashbin$width" --version) || fail "hashbin$width --version failed"
    first=$(printf '%s\n' "$got" | sed -n 1p)
    [ "$first" = "hashbin$width (hashbin) $2" ] || fail "hashbin$width --version said '$got'"
  done
  for width in $widths; do
    "$1/hashbin$width" "$3/draws$width.txt" "$4/draws$width.out" 49 ||
      fail "hashbin$width failed on the example"
    cmp "$4/draws$width.out" "$3/draws$width.expected" ||
      fail "hashbin$width wrote other bytes than expected"
  done
}
