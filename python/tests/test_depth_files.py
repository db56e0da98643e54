# Depth as light-field benchmarks exchange and score it: PFM files read and written
# (top row first, either byte order, grey or colour), and the benchmark's scores, MSE x 100
# and BadPix at 0.07, 0.03 and 0.01, within a border left out.
import struct

import numpy as np
import pytest

from conftest import lumarel, run_tool


def pfm_bytes(kind, rows_bottom_up, scale):
    """A PFM file written by hand: header, then rows from the bottom of the image."""
    h, w = len(rows_bottom_up), len(rows_bottom_up[0])
    order = "<" if scale < 0 else ">"
    body = b"".join(struct.pack(f"{order}{len(r)}f", *r) for r in rows_bottom_up)
    return b"%s\n%d %d\n%s\n" % (kind, w // (3 if kind == b"PF" else 1), h, repr(scale).encode()) + body


@pytest.mark.parametrize("scale", [-1.0, 1.0, -0.5])
def test_read_pfm_of_either_byte_order(tmp_path, scale):
    path = tmp_path / "d.pfm"
    path.write_bytes(pfm_bytes(b"Pf", [[1.5, 2.5, 3.5], [-1.0, 0.0, 7.25]], scale))
    image = lumarel.read_pfm(path)
    assert image.dtype == np.float32 and image.shape == (2, 3)
    assert np.array_equal(image, [[-1.0, 0.0, 7.25], [1.5, 2.5, 3.5]])  # top row first


def test_colour_pfm_and_round_trips(tmp_path):
    path = tmp_path / "c.pfm"
    path.write_bytes(pfm_bytes(b"PF", [[1, 2, 3, 4, 5, 6]], -1.0))
    assert np.array_equal(lumarel.read_pfm(path), [[[1, 2, 3], [4, 5, 6]]])
    for image in (np.random.default_rng(1).normal(size=(5, 7)).astype(np.float32),
                  np.arange(24, dtype=np.float32).reshape(2, 4, 3)):
        lumarel.write_pfm(tmp_path / "r.pfm", image)
        assert np.array_equal(lumarel.read_pfm(tmp_path / "r.pfm"), image)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["c.pfm", "r.pfm"]


def test_written_pfm_bytes_are_the_formats(tmp_path):
    lumarel.write_pfm(tmp_path / "w.pfm", np.array([[1.0, 2.0], [3.0, 4.0]], np.float32))
    assert (tmp_path / "w.pfm").read_bytes() == pfm_bytes(b"Pf", [[3.0, 4.0], [1.0, 2.0]], -1.0)


@pytest.mark.parametrize("content", [b"P6\n1 1\n255\n\0\0\0", b"Pf\n2 2\n-1\n\0\0\0\0",
                                     b"Pf\n0 2\n-1\n"])
def test_bad_pfm_files_are_refused_naming_them(tmp_path, content):
    path = tmp_path / "bad.pfm"
    path.write_bytes(content)
    with pytest.raises(ValueError, match="bad.pfm"):
        lumarel.read_pfm(path)


def test_lumarel_depth_exports_read_back_as_the_fields_depth(tmp_path):
    run_tool("lumarel-make", "-q", "scene", "test", tmp_path / "t.lif", "--samples", "3x3x16x12",
             "--depth")
    run_tool("lumarel-depth", tmp_path / "t.lif", "--export", tmp_path)
    lf = lumarel.load(tmp_path / "t.lif")
    depth = lf.slabs[0].depth  # (u, v, s, t), the file's sign
    for u, v in [(0, 0), (2, 1)]:
        exported = lumarel.read_pfm(tmp_path / f"disp_{u}_{v}.pfm")  # (t, s) rows
        assert exported.shape == (12, 16)
        assert np.allclose(np.abs(exported), np.abs(depth[u, v].T))


def test_metrics_are_the_benchmarks():
    truth = np.zeros((40, 40))
    estimate = truth.copy()
    estimate[15:25, 15:25] = 0.05   # 100 pixels off by 0.05: bad at 0.03 and 0.01
    estimate[0:15, :] = 9.0         # inside the border: not scored
    estimate[30, 20] = 0.2          # one pixel bad at every threshold
    m = lumarel.depth_metrics(estimate, truth)
    assert m["pixels"] == 100
    inner = (slice(15, 25), slice(15, 25))
    err = np.abs(estimate - truth)[inner].ravel()  # the scored pixels (border 15: 10 x 10)
    assert m["mse_x100"] == pytest.approx(100 * np.mean(err ** 2))
    assert m["badpix_0.07"] == pytest.approx(0.0)
    assert m["badpix_0.03"] == pytest.approx(100.0)
    assert m["badpix_0.01"] == pytest.approx(100.0)
    # A smaller border scores the outliers too; a mask scores what it keeps.
    m = lumarel.depth_metrics(estimate, truth, border=0)
    assert m["pixels"] == 1600
    assert m["badpix_0.07"] == pytest.approx(100 * (15 * 40 + 1) / 1600)
    keep = np.zeros((40, 40), bool)
    keep[30, 20] = keep[20, 20] = True
    m = lumarel.depth_metrics(estimate, truth, border=0, mask=keep)
    assert (m["pixels"], m["badpix_0.07"], m["badpix_0.03"]) == (2, 50.0, 100.0)
    assert m["mse_x100"] == pytest.approx(100 * (0.2 ** 2 + 0.05 ** 2) / 2)
    nan = estimate.copy()
    nan[20, 20] = np.nan
    # Not finite: off at every threshold, nothing added to the squared error.
    m = lumarel.depth_metrics(nan, truth, border=0, mask=keep)
    assert (m["badpix_0.01"], m["mse_x100"]) == (100.0, pytest.approx(100 * 0.2 ** 2 / 2))
