# Sourced by the bench scripts: sets `widths` to the record widths of the programs, the build's
# one list in CMakeLists.txt. Needs `root`.
read -r -a widths <<<"$(sed -n 's/^set(HASHBIN_RECORD_WIDTHS \(.*\))$/\1/p' "$root/CMakeLists.txt")"
if [[ ${#widths[@]} == 0 ]]; then
  echo "bench: no record widths found in $root/CMakeLists.txt" >&2
  exit 1
fi
