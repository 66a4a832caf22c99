#!/usr/bin/env bash
# CI: what a user installs and relies on: the manual page's lint, an install into a prefix, the
# Debian package, and byte-identity of runs spread with GNU parallel. Installs its own tools.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends \
  groff-base mandoc man-db lintian dpkg-dev file parallel

echo "== install, package, manual page and scale-out tests"
cmake --preset release && cmake --build --preset release
# Every tool is installed now: a test that would skip for a missing one fails instead.
HASHBIN_REQUIRE_TOOLS=1 ctest --preset release -L users
