#!/bin/sh
# Makes the Debian package with cpack, checks its control fields and lintian's verdict, unpacks it
# into a scratch root and runs the programs there on the examples it carries.
# usage: package_test.sh CPACK BUILD_DIR VERSION EXAMPLES_DIR
set -eu
. "$(dirname "$0")/common.sh"
need dpkg-deb dpkg-shlibdeps

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$1" --config "$2/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  fail "cpack failed"
}
arch=$(dpkg --print-architecture)
deb="$scratch/out/hashbin_$3_$arch.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$scratch/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hashbin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$3" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Depends | grep -q 'libc6 (>= ' || fail "Depends lacks the C library: $(field Depends)"
[ -n "$(field Description)" ] || fail "no Description"

# lintian, pedantic tags included: no error and no warning. It reads the package's changelog,
# copyright, manual page, hardening and sections, so most packaging slips show here.
need lintian
# Its notes and pedantic hints are shown too.
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || {
  cat "$scratch/lintian.txt"
  fail "lintian found errors or warnings"
}
cat "$scratch/lintian.txt"

dpkg -x "$deb" "$scratch/root"
docs="$scratch/root/usr/share/doc/hashbin"
check_programs "$scratch/root/usr/bin" "$3" "$docs/examples" "$scratch"
[ -f "$scratch/root/usr/share/man/man1/hashbin6.1.gz" ] || fail "the package has no manual page"
grep -q '^License: Expat' "$docs/copyright" || fail "the copyright file names no licence"
echo "the package $(basename "$deb") installs and runs"
