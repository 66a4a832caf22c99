#!/usr/bin/env bash
# CI: the SWAR block parser's big-endian vector path. The s390x build of cross.sh targets the
# Debian baseline, whose CPU has no vector registers, so that parser does not run there; this one
# targets z13, whose vector facility qemu-s390x offers, and runs the block parser tests.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends \
  cmake ninja-build g++-s390x-linux-gnu qemu-user googletest

sysroot=/usr/s390x-linux-gnu
build=build/cross-s390x-z13
echo "== s390x z13: cross build, block parser tests under qemu-s390x"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_SYSTEM_PROCESSOR=s390x \
  -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++ \
  -DCMAKE_CXX_FLAGS=-march=z13 \
  -DCMAKE_FIND_ROOT_PATH="$sysroot" \
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
  -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-s390x;-L;$sysroot" \
  -DHASHBIN_GTEST_SOURCE_DIR=/usr/src/googletest
cmake --build "$build" --target hashbin_tests
# The SWAR parser must run here, not be skipped as on a CPU without vector registers.
qemu-s390x -L "$sysroot" "$build/tests/hashbin_tests" --gtest_filter='BlockParser*:*/BlockParserTest.*' \
  | tee "$build/block_parser_tests.log"
if grep -q 'SKIPPED.*/swar' "$build/block_parser_tests.log"; then
  echo "the SWAR block parser did not run on s390x z13" >&2
  exit 1
fi
