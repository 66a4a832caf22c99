#!/usr/bin/env python3
"""How evenly hashbin6 fills its buckets: every 6-of-49 draw, a chi-square test, a picture.

Streams all 13,983,816 combinations of 6 numbers from 1 to 49 (made on the fly, never stored)
through hashbin6 for N = 49, 1000 and 65535, counts the records in each bucket, tests the counts
against an even spread with a chi-square test, prints the figures as a Markdown table and draws
the counts with gnuplot. The picture needs gnuplot (Debian's gnuplot-nox); without it the table
is still printed, and the script says that no picture was drawn.

usage: bench/evenness.py [--program PATH] [--png PATH] [--top T] [--n N ...]
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from collections import Counter
from itertools import combinations

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def draws(top, width=6):
    """Every sorted draw of `width` numbers from 1..top, as input text, in chunks of lines."""
    texts = [b"%d" % value for value in range(top + 1)]
    chunk = []
    size = 0
    # The last number varies fastest: one join per prefix keeps this at a few seconds.
    for prefix in combinations(range(1, top + 1), width - 1):
        head = b" ".join(texts[v] for v in prefix) + b" "
        lines = b"".join(head + texts[last] + b"\n" for last in range(prefix[-1] + 1, top + 1))
        chunk.append(lines)
        size += len(lines)
        if size >= 1 << 20:
            yield b"".join(chunk)
            chunk, size = [], 0
    if chunk:
        yield b"".join(chunk)


def bucket_counts(program, top, n):
    """Runs the program over every draw and returns (records, Counter of bucket numbers)."""
    run = subprocess.Popen([program, "/dev/stdin", "/dev/stdout", str(n)],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def feed():
        for chunk in draws(top):
            run.stdin.write(chunk)
        run.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    counts = Counter()
    records = 0
    rest = b""
    while True:
        block = run.stdout.read(1 << 20)
        if not block:
            break
        lines = (rest + block).split(b"\r\n")
        rest = lines.pop()
        records += len(lines)
        # The bucket is whatever follows the last " / ".
        counts.update(line[line.rindex(b"/") + 2:] for line in lines)
    feeder.join()
    if run.wait() != 0 or rest:
        sys.exit(f"{program} failed for N = {n}")
    return records, Counter({int(bucket): count for bucket, count in counts.items()})


def upper_gamma_q(a, x):
    """The regularised upper incomplete gamma function Q(a, x), to about 1e-12."""
    if x <= 0:
        return 1.0
    log_front = a * math.log(x) - x - math.lgamma(a)
    if x < a + 1:  # the series for P converges fast here
        term = total = 1.0 / a
        k = a
        while abs(term) > abs(total) * 1e-15:
            k += 1
            term *= x / k
            total += term
        return max(0.0, 1.0 - total * math.exp(log_front))
    # Lentz's continued fraction for Q.
    tiny = 1e-300
    b = x + 1 - a
    c = 1 / tiny
    d = 1 / b
    h = d
    i = 0
    while True:
        i += 1
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1 / d
        delta = d * c
        h *= delta
        if abs(delta - 1) < 1e-15:
            break
    return math.exp(log_front) * h


def chi_square(counts, n, records):
    expected = records / n
    statistic = sum((counts.get(b, 0) - expected) ** 2 / expected for b in range(1, n + 1))
    return statistic, upper_gamma_q((n - 1) / 2, statistic / 2)


def plot(results, png, data_dir, top):
    """One panel per N, all on one scale: each bucket's distance from its even share in standard
    deviations of pure chance, so that a fair lottery looks the same whatever N is, with the band
    that holds about 95 % of the buckets by chance alone."""
    terminal = "pngcairo size 1200,1000 font ',11'"
    probe = subprocess.run(["gnuplot", "-e", "set terminal pngcairo"], capture_output=True)
    if probe.returncode != 0 or probe.stderr:
        terminal = "png size 1200,1000"
    limit = max(6, math.ceil(max(abs(z) for result in results for z in result[5]) + 1.5))
    script = [f"set terminal {terminal}", f"set output '{png}'",
              f"set multiplot layout {len(results)},1 title "
              f"\"hashbin6: every one of the {math.comb(top, 6):,} draws of 6 numbers from 1 to "
              f"{top}, put into N buckets\\n"
              "Each mark is one bucket: how far its count lies from an even share, in standard "
              "deviations of pure chance\"",
              "set ylabel \"distance from even share\\n(standard deviations)\"",
              f"set yrange [-{limit}:{limit}]", "set ytics 2", "set grid ytics",
              "set style fill transparent solid 0.25 noborder",
              "set key top right vertical box opaque samplen 2"]
    for index, (n, records, counts, statistic, p, z_scores) in enumerate(results):
        path = os.path.join(data_dir, f"z-{n}.txt")
        with open(path, "w") as out:
            for bucket, z in enumerate(z_scores, start=1):
                out.write(f"{bucket} {z:.5f}\n")
        style = "with impulses lw 3" if n <= 100 else "with dots" if n > 5000 else "with points pt 7 ps 0.4"
        # The key once, in the first panel: the same band and marks are in every panel.
        band_title = "title 'band of chance: a fair lottery puts 95 % of buckets in here'"
        dots_title = "title 'a bucket'"
        if index > 0:
            script.append("unset key")
        script += [f"set title 'N = {n:,} buckets, {records / n:,.1f} draws each on average: "
                   f"chi-square {statistic:,.1f} on {n - 1:,} degrees of freedom, p = {p:.3f}'",
                   f"set xrange [0:{n + 1}]", "set xlabel 'bucket'",
                   f"plot '+' using 1:(-2):(2) with filledcurves lc rgb '#999999' {band_title}, "
                   f"'{path}' using 1:2 {style} lc rgb '#1f77b4' {dots_title}, "
                   # The band's edges drawn again over the marks, where the marks hide it.
                   "2 lc rgb '#555555' dt 2 notitle, -2 lc rgb '#555555' dt 2 notitle, "
                   "0 lc rgb 'black' notitle"]
    script.append("unset multiplot")
    subprocess.run(["gnuplot"], input="\n".join(script).encode(), check=True,
                   capture_output=True)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        epilog="The picture needs gnuplot (Debian's gnuplot-nox); without it only the table is "
               "printed. The whole run takes about a minute and a half on 2 cores.")
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/hashbin6"))
    parser.add_argument("--png", default=os.path.join(ROOT, "bench/evenness.png"))
    parser.add_argument("--top", type=int, default=49, help="draws from 1..TOP (49)")
    parser.add_argument("--n", type=int, nargs="+", default=[49, 1000, 65535])
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit(f"evenness.py: no program {args.program}: build it, or name it with --program")

    results = []
    print("| N | records | even share | lowest | highest | chi-square | degrees of freedom | p |")
    print("|---|---|---|---|---|---|---|---|")
    for n in args.n:
        records, counts = bucket_counts(args.program, args.top, n)
        if min(counts) < 1 or max(counts) > n:
            sys.exit(f"a bucket outside 1..{n}")
        statistic, p = chi_square(counts, n, records)
        lowest = min(counts.get(b, 0) for b in range(1, n + 1))
        print(f"| {n} | {records:,} | {records / n:,.1f} | {lowest:,} | {max(counts.values()):,} "
              f"| {statistic:,.1f} | {n - 1:,} | {p:.3f} |", flush=True)
        # Each bucket's count is binomial: records draws, each landing there with chance 1/n.
        expected = records / n
        deviation = math.sqrt(expected * (1 - 1 / n))
        z_scores = [(counts.get(b, 0) - expected) / deviation for b in range(1, n + 1)]
        results.append((n, records, counts, statistic, p, z_scores))

    if shutil.which("gnuplot") is None:
        sys.exit("evenness.py: gnuplot is not installed (Debian's gnuplot-nox): no picture drawn")
    with tempfile.TemporaryDirectory() as data_dir:
        try:
            plot(results, args.png, data_dir, args.top)
        except subprocess.CalledProcessError as error:
            message = error.stderr.decode(errors="replace").strip().splitlines()
            sys.exit(f"evenness.py: gnuplot failed, no picture drawn: {message[-1] if message else error}")
    print(f"\npicture: {os.path.relpath(args.png, ROOT)}")


if __name__ == "__main__":
    main()
