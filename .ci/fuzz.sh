#!/usr/bin/env bash
# CI: builds the fuzz targets and runs each for about a minute from its seeds; any finding fails,
# with the input that caused it shown in hex.
set -euo pipefail
cd "$(dirname "$0")/.."

apt-get install -y --no-install-recommends clang libclang-rt-14-dev cmake ninja-build xxd

cmake --preset fuzz && cmake --build --preset fuzz
for target in parse_integer run failing_run; do
  echo "== fuzzing ${target} for a minute"
  work=$(mktemp -d)
  # New inputs go to the scratch folder, so that the seeds in the repository stay as they are.
  if ! "build/fuzz/fuzz/${target}_fuzz" -max_total_time=60 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="${work}/" "${work}" "fuzz/corpus/${target}"; then
    for finding in "${work}"/crash-* "${work}"/leak-* "${work}"/timeout-* "${work}"/oom-*; do
      [[ -e ${finding} ]] && { echo "finding ${finding}:"; xxd "${finding}" | head -40; }
    done
    exit 1
  fi
  rm -rf "${work}"
done
