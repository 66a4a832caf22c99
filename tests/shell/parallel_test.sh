#!/bin/sh
# One big input spread over several processes with GNU parallel gives the bytes of a single run,
# when every record is on one line and the input ends with a line end.
# usage: parallel_test.sh PROGRAM_DIR
set -eu
. "$(dirname "$0")/common.sh"
need parallel awk cmp

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# make_input WIDTH RECORDS: deterministic records, one per line, in the forms a user's files take:
# CR LF and LF, tabs, leading zeros, signs, hexadecimal, surplus numbers after a record.
make_input() {
  awk -v width="$1" -v records="$2" 'BEGIN {
    state = 12345
    for (r = 0; r < records; r++) {
      line = ""
      for (i = 0; i < width + (r % 17 == 0); i++) {
        state = (state * 1103515245 + 12345) % 2147483648
        value = 1 + int(state / 65536) % 80
        form = int(state / 256) % 23
        if (form == 0) text = sprintf("$%X", value)
        else if (form == 1) text = sprintf("0x%x", value)
        else if (form == 2) text = sprintf("%03d", value)
        else if (form == 3) text = "+" value
        else if (form == 4) text = value + 256
        else text = value
        line = line (i == 0 ? "" : (r % 5 == 0 ? "\t" : " ")) text
      }
      printf "%s%s", line, (r % 3 == 0 ? "\n" : "\r\n")
    }
  }' >"$scratch/in-$1.txt"
}

# same WIDTH BLOCK: parallel with blocks of BLOCK gives what one run gives.
same() {
  program="$bin/hashbin$1"
  parallel --will-cite --pipepart -a "$scratch/in-$1.txt" --block "$2" -k \
    "$program" /dev/stdin /dev/stdout 65535 >"$scratch/parallel.out" ||
    fail "parallel run of hashbin$1 with blocks of $2 failed"
  cmp "$scratch/single-$1.out" "$scratch/parallel.out" ||
    fail "hashbin$1 with blocks of $2 differs from a single run"
  echo "hashbin$1, blocks of $2: the same $(wc -c <"$scratch/parallel.out") bytes as one run"
}

bin=$1
# The narrowest and the widest program.
first=${widths%% *} last=${widths##* }
for width in $first $last; do
  make_input $width $((1800000 / width))
  "$bin/hashbin$width" "$scratch/in-$width.txt" "$scratch/single-$width.out" 65535 ||
    fail "single run of hashbin$width failed"
done
# The blocks must really split the input, or the test proves nothing.
size=$(wc -c <"$scratch/in-$first.txt")
[ "$size" -gt 3000000 ] || fail "the input is only $size bytes"
same "$first" 1M
same "$first" 333k
same "$last" 2M
