"""hashbin: the record keys, buckets and output lines of the hashbin tools, from Python.

A record is a run of 1 to 255 numbers of one byte each (0..255), as the tools store them: the
record ``01 02 03 04 05 06`` is ``bytes([1, 2, 3, 4, 5, 6])``. N is the count of buckets,
0 to 65535; a bucket is 1..N (N = 0 and N = 1 both give bucket 1). The tools take N from 2 on.

    >>> import hashbin
    >>> hashbin.bucket([1, 2, 3, 4, 5, 6], 40000)
    29372
    >>> hashbin.transform(b"1 2 3 4 5 6\\n", 6, 40000)
    b'01 02 03 04 05 06 / 29372\\r\\n'
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from typing import Optional, Union

from . import _hashbin

__all__ = [
    "Error",
    "Stream",
    "bucket",
    "buckets",
    "kernel",
    "key",
    "keys",
    "line",
    "run",
    "transform",
]

__version__ = _hashbin.version()

Record = Union[bytes, bytearray, memoryview, Iterable[int]]


class Error(Exception):
    """The input failed the tool's reader, where the tool would have ended with a failure report.

    Attributes:
        code: the tool's failure code (106: a token that is not a number).
        message: the tool's message for it ("Invalid numeric input").
        location: the location the tool's report shows (1: while reading a record).
        offset: the byte offset, in the input, of the line that holds the first bad token.
        output: the output made before the failure, which the tool too would have written.
        path: the input file, where there is one.
    """

    def __init__(self, code: int, message: str, location: int, offset: int,
                 output: bytes = b"", path: Optional[str] = None) -> None:
        self.code = code
        self.message = message
        self.location = location
        self.offset = offset
        self.output = output
        self.path = path
        where = f"{path}: " if path is not None else ""
        super().__init__(f"{where}{message} (code {code}, location {location:08X}) "
                         f"in the line at byte {offset}")

    def __reduce__(self):  # raised on a Dask worker and seen on the client
        return (Error, (self.code, self.message, self.location, self.offset, self.output,
                        self.path))


def _record_bytes(record: Record) -> bytes:
    if isinstance(record, (bytes, bytearray, memoryview)):
        data = bytes(record)
    elif isinstance(record, (str, int)):
        raise TypeError(f"a record is bytes or a sequence of ints 0..255, not {type(record).__name__}")
    else:
        try:
            data = bytes(record)
        except ValueError:
            raise ValueError("a record's numbers must be from 0 to 255") from None
        except TypeError:
            raise TypeError("a record is bytes or a sequence of ints 0..255, not "
                            f"{type(record).__name__}") from None
    if not 1 <= len(data) <= 255:
        raise ValueError(f"a record has 1 to 255 numbers, not {len(data)}")
    return data


def _check_int(value: int, name: str, low: int, high: int) -> int:
    # bool is an int to Python, but True as n or width is a caller's mistake.
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {value}")
    return value


def _check_n(n: int) -> int:
    return _check_int(n, "n", 0, 65535)


def _check_width(width: int) -> int:
    return _check_int(width, "width", 1, 255)


def key(record: Record) -> int:
    """The record key of one record: the tools' CRC-32 based checksum, never 0."""
    return _hashbin.key(_record_bytes(record))


def bucket(record: Record, n: int) -> int:
    """The bucket (1..n) of one record for n buckets."""
    return _hashbin.bucket(_record_bytes(record), _check_n(n))


def line(record: Record, n: int) -> bytes:
    """The output line the tools write for the record: b"01 02 03 04 05 06 / 33\\r\\n"."""
    return _hashbin.line(_record_bytes(record), _check_n(n))


def keys(records):
    """The keys (uint32) of the rows of a 2-D uint8 array, one record per row.

    A C-contiguous array is read where it is; any other is copied first. The GIL is released
    while the keys are computed.
    """
    return _hashbin.keys(records)


def buckets(records, n: int):
    """The buckets (uint16, 1..n) of the rows of a 2-D uint8 array, one record per row.

    A C-contiguous array is read where it is; any other is copied first. The GIL is released
    while the buckets are computed.
    """
    return _hashbin.buckets(records, _check_n(n))


def _bytes_view(data) -> memoryview:
    view = memoryview(data)
    return view if view.c_contiguous else memoryview(view.tobytes())


def transform(data, width: int, n: int) -> bytes:
    """Exactly the bytes ``hashbinW in out N`` writes for the input bytes ``data``.

    ``data`` is bytes or any contiguous buffer. Where the tool would fail, raises Error with the
    tool's code, message and location, and the output made before the failure.
    """
    output, failure = _hashbin.transform(_bytes_view(data), _check_width(width), _check_n(n))
    if failure is not None:
        raise Error(*failure, output=output)
    return output


def run(input_path: Union[str, os.PathLike], output_path: Union[str, os.PathLike], width: int,
        n: int) -> None:
    """The tool's run over files: reads input_path, writes its lines to output_path.

    Where the tool would fail, the lines before the failure are in output_path and Error is
    raised; a file that cannot be opened, read or written raises OSError.
    """
    width, n = _check_width(width), _check_n(n)
    input_path, output_path = os.fspath(input_path), os.fspath(output_path)
    if os.path.exists(output_path) and os.path.samefile(input_path, output_path):
        raise ValueError(f"{output_path} is the input file itself")
    failure = _hashbin.run(input_path, output_path, width, n)
    if failure is not None:
        raise Error(*failure, path=input_path)


class Stream:
    """A transform fed piece by piece, split anywhere: each push returns the lines it made
    certain, finish the rest. After a failure, push and finish raise Error."""

    def __init__(self, width: int, n: int) -> None:
        self._stream = _hashbin.Stream(_check_width(width), _check_n(n))

    def _checked(self, output: bytes) -> bytes:
        failure = self._stream.failure
        if failure is not None:
            raise Error(*failure, output=output)
        return output

    def push(self, data) -> bytes:
        return self._checked(self._stream.push(_bytes_view(data)))

    def finish(self) -> bytes:
        return self._checked(self._stream.finish())


def kernel() -> str:
    """The code the many-records calls use on this CPU: "avx512", "avx2" or "portable"."""
    return _hashbin.kernel()
