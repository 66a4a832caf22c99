#!/usr/bin/env bash
# Stress runs of the built programs on huge, odd and hostile inputs, a slowly fed FIFO, a file
# system that fills up mid-run and SIGTERM at random moments; prints each case's status, peak
# memory and time, checks what each run leaves behind, and exits 1 when any check fails.
#
# usage: bench/stress.sh [PROGRAM_DIR]
#   PROGRAM_DIR  where hashbin6 is (default: build/release)
# environment:
#   BIG_SIZE=3G      the generated input of the first case (K, M, G: powers of 1024); it and its
#                    output are removed as soon as the case is done
#   TERM_TRIALS=20   runs stopped by SIGTERM
#   STRESS_DIR=/tmp  the folder in which a scratch folder is made and removed at the end
# The full file system case mounts a 1 MiB tmpfs and needs root; without it the case is skipped.
# Not part of CI: it needs several gigabytes of disk and a few minutes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
big_size=${BIG_SIZE:-3G}
term_trials=${TERM_TRIALS:-20}
programs=$(cd "${1:-$root/build/release}" && pwd)
tool=$programs/hashbin6
[[ -x $tool ]] || {
  echo "stress.sh: no hashbin6 in $programs" >&2
  exit 1
}

# shellcheck source=bench/bench_tools.sh
source "$root/bench/bench_tools.sh"

work=$(mktemp -d "${STRESS_DIR:-/tmp}/hashbin-stress.XXXXXX")
small_fs=$work/small
cleanup() {
  mountpoint -q "$small_fs" 2>/dev/null && umount "$small_fs"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
# One row of the table; a non-empty problem marks the case as failed.
row() {
  local name=$1 status=$2 peak=$3 seconds=$4 note=$5 problem=${6:-}
  local verdict=ok
  if [[ -n $problem ]]; then
    verdict="FAIL: $problem"
    failures=$((failures + 1))
  fi
  printf '%-22s %6s %10s %9s  %s; %s\n' "$name" "$status" "$peak" "$seconds" "$note" "$verdict"
}

# Runs the tool through the meter; sets m_time, m_rss and m_status.
measure() {
  local result
  result=$("$rss" -- "$tool" "$@" 2>"$work/stderr") || true
  read -r m_time m_rss m_status _ <<<"$result"
}

# Empty, or ending with CR LF.
whole_lines() {
  [[ ! -s $1 ]] || [[ $(tail -c 2 "$1" | od -An -c | tr -d ' ') == '\r\n' ]]
}

# The first file is the start of the second.
prefix_of() {
  cmp -s -n "$(stat -c %s "$1")" "$1" "$2"
}

report_line() {
  head -n 2 "$work/stderr" | tr -d '\r' | paste -sd ' '
}

echo "hashbin stress: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
echo "program: $tool; folder: $work"
printf '%-22s %6s %10s %9s  %s\n' case status "peak KiB" "seconds" "what was checked"

# A generated input of several gigabytes: every record makes a line and memory stays flat.
"$gen" --width 6 --size "$big_size" >"$work/big.in" 2>"$work/gen"
read -r _ records _ <"$work/gen"
measure "$work/big.in" "$work/big.out" 65535
lines=$(wc -l <"$work/big.out")
problem=""
[[ $m_status == 0 ]] || problem="status $m_status"
[[ $lines == "$records" ]] || problem="$lines lines for $records records"
whole_lines "$work/big.out" || problem="the output ends inside a line"
row "generated $big_size" "$m_status" "$m_rss" "$m_time" "$records records, $lines lines" "$problem"
rm -f "$work/big.in" "$work/big.out"

# One line of 200 MB of blanks is one record of zeros.
head -c 200M /dev/zero | tr '\0' ' ' >"$work/blanks.in"
measure "$work/blanks.in" "$work/blanks.out" 49
: >"$work/empty.in"
"$tool" "$work/empty.in" "$work/zeros.out" 49
problem=""
[[ $m_status == 0 ]] || problem="status $m_status"
cmp -s "$work/blanks.out" "$work/zeros.out" || problem="not the one line of zeros of an empty input"
row "200 MB line of blanks" "$m_status" "$m_rss" "$m_time" "one line of zeros" "$problem"
rm -f "$work/blanks.in"

# 200 MB of the digit 0 on one line: six tokens of 32 zeros make the record, the rest of the line
# is skipped unread, and the next line makes the second record.
{
  head -c 200M /dev/zero | tr '\0' '0'
  printf '\n1 2 3 4 5 6\n'
} >"$work/digits.in"
printf '0 0 0 0 0 0\n1 2 3 4 5 6\n' >"$work/digits.short"
"$tool" "$work/digits.short" "$work/digits.expected" 49
measure "$work/digits.in" "$work/digits.out" 49
problem=""
[[ $m_status == 0 ]] || problem="status $m_status"
cmp -s "$work/digits.out" "$work/digits.expected" || problem="not the two lines expected"
row "200 MB run of digits" "$m_status" "$m_rss" "$m_time" "a line of zeros, then the next line" \
  "$problem"
rm -f "$work/digits.in"

# Random bytes: a report of an invalid number (or, by rare chance, a clean end), whole lines.
head -c 10M /dev/urandom >"$work/random.in"
measure "$work/random.in" "$work/random.out" 49
problem=""
case $m_status in
  0) ;;
  1) [[ $(report_line) == *"at 00000001. Invalid numeric input." ]] || problem="report $(report_line)" ;;
  *) problem="status $m_status" ;;
esac
whole_lines "$work/random.out" || problem="the output ends inside a line"
row "10 MB random bytes" "$m_status" "$m_rss" "$m_time" \
  "$(wc -l <"$work/random.out") lines, $(report_line)" "$problem"
rm -f "$work/random.in" "$work/random.out"

# A FIFO fed one line every 0.1 s: every line comes out and the run ends with its writer.
mkfifo "$work/slow.fifo"
(
  for i in $(seq 1 20); do
    printf '%d 2 3 4 5 6\r\n' "$i"
    sleep 0.1
  done
) >"$work/slow.fifo" &
measure "$work/slow.fifo" "$work/slow.out" 49
wait
lines=$(wc -l <"$work/slow.out")
problem=""
[[ $m_status == 0 ]] || problem="status $m_status"
[[ $lines == 20 ]] || problem="$lines lines"
row "FIFO fed slowly" "$m_status" "$m_rss" "$m_time" "$lines lines over about 2 s" "$problem"

# A 1 MiB file system filled mid-run: a report of the write failure, and the output holds a
# prefix of the full output.
"$gen" --width 6 --size 2M >"$work/fill.in" 2>/dev/null
"$tool" "$work/fill.in" "$work/fill.full" 49
mkdir "$small_fs"
if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=1m tmpfs "$small_fs" 2>/dev/null; then
  measure "$work/fill.in" "$small_fs/out" 49
  problem=""
  [[ $m_status == 1 ]] || problem="status $m_status"
  [[ $(report_line) =~ at\ 0000000[25]\.\ I/O\ error\ 112\.$ ]] || problem="report $(report_line)"
  prefix_of "$small_fs/out" "$work/fill.full" || problem="the output is not a prefix of the full one"
  row "1 MiB tmpfs filled" "$m_status" "$m_rss" "$m_time" \
    "$(stat -c %s "$small_fs/out") bytes kept, $(report_line)" "$problem"
  umount "$small_fs"
else
  row "1 MiB tmpfs filled" - - - "skipped: mounting needs root"
fi

# SIGTERM at a random moment of a run: the output is whole lines and a prefix of the full output.
"$gen" --width 6 --size 64M >"$work/term.in" 2>/dev/null
"$tool" "$work/term.in" "$work/term.full" 65535
signalled=0 finished=0 bad=0 peak=0 slowest=0
for trial in $(seq 1 "$term_trials"); do
  "$rss" -- "$tool" "$work/term.in" "$work/term.out" 65535 >"$work/term.result" 2>/dev/null &
  meter=$!
  sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  child=$(pgrep -P "$meter" || true)
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null
  wait "$meter" || true
  read -r t_time t_rss t_status _ <"$work/term.result"
  ((t_rss > peak)) && peak=$t_rss
  slowest=$(printf '%s\n%s\n' "$slowest" "$t_time" | sort -g | tail -n 1)
  case $t_status in
    0) finished=$((finished + 1)) ;;
    143) signalled=$((signalled + 1)) ;;
    *) echo "  trial $trial: status $t_status" ;;
  esac
  if ! whole_lines "$work/term.out" || ! prefix_of "$work/term.out" "$work/term.full"; then
    bad=$((bad + 1))
    echo "  trial $trial: status $t_status, $(stat -c %s "$work/term.out") bytes, not whole lines of the full output"
  fi
done
problem=""
((bad == 0)) || problem="$bad of $term_trials outputs not whole lines of the full output"
((signalled + finished == term_trials)) || problem="${problem:+$problem, }other statuses"
row "SIGTERM x$term_trials" "143/0" "$peak" "$slowest" \
  "$signalled ended by the signal, $finished finished first" "$problem"

echo
if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case passed"
