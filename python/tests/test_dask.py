# hashbin.dask on a local cluster of two worker processes, against the real program's bytes.
import os

import numpy as np
import pytest

import hashbin
import hashbin.dask
from conftest import make_input, ref_bucket, ref_key

distributed = pytest.importorskip("distributed")

BLOCK = 1 << 20  # several blocks for an input of a few megabytes


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as connected:
        yield connected
    cluster.close()


def plain_input(width, records, seed):
    # Every record on one line, single blanks, and a line end at the end: the cut at any line end
    # changes nothing.
    return make_input(width, records, seed, forms=False)


def test_a_big_file_and_many_files_give_the_programs_bytes(client, tool, tmp_path):
    data = plain_input(6, 300_000, 1)
    assert len(data) > 4 * BLOCK
    source = tmp_path / "big.txt"
    source.write_bytes(data)
    hashbin.dask.run(source, tmp_path / "out.txt", 6, 49, client=client, blocksize=BLOCK)
    assert (tmp_path / "out.txt").read_bytes() == tool.run(6, data, 49, tmp_path)[0]

    # Many files: each a run of its own, their outputs one after the other; an empty file too.
    parts = [plain_input(20, 20_000, 2), b"", plain_input(20, 5, 3)]
    paths = []
    for i, part in enumerate(parts):
        paths.append(tmp_path / f"part{i}.txt")
        paths[-1].write_bytes(part)
    hashbin.dask.run(paths, tmp_path / "parts.out", 20, 65535, client=client, blocksize=BLOCK // 4)
    expected = b"".join(tool.run(20, part, 65535, tmp_path)[0] for part in parts)
    assert (tmp_path / "parts.out").read_bytes() == expected


def test_a_bad_line_in_a_middle_block_is_named_and_leaves_no_output(client, tmp_path):
    head = plain_input(6, 150_000, 4)
    bad_line = b"1 2 3 4 5 6q\n"
    data = head + bad_line + plain_input(6, 150_000, 5)
    source = tmp_path / "bad.txt"
    source.write_bytes(data)
    target = tmp_path / "out.txt"
    with pytest.raises(hashbin.Error) as raised:
        hashbin.dask.run(source, target, 6, 49, client=client, blocksize=BLOCK)
    failure = raised.value
    assert failure.path == str(source)
    assert failure.offset == len(head)
    assert 0 < failure.offset // BLOCK < len(data) // BLOCK  # a middle block
    assert (failure.code, failure.location) == (106, 1)
    assert sorted(os.listdir(tmp_path)) == ["bad.txt"]


def test_buckets_of_a_dask_array_and_dataframe(client):
    da = pytest.importorskip("dask.array")
    rng = np.random.default_rng(9)
    values = rng.integers(-5, 300, size=(10_000, 6))
    expected = [ref_bucket(ref_key(bytes(row)), 1000) for row in (values % 256).astype(np.uint8)]
    array = da.from_array(values, chunks=(1234, 4))
    assert hashbin.dask.buckets(array, 1000).compute().tolist() == expected

    dd = pytest.importorskip("dask.dataframe")
    pd = pytest.importorskip("pandas")
    frame = dd.from_pandas(pd.DataFrame(values, columns=list("abcdef")), npartitions=7)
    series = hashbin.dask.buckets(frame, 1000).compute()
    assert series.tolist() == expected
    assert series.index.tolist() == list(range(len(values)))
