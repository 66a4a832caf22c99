# Sourced by the bench scripts: the generator and the meter from the bench preset's build, which
# cmake makes only when they are missing. Needs `root`; sets `gen`, `rss` and `widths`.
tools=$root/build/bench/bench
if [[ ! -x $tools/hashbin_gen || ! -x $tools/hashbin_rss ]]; then
  echo "building the bench preset ..." >&2
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
fi
# shellcheck source=bench/record_widths.sh
source "$root/bench/record_widths.sh"
gen=$tools/hashbin_gen
rss=$tools/hashbin_rss
