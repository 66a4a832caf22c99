#!/bin/sh
# Installs the build into a temporary prefix, builds a small C program against the installed
# library twice, by its CMake package and by pkg-config, and checks that both write the bytes
# the installed tool writes, for a good input and for one the tool fails on.
# With a Python given, the Python package installed into the prefix is imported from there too.
# usage: library_consumer_test.sh CMAKE BUILD_DIR EXAMPLES_DIR [PYTHON]
set -eu
. "$(dirname "$0")/common.sh"
need cc pkg-config

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
install_build "$1" "$2" "$prefix" "$scratch/install.log"
[ -f "$prefix/include/hashbin.h" ] || fail "no header installed"

# By the CMake package.
"$1" -S "$3/c" -B "$scratch/by-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log"; fail "configuring against the package"; }
"$1" --build "$scratch/by-cmake" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "building against the package"; }

# By pkg-config, with the library found at run time from the prefix.
pcdir=$(dirname "$(find "$prefix" -name hashbin.pc | head -n 1)")
[ -n "$pcdir" ] || fail "no hashbin.pc installed"
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir hashbin)
# shellcheck disable=SC2046
cc -o "$scratch/by-pkg-config" "$3/c/hashbin_filter.c" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs hashbin) || fail "building by pkg-config"

printf '1 2 3 4 5 6\n7\t8 9 10 11 12\r\n$1F 0x10 -1 300 1 2\n' >"$scratch/good.txt"
printf '1 2 3 4 5 6\n1 2 x 4 5 6\n1 2 3 4 5 6\n' >"$scratch/bad.txt"
for input in good bad; do
  "$prefix/bin/hashbin6" "$scratch/$input.txt" "$scratch/$input.tool" 5000 2>/dev/null &&
    tool_status=0 || tool_status=$?
  for program in "$scratch/by-cmake/hashbin_filter" "$scratch/by-pkg-config"; do
    LD_LIBRARY_PATH="$libdir" "$program" 6 5000 <"$scratch/$input.txt" >"$scratch/$input.out" \
      2>"$scratch/$input.err" && status=0 || status=$?
    cmp "$scratch/$input.tool" "$scratch/$input.out" || fail "$program: not the tool's bytes for $input"
    [ "$status" = "$tool_status" ] || fail "$program: status $status, the tool's $tool_status"
    grep -q "key 7E0988E1" "$scratch/$input.err" || fail "$program: $(cat "$scratch/$input.err")"
  done
done
if [ -n "${4:-}" ]; then
  site=$(find "$prefix" -type d -name site-packages | head -n 1)
  [ -n "$site" ] && [ -f "$site/hashbin/__init__.py" ] || fail "no Python package in $prefix"
  PYTHONPATH="$site" "$4" -c 'import hashbin, sys
sys.stdout.buffer.write(hashbin.transform(open(sys.argv[1], "rb").read(), 6, 5000))' \
    "$scratch/good.txt" >"$scratch/good.py" || fail "the installed Python package does not run"
  cmp "$scratch/good.tool" "$scratch/good.py" || fail "the installed Python package: not the tool's bytes"
fi
echo "a C program built against the installed library by CMake and by pkg-config gives the tool's bytes"
