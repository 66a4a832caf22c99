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

# The library's packages and the Python package, when the build has them: lintian-clean too, and
# what they install works from the unpacked root.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for package in libhashbin1 libhashbin-dev python3-hashbin; do
  other="$scratch/out/${package}_$3_$arch.deb"
  [ -f "$other" ] || continue
  lintian --pedantic --display-info --fail-on error,warning "$other" >"$scratch/lintian.txt" 2>&1 || {
    cat "$scratch/lintian.txt"
    fail "lintian found errors or warnings in $(basename "$other")"
  }
  dpkg -x "$other" "$scratch/root"
  grep -q '^License: Expat' "$scratch/root/usr/share/doc/$package/copyright" ||
    fail "$package has no copyright file"
done
printf '1 2 3 4 5 6\n7 8 9 10 11 12\n' >"$scratch/in.txt"
"$scratch/root/usr/bin/hashbin6" "$scratch/in.txt" "$scratch/tool.out" 77
if [ -f "$scratch/out/libhashbin-dev_$3_$arch.deb" ] && command -v cc >/dev/null 2>&1; then
  libdir="$scratch/root/usr/lib/$multiarch"
  cc -o "$scratch/filter" "$4/c/hashbin_filter.c" -I"$scratch/root/usr/include" -L"$libdir" \
    -lhashbin || fail "building against the unpacked libhashbin-dev"
  LD_LIBRARY_PATH="$libdir" "$scratch/filter" 6 77 <"$scratch/in.txt" >"$scratch/c.out" 2>/dev/null
  cmp "$scratch/tool.out" "$scratch/c.out" || fail "the packaged library does not give the tool's bytes"
fi
if [ -f "$scratch/out/python3-hashbin_$3_$arch.deb" ] && [ -x /usr/bin/python3 ]; then
  PYTHONPATH="$scratch/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c 'import hashbin, sys
sys.stdout.buffer.write(hashbin.transform(open(sys.argv[1], "rb").read(), 6, 77))' \
    "$scratch/in.txt" >"$scratch/py.out" || fail "the packaged Python module does not run"
  cmp "$scratch/tool.out" "$scratch/py.out" || fail "the packaged Python module does not give the tool's bytes"
fi
echo "the package $(basename "$deb") installs and runs, with the library and Python packages"
