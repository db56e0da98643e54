# Loading LIF files: slabs as NumPy views without copies, quantised slabs decoded on
# request, failures raised as lumarel.LIFError, and no memory kept by repeated loads.
import gzip
import shutil

import numpy as np
import pytest

from conftest import lumarel, pattern


def test_raw_slabs_are_read_only_views_of_the_loaded_samples(tmp_path):
    x = pattern(2, 3, 4, 5, 3)
    lumarel.LightField.from_array(x, layout="uvst").save(tmp_path / "f.lif")
    lf = lumarel.load(tmp_path / "f.lif")
    (slab,) = lf.slabs
    a = slab.samples
    assert (slab.number, slab.shape, slab.channels, slab.quantised) == (0, (2, 3, 4, 5), 3, False)
    assert a.dtype == np.uint8 and a.shape == (2, 3, 4, 5, 3)
    assert np.array_equal(a, x)
    assert not a.flags.writeable and not a.flags.owndata
    with pytest.raises(ValueError):
        a[0, 0, 0, 0, 0] = 1
    # The same memory each time: a view, not a copy.
    assert slab.samples.__array_interface__["data"][0] == a.__array_interface__["data"][0]
    assert slab.codebook is None and slab.indices is None and slab.tile is None
    assert np.array_equal(slab.decode(), x)


def test_quantised_slabs_decode_through_their_codebook(fields):
    lf = lumarel.load(fields["small_vq"])
    assert len(lf.slabs) == 2
    s = lf.slabs[1]
    assert s.quantised and s.samples is None
    assert s.tile == (1, 2, 2, 2)
    book, idx = s.codebook, s.indices
    assert book.shape == (1024, 1, 2, 2, 2, 3) and idx.shape == (2, 1, 1, 1)
    assert idx.dtype == np.uint16 and not idx.flags.writeable
    # Every sample is its tile's codeword sample: decode() is the codebook looked up.
    nu, nv, ns, nt = s.shape
    expected = np.empty((nu, nv, ns, nt, 3), np.uint8)
    for u in range(nu):
        for v in range(nv):
            for si in range(ns):
                for t in range(nt):
                    word = book[idx[u // 1, v // 2, si // 2, t // 2]]
                    expected[u, v, si, t] = word[u % 1, v % 2, si % 2, t % 2]
    assert np.array_equal(s.decode(), expected)


def test_gzip_files_load_like_the_plain_file(fields, tmp_path):
    gz = tmp_path / "field.lif.data"  # recognised by its bytes, not its name
    with open(fields["raw"], "rb") as f, gzip.open(gz, "wb") as g:
        shutil.copyfileobj(f, g)
    a, b = lumarel.load(fields["raw"]), lumarel.load(gz)
    assert a.compare(b) == {"psnr": float("inf"), "max_error": 0}


def test_bytes_in_memory_load_like_the_file(fields):
    data = fields["vq"].read_bytes()
    for source in (data, bytearray(data), memoryview(data)):
        assert lumarel.load(source).compare(lumarel.load(fields["vq"]))["max_error"] == 0
    with pytest.raises(lumarel.LIFError, match="download.lif"):
        lumarel.load(data[:5000], name="download.lif")
    with pytest.raises(lumarel.LIFError, match="memory"):
        lumarel.load(b"LIF1.0 nonsense")


def test_a_slab_keeps_its_light_field_alive():
    x = pattern(2, 2, 3, 3, 4)
    view = lumarel.LightField.from_array(x, layout="uvst").slabs[0].samples
    slab = lumarel.LightField.from_array(x, layout="uvst").slabs[0]
    assert np.array_equal(view, x) and np.array_equal(slab.samples, x)


@pytest.mark.parametrize("content, message", [
    (b"", "an empty file"),
    (b"LIF1.0\ndatasize 10\nbgnlightfield 1\n", "Unexpected end of file header"),
    (b"\x1f\x8b\x08\x00garbage", "gzip data that is not LIF"),
    (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "a PNG image, not a LIF light field"),
    (b"\xff\xd8\xff\xe0\x00\x10JFIF", "a JPEG image, not a LIF light field"),
    (b"\x93NUMPY\x01\x00v\x00{'descr': '|u1'}", "data that is not LIF"),
    (b"LIF\xff\xfe\x00\x01 garbage", "\\xff"),
])
def test_unreadable_files_raise_lif_error_with_the_reason(tmp_path, content, message):
    path = tmp_path / "bad.lif"
    path.write_bytes(content)
    with pytest.raises(lumarel.LIFError) as e:
        lumarel.load(path)
    assert str(e.value).startswith(f"{path}: ") and message in str(e.value), str(e.value)
    with pytest.raises(lumarel.LIFError) as e:
        lumarel.load(content, name="bytes.lif")
    assert str(e.value).startswith("bytes.lif: ") and message in str(e.value), str(e.value)


def test_files_that_cannot_be_opened_raise_the_systems_error(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        lumarel.load(tmp_path / "missing.lif")
    assert e.value.filename == str(tmp_path / "missing.lif")
    with pytest.raises(IsADirectoryError):
        lumarel.load(tmp_path)


def test_truncated_file_is_refused(fields, tmp_path):
    data = fields["raw"].read_bytes()
    path = tmp_path / "cut.lif"
    path.write_bytes(data[: len(data) - 100])
    with pytest.raises(lumarel.LIFError, match="cut.lif"):
        lumarel.load(path)


def resident_kib():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    import os
    return pages * os.sysconf("SC_PAGE_SIZE") // 1024


def test_repeated_loads_keep_no_memory(fields):
    path = fields["raw"]  # 8 x 8 x 32 x 32 RGB: 192 KiB of samples per load
    for _ in range(20):
        lumarel.load(path).slabs[0].samples.sum()
    before = resident_kib()
    for _ in range(200):
        lf = lumarel.load(path)
        lf.slabs[0].samples.sum()
        lf.render(shape=16)
    grown = resident_kib() - before
    # 200 loads keeping their samples would hold 38 MiB more.
    assert grown < 4096, f"resident memory grew by {grown} KiB over 200 loads"
