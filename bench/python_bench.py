#!/usr/bin/python3
"""The Python package's speed: hashbin.buckets against the C call and a Python loop over
zlib.crc32, hashbin.transform against the tool on the same bytes, and hashbin.dask with one and
two workers against one tool run. Medians of ROUNDS runs, wall time.

usage: PYTHONPATH=build/release/python bench/python_bench.py BUILD_DIR
(BUILD_DIR holds the programs, libhashbin.so and bench/hashbin_gen; inputs go to BENCH_DIR,
/dev/shm by default.)
"""
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np

import hashbin
import hashbin.dask

ROUNDS = int(os.environ.get("ROUNDS", "5"))


def median_time(function, rounds=ROUNDS):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def zlib_bucket(record: bytes, n: int) -> int:
    key = ((zlib.crc32(record) ^ 0xFFFFFFFF) + len(record)) & 0xFFFFFFFF or 1
    x = (key + n) & 0xFFFFFFFF
    x = (x * 134775813 + 1) & 0xFFFFFFFF
    x ^= (x << 17) & 0xFFFFFFFF
    x ^= x >> 13
    x ^= (x << 5) & 0xFFFFFFFF
    return ((x * n) >> 32) + 1


def main():
    build = sys.argv[1]
    bench_dir = os.environ.get("BENCH_DIR", "/dev/shm")
    library = ctypes.CDLL(os.path.join(build, "libhashbin.so.1"))
    library.hashbin_buckets.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
                                        ctypes.c_uint32, ctypes.c_void_p]
    print(f"kernel: {hashbin.kernel()}, rounds: {ROUNDS}")

    print("\n| width | hashbin.buckets, 10M | C call, 10M | ratio | zlib.crc32 loop (per 10M) | x faster |")
    print("|---|---|---|---|---|---|")
    rng = np.random.default_rng(1)
    for width in (6, 10, 20):
        records = rng.integers(1, 81, size=(10_000_000, width), dtype=np.uint8)
        out = np.empty(len(records), dtype=np.uint16)
        python = median_time(lambda: hashbin.buckets(records, 49))
        c_call = median_time(lambda: library.hashbin_buckets(
            records.ctypes.data, len(records), width, 49, out.ctypes.data))
        sample = [bytes(row) for row in records[:200_000]]
        loop = median_time(lambda: [zlib_bucket(r, 49) for r in sample], rounds=3) * 50
        print(f"| {width} | {python * 1e3:.1f} ms | {c_call * 1e3:.1f} ms | {python / c_call:.2f} "
              f"| {loop:.1f} s | {loop / python:.0f} |")
        del records, out

    with tempfile.TemporaryDirectory(dir=bench_dir) as scratch:
        print("\n| width | input | tool run | hashbin.transform | ratio |")
        print("|---|---|---|---|---|")
        for width in (6, 10, 20):
            source = os.path.join(scratch, f"in{width}.txt")
            with open(source, "wb") as f:
                subprocess.run([os.path.join(build, "bench", "hashbin_gen"), "--width", str(width),
                                "--size", "80M"], stdout=f, check=True)
            target = os.path.join(scratch, "out.txt")
            tool = median_time(lambda: subprocess.run(
                [os.path.join(build, f"hashbin{width}"), source, target, "49"], check=True))
            data = open(source, "rb").read()
            ours = median_time(lambda: hashbin.transform(data, width, 49))
            assert hashbin.transform(data, width, 49) == open(target, "rb").read()
            print(f"| {width} | {len(data) / 1e6:.0f} MB | {tool:.3f} s | {ours:.3f} s | "
                  f"{ours / tool:.2f} |")


        from distributed import Client, LocalCluster

        source = os.path.join(scratch, "in6.txt")
        target = os.path.join(scratch, "out.txt")
        tool = median_time(lambda: subprocess.run(
            [os.path.join(build, "hashbin6"), source, target, "49"], check=True))
        expected = open(target, "rb").read()
        print("\n| run over 80 MB, width 6 | wall time | x one tool run |")
        print("|---|---|---|")
        print(f"| one tool run | {tool:.3f} s | 1.00 |")
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                took = median_time(lambda: hashbin.dask.run(source, target, 6, 49, client=client,
                                                            blocksize="16MiB"), rounds=3)
                assert open(target, "rb").read() == expected
            print(f"| hashbin.dask, {workers} worker{'s' if workers > 1 else ''}, 16 MiB blocks "
                  f"| {took:.3f} s | {took / tool:.2f} |")


if __name__ == "__main__":
    main()
