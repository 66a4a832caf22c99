#!/bin/sh
# The shared library exports exactly the committed list of symbols: a change to the interface is
# a decision, made by editing the list, never an accident.
# usage: library_symbols_test.sh LIBRARY SYMBOLS_FILE
set -eu
. "$(dirname "$0")/common.sh"
need nm
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort >"$scratch/exported"
LC_ALL=C sort "$2" >"$scratch/committed"
diff -u "$scratch/committed" "$scratch/exported" || fail "the exported symbols of $1 differ from $2"
soname=$(readelf -d "$1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libhashbin.so.$3" ] || fail "SONAME is '$soname', not libhashbin.so.$3"
echo "libhashbin exports the committed $(wc -l <"$2") symbols, SONAME $soname"
