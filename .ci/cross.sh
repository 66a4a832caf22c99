#!/usr/bin/env bash
# CI: the portable path on other CPUs. Cross builds for aarch64 and for s390x (big-endian) whose
# unit tests run under qemu-user, and one for s390x z13, where the SWAR block parser's big-endian
# vector path runs (the Debian s390x baseline has no vector registers, so there it is skipped).
# The arm64 Debian package, made from the aarch64 cross build, is checked by lintian, unpacked, and
# its programs run under qemu-aarch64 on the examples it carries.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends \
  cmake ninja-build g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest lintian

# Configures a build for `arch` in `build`, with the compiler flags and then any cmake arguments.
cross_configure() {
  local arch=$1 build=$2 flags=${3:-}
  local sysroot=/usr/$arch-linux-gnu
  shift 3
  cmake -S . -B "$build" -G Ninja "$@" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_SYSTEM_PROCESSOR="$arch" \
    -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$arch;-L;$sysroot" \
    -DHASHBIN_GTEST_SOURCE_DIR=/usr/src/googletest
}

# Configures and builds the unit tests for `arch` in `build`, with any further compiler flags; the
# library's tests too: its transform and portable batch calls on other CPUs.
cross_build() {
  cross_configure "$1" "$2" "${3:-}"
  cmake --build "$2" --target hashbin_tests hashbin_library_tests
}

for arch in aarch64 s390x; do
  echo "== $arch: cross build, unit tests under qemu-$arch"
  build=build/cross-$arch
  cross_build "$arch" "$build"
  # The unit tests only: the end-to-end and shell tests start the programs as host processes, and
  # the targets left unbuilt show as *_NOT_BUILT.
  (cd "$build" && ctest --output-on-failure -j2 \
    -E '^(E2e|Fuzz/|ManualPageLint|InstallIntoAPrefix|DebianPackage|ParallelRuns)|_NOT_BUILT$')
done

echo "== s390x z13: cross build, block parser tests under qemu-s390x"
build=build/cross-s390x-z13
cross_build s390x "$build" -march=z13
qemu-s390x -L /usr/s390x-linux-gnu "$build/tests/hashbin_tests" \
  --gtest_filter='EveryParser/*:BlockParser*' | tee "$build/block_parser_tests.log"
# The SWAR parser must run here, not be skipped as on a CPU without vector registers.
bash .ci/parser_suites.sh --log "$build/block_parser_tests.log" portable swar

echo "== arm64: the Debian package of the aarch64 cross build, lintian, its programs under qemu"
build=build/cross-aarch64-deb
cross_configure aarch64 "$build" "" -DHASHBIN_BUILD_TESTS=OFF
cmake --build "$build"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B packages)
deb=$(ls "$build"/packages/hashbin_*_arm64.deb)
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "$deb is not for arm64" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= ' || { echo "$deb lacks libc6" >&2; exit 1; }
lintian --pedantic --display-info --fail-on error,warning "$deb"
root=$build/unpacked
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
examples=$root/usr/share/doc/hashbin/examples
for width in 6 10 20; do
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$root/usr/bin/hashbin$width" \
    "$examples/draws$width.txt" "$build/draws$width.out" 49
  cmp "$build/draws$width.out" "$examples/draws$width.expected"
done
echo "the arm64 package passes lintian and its programs give the expected bytes"
