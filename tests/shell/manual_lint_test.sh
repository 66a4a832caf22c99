#!/bin/sh
# The manual page renders without a warning from groff or mandoc.
# usage: manual_lint_test.sh PAGE
set -eu
. "$(dirname "$0")/common.sh"
need groff mandoc

warnings=$(groff -man -ww -z "$1" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff: $warnings"
# -W style: mandoc's own lint level plus its style hints, which Debian's lintian reads too.
warnings=$(mandoc -Tlint -W style "$1" 2>&1) || fail "mandoc: $warnings"
[ -z "$warnings" ] || fail "mandoc: $warnings"
echo "the manual page renders without warnings"
