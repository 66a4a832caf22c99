#!/bin/sh
# Installs the build into a temporary prefix and runs what was installed: the three programs on
# the installed examples, and the manual page under each of its names.
# usage: install_test.sh CMAKE BUILD_DIR VERSION EXAMPLES_DIR
set -eu
. "$(dirname "$0")/common.sh"
need man

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix with a blank"

install_build "$1" "$2" "$prefix" "$scratch/install.log"
# The examples as installed beside the documentation, byte for byte those of the source.
docs="$prefix/share/doc/hashbin"
for example in "$4"/draws*; do
  cmp "$example" "$docs/examples/$(basename "$example")" || fail "$example is not installed"
done
check_programs "$prefix/bin" "$3" "$docs/examples" "$scratch"

pages="$prefix/share/man/man1"
for width in $widths; do
  name=hashbin$width
  page=$(ls "$pages/$name".1*) || fail "no manual page for $name"
  # The C locale is on every machine, so man has nothing to warn about but the page itself.
  LC_ALL=C MANWIDTH=80 man -l "$page" >"$scratch/$name.txt" 2>"$scratch/man.err" || fail "man -l $page"
  [ ! -s "$scratch/man.err" ] || fail "man -l $page: $(cat "$scratch/man.err")"
  tr -s ' ' <"$scratch/$name.txt" | grep -q "$(program_names) - put records" ||
    fail "$page does not render its NAME line"
done
echo "installed into a temporary prefix: programs and manual page work"
