#!/usr/bin/env bash
# CI: what a user installs and relies on: the manual page's lint, an install into a prefix, the
# Debian package, byte-identity of runs spread with GNU parallel, and programs built against the
# installed library. Installs its own tools.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends \
  groff-base mandoc man-db lintian dpkg-dev file parallel pkg-config gcc \
  python3-numpy python3-pybind11 pybind11-dev python3-dev

echo "== install, package, manual page and scale-out tests"
cmake --preset release && cmake --build --preset release
# Every tool is installed now: a test that would skip for a missing one fails instead.
HASHBIN_REQUIRE_TOOLS=1 ctest --preset release -L users
