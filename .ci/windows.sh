#!/usr/bin/env bash
# CI for the Windows programs: the 32- and 64-bit MinGW-w64 cross builds, their unit and contract
# tests under Wine, the end-to-end tests of both .exe builds and the Linux/Windows cross-check.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update
apt-get install -y --no-install-recommends \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 googletest mandoc

# Headless Wine: no display, no .NET or HTML engine offers, names kept whole.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
WINEPREFIX="$(mktemp -d)/wine"
export WINEPREFIX
echo "== Wine prefix"
wineboot --init >/dev/null 2>&1
wineserver -w
# One persistent server for all the runs; without it Wine's background services would inherit
# ctest's pipes and keep it waiting.
# Its streams go nowhere, so that a server still running at the end holds none of CI's pipes.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true; wineserver -w || true' EXIT
wine wineboot >/dev/null 2>&1

echo "== the Linux end-to-end runner"
cmake --preset release >/dev/null
cmake --build --preset release --target hashbin_e2e_tests hashbin_programs

declare -A runner=([win32]="$(command -v wine)" [win64]=/usr/lib/wine/wine64)
for preset in win32 win64; do
  echo "== $preset: build with warnings as errors, unit and contract tests under Wine"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2

  echo "== $preset: end-to-end tests and the cross-check with the Linux programs"
  HASHBIN_E2E_WINDOWS_BIN_DIR="$PWD/build/$preset" HASHBIN_E2E_RUNNER="${runner[$preset]}" \
    build/release/tests/hashbin_e2e_tests
done
