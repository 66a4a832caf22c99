#!/usr/bin/env bash
# CI: every symbol that a kernel's object files define for the linker (global, weak or unique)
# lies in the kernel's own namespace, hashbin::<kernel>. An inline function or template outside
# it, built with the kernel's target flags, is a weak symbol that the linker may keep for the
# whole program: an AVX-512 copy of a shared helper would then crash a CPU without AVX-512.
#
# usage: .ci/kernel_symbols.sh BUILD_DIR...   (each a configured and built tree)
set -euo pipefail

status=0
for build in "$@"; do
  kernels=$build/CMakeFiles/hashbin_objects.dir/src/kernels
  [[ -d $kernels ]] || { echo "kernel_symbols: no kernel objects under $build" >&2; exit 1; }
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  checked=0
  for dir in "$kernels"/*/; do
    kernel=$(basename "$dir")
    # Mangled names of hashbin::<kernel>::..., also as a guard variable, a local static, a
    # virtual table or type information of something in it, and its const members.
    pattern="^_Z(GV|GR|TH|TW|TI|TS|TV|TT)?Z?N[rVKRO]*7hashbin${#kernel}${kernel}"
    for object in "$dir"*.o "$dir"*.obj; do
      [[ -e $object ]] || continue
      # An object left behind by a source file since moved or removed is not part of the build.
      source=${object#"$build/CMakeFiles/hashbin_objects.dir/"}
      [[ -e $source_dir/${source%.o*} ]] || continue
      checked=$((checked + 1))
      # Defined symbols that the linker sees beyond this object: uppercase types, and the weak
      # (v, w) and unique (u) lowercase ones.
      outside=$(nm --defined-only "$object" | awk '$2 ~ /^[A-Zuvw]$/ { print $3 }' |
        grep -Ev "$pattern" | grep -Ev '^__x86\.get_pc_thunk\.' || true)
      if [[ -n $outside ]]; then
        echo "$object (kernel $kernel) defines symbols outside hashbin::$kernel:" >&2
        while read -r symbol; do
          echo "  $(nm -C --defined-only "$object" | grep -F " $(c++filt "$symbol")" | head -n 1 ||
            echo "$symbol")" >&2
        done <<<"$outside"
        status=1
      fi
    done
  done
  ((checked > 0)) || { echo "kernel_symbols: no kernel objects found in $kernels" >&2; exit 1; }
  echo "kernel_symbols: $checked kernel objects of $build keep their symbols in their namespaces"
done
exit $status
