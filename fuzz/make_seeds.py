#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the input tables of the unit tests.

Run from anywhere: python3 fuzz/make_seeds.py. Files are named by their SHA-1, as libFuzzer names
the inputs it keeps, so running it again changes nothing."""
import hashlib
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

READER_INPUTS = [
    b"1 2 3 4 5 6\r\n", b"1 2 3 4 5 6", b"", b"\r\n\r\n", b"\x1a",
    b"1 2 3 4 5 6\r\n\r\n", b"1 2 3 4 5 6\r\n   ", b"1 2 3 4 5 6\r\n\x1a",
    b"\r\n\r\n1 2 3 4 5 6\r\n", b"1 2 3\r\n4 5 6 7\r\n8 9 10 11 12 13\r\n",
    b"1 2 3 4 5 6 7 8\r\n9 10 11 12 13 14\r\n", b"1 2 3 4 5 6\n7 8 9 10 11 12\n",
    b"1 2 3 4 5 6\r7 8 9 10 11 12\r\n13 14 15 16 17 18",
    b"1 2 3 4 5 6\r\n\x1a7 8 9 10 11 12\r\n", b"1 2 3\x1a4 5 6\r\n", b"1\t2\x003 4 5 6\r\n",
    b"0x10 $10 x10 -1 +7 010\r\n", b"0" * 32 + b"1 2 3 4 5\r\n",
    b"1,2,3,4,5,6\r\n7 8 9 10 11 12\r\n", b"1 2 3 4 5 99999999999\r\n",
    b"\xef\xbb\xbf1 2 3 4 5 6\r\n", b"1\x0b2\x0c3\x1b4\x1f5\x016",
    b"256 300 -1 -256 65535 $1FF\r\n", b"1 2 3 4 5 6 zz!\xc8\r\n7 8 9 10 11 12",
    b"1 2\r\n\r\n \t\r\n3 4 5 6\r\n", b"1 2 3 4 5 6\r\n7 8 9 10 11 1.2\r\n13 14 15 16 17 18",
    b"1\t2\t3\t4\t5\t6   \r\n7 8 9 10 11 12 13 14\n",
    b"1 2 3 4 5 6 7 8 9 10\r\n11 12 13 14 15 16 17 18 19 20\r\n",
    b"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\n" * 2,
]

PARSE_TEXTS = [
    "12", "  7", "+7", "-0", "007", "$1F", "x1F", "X1F", "0x1f", "0X1F", "-0x10", "2147483647",
    "2147483648", "-2147483648", "-2147483649", "9999999999", "$FFFFFFFF", "$0FFFFFFFF",
    "$100000000", "-$FFFFFFFE", "", "  ", "+", "$", "0x", "7 ", "\t7", "- 5", "--5", "12a", "1e3",
    "00x10", "0$10", "$-10", "0xg", "214748364", "2147483650", "$aBcDeF", "$FFFFFFFF0",
    "0x100000000", "  +0x10", "1\0", "\xef\xbb\xbf1",
]

# Header: width, N high and low, read sizes, read seed, buffer size, file kinds.
RUN_HEADERS = [
    bytes([0, 0, 47, 0, 0, 255, 0]),      # 6 numbers, N 49, whole reads, full buffers, disk files
    bytes([0, 0, 47, 16, 0, 4, 0x05]),    # 1-byte reads, 5-byte buffers, pipe to pipe
    bytes([1, 0, 78, 7, 3, 20, 0x28]),    # 10 numbers, reads up to 8, char device out, short writes
    bytes([2, 250, 255, 201, 9, 130, 0x11]),  # 20 numbers, a large N, pipe input that never waits
    bytes([23, 0, 10, 3, 1, 60, 0]),      # 6 numbers known only at run time
]

# Fault: call (read, write, close, allocate), which call, code, bytes a failing write accepts.
FAULTS = [
    bytes([0, 1, 10, 0]), bytes([0, 2, 12, 0]), bytes([1, 0, 5, 7]), bytes([1, 1, 10, 0]),
    bytes([2, 0, 6, 0]), bytes([2, 1, 13, 0]), bytes([3, 0, 0, 0]),
]


def write_corpus(name, inputs):
    folder = HERE / "corpus" / name
    folder.mkdir(parents=True, exist_ok=True)
    for data in inputs:
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    write_corpus("parse_integer", [t.encode("latin-1") for t in PARSE_TEXTS])
    write_corpus("run", [h + i for i in READER_INPUTS for h in RUN_HEADERS[:2]] +
                 [h + i for i in READER_INPUTS[::4] for h in RUN_HEADERS[2:]])
    write_corpus("failing_run", [f + RUN_HEADERS[k % 2] + READER_INPUTS[k % len(READER_INPUTS)]
                                 for k, f in enumerate(FAULTS * 3)])


if __name__ == "__main__":
    main()
