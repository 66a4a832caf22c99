# Shared by the Python tests: an independent reference over zlib.crc32, the real programs, and
# inputs in the forms users' files take.
import os
import random
import subprocess
import zlib

import pytest


def ref_key(record: bytes) -> int:
    # zlib's CRC-32 inverts the register at the end; the record key does not, and adds the length.
    register = zlib.crc32(record) ^ 0xFFFFFFFF
    key = (register + len(record)) & 0xFFFFFFFF
    return key or 1


def ref_bucket(key: int, n: int) -> int:
    x = (key + n) & 0xFFFFFFFF
    x = (x * 134775813 + 1) & 0xFFFFFFFF
    x ^= (x << 17) & 0xFFFFFFFF
    x ^= x >> 13
    x ^= (x << 5) & 0xFFFFFFFF
    return ((x * n) >> 32) + 1


def ref_line(record: bytes, n: int) -> bytes:
    text = " ".join(f"{v:02d}" if v < 100 else "??" for v in record)
    return f"{text} / {ref_bucket(ref_key(record), n)}\r\n".encode()


def make_input(width: int, records: int, seed: int, forms: bool = True) -> bytes:
    """Records one per line; with `forms`, in the forms the reader takes: CR LF, tabs, leading
    zeros, signs, hexadecimal, surplus numbers."""
    rng = random.Random(seed)
    lines = []
    for r in range(records):
        numbers = []
        for _ in range(width + (forms and r % 17 == 0)):
            value = rng.randint(1, 80)
            form = rng.randrange(23) if forms else 99
            if form == 0:
                numbers.append(f"${value:X}")
            elif form == 1:
                numbers.append(f"0x{value:x}")
            elif form == 2:
                numbers.append(f"{value:03d}")
            elif form == 3:
                numbers.append(f"+{value}")
            elif form == 4:
                numbers.append(str(value + 256))
            else:
                numbers.append(str(value))
        separator = "\t" if forms and r % 5 == 0 else " "
        ending = "\r\n" if forms and r % 3 == 0 else "\n"
        lines.append(separator.join(numbers) + ending)
    return "".join(lines).encode()


class Tool:
    """The installed-or-built programs, run as a user runs them."""

    def __init__(self, directory: str):
        self.directory = directory

    def run(self, width: int, data: bytes, n: int, tmp_path):
        source = tmp_path / f"tool-in-{width}-{n}.txt"
        target = tmp_path / f"tool-out-{width}-{n}.txt"
        source.write_bytes(data)
        done = subprocess.run([os.path.join(self.directory, f"hashbin{width}"), str(source),
                               str(target), str(n)], capture_output=True)
        return target.read_bytes(), done.returncode, done.stderr


@pytest.fixture(scope="session")
def tool():
    directory = os.environ.get("HASHBIN_BIN_DIR")
    if not directory:
        pytest.fail("HASHBIN_BIN_DIR must name the directory of the built programs")
    return Tool(directory)
