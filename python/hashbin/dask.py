"""hashbin.dask: the tools' run over a Dask cluster, and the buckets of Dask collections.

    from dask.distributed import Client
    import hashbin.dask

    client = Client("scheduler-host:8786")       # or Client() for a cluster on this machine
    hashbin.dask.run("big.txt", "out.txt", 6, 49, client=client)

An input is cut into blocks at line ends (``dask.bytes.read_bytes(..., delimiter=b"\\n")``), each
block goes through ``hashbin.transform`` on a worker, and the outputs are written in order. Every
input file is a run of its own, so that many files give what the tool writes for each, one after
the other. The result is byte for byte that of one run of the tool when every record is on one
line, there are no blank lines and no blanks after the last number of a line, there is no Ctrl-Z,
and each input ends with a line end: the conditions under which a cut at any line end changes
nothing.
"""

from __future__ import annotations

import os
import tempfile
from collections.abc import Iterable
from typing import Optional, Union

import numpy as np

import hashbin

__all__ = ["run", "buckets"]

PathLike = Union[str, os.PathLike]


def _transform_block(block: bytes, width: int, n: int):
    """On a worker: the block's lines, its length, and the failure inside it if any."""
    if len(block) == 0:
        # A line longer than the block size leaves the blocks after it empty; an empty block is
        # no input of a run of its own.
        return b"", 0, None
    try:
        return hashbin.transform(block, width, n), len(block), None
    except hashbin.Error as failure:
        return failure.output, len(block), (failure.code, failure.message, failure.location,
                                            failure.offset)


def run(inputs: Union[PathLike, Iterable[PathLike]], output: PathLike, width: int, n: int, *,
        client=None, blocksize: Union[int, str] = "64MiB") -> None:
    """Runs the tool of ``width`` with ``n`` buckets over ``inputs`` (one path or several, each a
    run of its own) on a Dask cluster and writes the lines, in order, to ``output``.

    ``client`` is a ``dask.distributed.Client``; None uses the current one. The output is written
    under a temporary name beside ``output`` and renamed only once every block has succeeded, so
    that a failure leaves no file that looks complete. A failure raises ``hashbin.Error`` naming
    the input file (``path``) and the byte offset of the failing line in it (``offset``).
    """
    from dask import delayed
    from dask.bytes import read_bytes
    from distributed import default_client

    hashbin._check_width(width)
    hashbin._check_n(n)
    paths = [os.fspath(inputs)] if isinstance(inputs, (str, os.PathLike)) else [
        os.fspath(path) for path in inputs]
    if client is None:
        client = default_client()

    # The blocks of every file, in order; read on the workers.
    tasks = []
    for path in paths:
        _, blocks = read_bytes(path, delimiter=b"\n", blocksize=blocksize, sample=False)
        file_blocks = blocks[0]
        if not file_blocks:
            file_blocks = [delayed(b"")]
        tasks.append([delayed(_transform_block)(block, width, n) for block in file_blocks])
    futures = [client.compute(file_tasks) for file_tasks in tasks]

    output = os.fspath(output)
    directory = os.path.dirname(os.path.abspath(output))
    descriptor, temporary = tempfile.mkstemp(prefix=os.path.basename(output) + ".",
                                             suffix=".partial", dir=directory)
    try:
        with os.fdopen(descriptor, "wb") as out:
            for path, file_futures in zip(paths, futures):
                offset = 0
                for future in file_futures:
                    # One block at a time, in order: the client holds one block's lines at most.
                    lines, length, failure = future.result()
                    future.release()
                    if failure is not None:
                        code, message, location, line_offset = failure
                        raise hashbin.Error(code, message, location, offset + line_offset,
                                            path=path)
                    out.write(lines)
                    offset += length
                if offset == 0:
                    # An empty file is a run too: the tool reads one record of zeros from it.
                    out.write(hashbin.transform(b"", width, n))
        os.replace(temporary, output)
    except BaseException:
        client.cancel([future for file_futures in futures for future in file_futures])
        os.unlink(temporary)
        raise


def buckets(data, n: int):
    """The buckets (uint16) of the rows of a Dask array (2-D, numbers in any integer dtype) or of
    a Dask DataFrame of number columns: each number taken as its low 8 bits, as the tools store
    it. Returns a 1-D Dask array, or a Dask Series with the DataFrame's index."""
    hashbin._check_n(n)
    import dask.array as da

    if isinstance(data, da.Array):
        if data.ndim != 2:
            raise ValueError(f"a Dask array of records must be 2-D, not {data.ndim}-D")
        if not np.issubdtype(data.dtype, np.integer):
            raise TypeError(f"records must be integers, not {data.dtype}")
        # A record is never split between chunks.
        rows = data.rechunk({1: -1})
        return rows.map_blocks(_block_buckets, n, drop_axis=1, dtype=np.uint16)
    try:
        import dask.dataframe as dd
    except ImportError:  # no pandas: no DataFrames either
        dd = None
    if dd is not None and isinstance(data, dd.DataFrame):
        return data.map_partitions(_partition_buckets, n, meta=("bucket", np.uint16))
    raise TypeError(f"expected a Dask array or DataFrame, not {type(data).__name__}")


def _block_buckets(block, n):
    return hashbin.buckets(np.ascontiguousarray(block.astype(np.uint8, copy=False)), n)


def _partition_buckets(partition, n):
    import pandas as pd

    values = partition.to_numpy()
    if not np.issubdtype(values.dtype, np.integer):
        raise TypeError(f"records must be integers, not {values.dtype}")
    return pd.Series(_block_buckets(values, n), index=partition.index, name="bucket")
