# The Python module against a reference over zlib.crc32 and against the real programs' bytes.
import random

import numpy as np
import pytest

import hashbin
from conftest import make_input, ref_bucket, ref_key, ref_line


@pytest.mark.parametrize("width", [1, 2, 6, 10, 20, 77, 255])
@pytest.mark.parametrize("n", [0, 1, 2, 49, 65535])
def test_one_record_matches_the_reference(width, n):
    rng = random.Random(width * 100003 + n)
    for _ in range(20):
        record = bytes(rng.randrange(256) for _ in range(width))
        assert hashbin.key(record) == ref_key(record)
        assert hashbin.bucket(record, n) == ref_bucket(ref_key(record), n)
        assert hashbin.line(record, n) == ref_line(record, n)
        # Every form of a record gives the same bucket.
        for form in (bytearray(record), list(record), tuple(record), np.frombuffer(record, np.uint8),
                     memoryview(record)):
            assert hashbin.bucket(form, n) == hashbin.bucket(record, n)
    # N = 0 and N = 1 put every record in bucket 1.
    if n <= 1:
        assert hashbin.bucket(bytes(width), n) == 1


@pytest.mark.parametrize("width", [6, 10, 20, 7, 255])
@pytest.mark.parametrize("count", [0, 1, 17, 1000])
def test_many_records_match_the_reference(width, count):
    rng = np.random.default_rng(width * 7 + count)
    records = rng.integers(0, 256, size=(count, width), dtype=np.uint8)
    keys = hashbin.keys(records)
    buckets = hashbin.buckets(records, 1000)
    assert keys.dtype == np.uint32 and keys.shape == (count,)
    assert buckets.dtype == np.uint16 and buckets.shape == (count,)
    expected_keys = [ref_key(bytes(row)) for row in records]
    assert keys.tolist() == expected_keys
    assert buckets.tolist() == [ref_bucket(k, 1000) for k in expected_keys]


def test_arrays_that_are_not_c_contiguous_give_the_same_buckets():
    rng = np.random.default_rng(5)
    wide = rng.integers(0, 81, size=(500, 14), dtype=np.uint8)
    expected = [ref_bucket(ref_key(bytes(row)), 77) for row in wide[:, 2:8]]
    for view in (wide[:, 2:8], np.asfortranarray(wide[:, 2:8]), wide[::-1, 2:8][::-1]):
        assert not view.flags.c_contiguous
        assert hashbin.buckets(view, 77).tolist() == expected


@pytest.mark.parametrize("call, error", [
    (lambda: hashbin.key("1 2 3"), TypeError),
    (lambda: hashbin.key(6), TypeError),
    (lambda: hashbin.key([1, 2, 256]), ValueError),
    (lambda: hashbin.key([1, -1]), ValueError),
    (lambda: hashbin.key([1, 2.5]), TypeError),
    (lambda: hashbin.key(b""), ValueError),
    (lambda: hashbin.key(bytes(256)), ValueError),
    (lambda: hashbin.bucket(b"\x01", -1), ValueError),
    (lambda: hashbin.bucket(b"\x01", 65536), ValueError),
    (lambda: hashbin.bucket(b"\x01", 2.0), TypeError),
    (lambda: hashbin.bucket(b"\x01", True), TypeError),
    (lambda: hashbin.keys([[1, 2, 3]]), TypeError),
    (lambda: hashbin.keys(np.zeros((3, 6), dtype=np.int64)), TypeError),
    (lambda: hashbin.keys(np.zeros(6, dtype=np.uint8)), ValueError),
    (lambda: hashbin.keys(np.zeros((3, 0), dtype=np.uint8)), ValueError),
    (lambda: hashbin.buckets(np.zeros((3, 256), dtype=np.uint8), 5), ValueError),
    (lambda: hashbin.buckets(np.zeros((3, 6), dtype=np.uint8), 70000), ValueError),
    (lambda: hashbin.transform("1 2 3 4 5 6\n", 6, 5), TypeError),
    (lambda: hashbin.transform(b"", 0, 5), ValueError),
    (lambda: hashbin.transform(b"", 6, -5), ValueError),
    (lambda: hashbin.Stream(256, 5), ValueError),
])
def test_wrong_arguments_raise_clear_errors(call, error):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value)


INPUTS = {
    "forms": (6, make_input(6, 3000, 1)),
    "forms of 10": (10, make_input(10, 1000, 2)),
    "forms of 20": (20, make_input(20, 1000, 3)),
    "record over two lines, blank line, no final line end": (6, b"1 2 3\n4 5 6\n\n1 2 3 4 5 6"),
    "end mark": (6, b"1 2 3 4 5 6\n\x1a7 8 9\n"),
    "empty": (6, b""),
    "bad token in the middle": (6, make_input(6, 500, 4) + b"1 2 3 4 5 6!\n" + make_input(6, 9, 5)),
}


@pytest.mark.parametrize("name", INPUTS)
def test_transform_gives_the_programs_bytes_and_outcome(name, tool, tmp_path):
    width, data = INPUTS[name]
    expected, status, report = tool.run(width, data, 49, tmp_path)
    if status == 0:
        assert hashbin.transform(data, width, 49) == expected
        assert hashbin.transform(bytearray(data), width, 49) == expected
    else:
        with pytest.raises(hashbin.Error) as raised:
            hashbin.transform(data, width, 49)
        failure = raised.value
        assert failure.output == expected
        assert (failure.code, failure.message, failure.location) == (106, "Invalid numeric input", 1)
        assert b"at 00000001.\r\nInvalid numeric input." in report
        assert data[failure.offset:].startswith(b"1 2 3 4 5 6!")
    # The same bytes fed piece by piece.
    for piece in (1, 2, 3, 1000):
        stream = hashbin.Stream(width, 49)
        output = b""
        try:
            for at in range(0, len(data), piece):
                output += stream.push(data[at:at + piece])
            output += stream.finish()
        except hashbin.Error as failure:
            output += failure.output
            assert status != 0
        assert output == expected


def test_run_writes_the_programs_output_and_keeps_the_lines_before_a_failure(tool, tmp_path):
    width, data = INPUTS["forms"]
    source = tmp_path / "in.txt"
    source.write_bytes(data)
    hashbin.run(source, tmp_path / "out.txt", width, 1234)
    assert (tmp_path / "out.txt").read_bytes() == tool.run(width, data, 1234, tmp_path)[0]

    width, data = INPUTS["bad token in the middle"]
    source.write_bytes(data)
    with pytest.raises(hashbin.Error) as raised:
        hashbin.run(str(source), str(tmp_path / "out.txt"), width, 1234)
    assert raised.value.path == str(source)
    assert (tmp_path / "out.txt").read_bytes() == tool.run(width, data, 1234, tmp_path)[0]

    with pytest.raises(FileNotFoundError):
        hashbin.run(tmp_path / "missing.txt", tmp_path / "out.txt", 6, 5)
    with pytest.raises(ValueError):
        hashbin.run(source, source, 6, 5)



def test_transform_output_longer_than_twice_its_input():
    # One-number records of one digit: each line is four times its text or more.
    data = b"".join(b"%d\n" % (i % 10) for i in range(100_000))
    expected = b"".join(ref_line(bytes([i % 10]), 7) for i in range(100_000))
    assert hashbin.transform(data, 1, 7) == expected
