#!/usr/bin/env bash
# CI: the portable path on other CPUs. Cross builds for aarch64 and for s390x (big-endian) whose
# unit tests run under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends \
  cmake ninja-build g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest

for arch in aarch64 s390x; do
  echo "== $arch: cross build, unit tests under qemu-$arch"
  sysroot=/usr/$arch-linux-gnu
  build=build/cross-$arch
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_SYSTEM_PROCESSOR="$arch" \
    -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" \
    -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$arch;-L;$sysroot" \
    -DHASHBIN_GTEST_SOURCE_DIR=/usr/src/googletest
  cmake --build "$build" --target hashbin_tests
  # The unit tests only: the end-to-end and shell tests start the programs as host processes, and
  # the targets left unbuilt show as *_NOT_BUILT.
  (cd "$build" && ctest --output-on-failure -j2 \
    -E '^(E2e|Fuzz/|ManualPageLint|InstallIntoAPrefix|DebianPackage|ParallelRuns)|_NOT_BUILT$')
done
