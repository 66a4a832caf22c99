#!/bin/sh
# Makes the Windows zip with cpack, checks what it holds and runs a program from it (under the
# emulator that runs this build's programs, such as wine).
# usage: windows_zip_test.sh CPACK BUILD_DIR VERSION EXAMPLES_DIR PACKAGE_NAME EMULATOR...
set -eu
. "$(dirname "$0")/common.sh"

cpack=$1 build=$2 version=$3 examples=$4 name=$5
shift 5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  fail "cpack failed"
}
zip="$scratch/out/$name.zip"
[ -f "$zip" ] || fail "no $zip; cpack made: $(ls "$scratch/out")"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
top="$scratch/unpacked/$name"
texts="README.txt LICENSE.txt hashbin-manual.txt hashbin-manual.html"
for file in $(for width in $widths; do echo "hashbin$width.exe"; done) $texts; do
  [ -f "$top/$file" ] || fail "$file is not at the top of the zip: $(cd "$scratch/unpacked" && find .)"
done
# Every text a Windows user opens has CR LF line ends, and only those.
for file in $texts; do
  lines=$(wc -l <"$top/$file")
  crlf=$(grep -c "$(printf '\r')\$" "$top/$file" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" = "$lines" ] ||
    fail "$file has $crlf CR LF line ends in $lines lines"
done
grep -q "$(printf 'hashbin6 INPUT OUTPUT N\r')" "$top/README.txt" || fail "README.txt lacks the usage"
grep -q 'Permission is hereby granted' "$top/LICENSE.txt" || fail "LICENSE.txt is not the licence"
# The whole manual, from its name to its last section, as plain text without overstrikes.
for section in NAME SYNOPSIS 'EXIT STATUS' 'FAILURE REPORT' 'SEE ALSO'; do
  grep -q "^$section$(printf '\r')\$" "$top/hashbin-manual.txt" || fail "hashbin-manual.txt lacks $section"
done
if LC_ALL=C grep -q "$(printf '[\b]')" "$top/hashbin-manual.txt"; then
  fail "hashbin-manual.txt has backspaces"
fi
grep -q 'id="SEE_ALSO"' "$top/hashbin-manual.html" && grep -q '^</html>' "$top/hashbin-manual.html" ||
  fail "hashbin-manual.html lacks the manual"

# The programs run from the unpacked folder, alone: no DLL is missing.
cp "$examples/draws6.txt" "$top/"
cd "$top"
for width in $widths; do
  "$@" "./hashbin$width.exe" --version >"$scratch/version" 2>&1 || fail "hashbin$width --version"
  grep -q "^hashbin$width.* $version" "$scratch/version" || fail "version: $(cat "$scratch/version")"
done
"$@" ./hashbin6.exe draws6.txt draws6.out 49 || fail "hashbin6.exe failed on the example"
cmp draws6.out "$examples/draws6.expected" || fail "hashbin6.exe wrote other bytes than expected"
echo "$name.zip holds the three programs, the licence, README.txt and the manual, and they run"
