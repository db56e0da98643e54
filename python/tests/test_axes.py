# One axis order: arrays in and out are (camera row, camera column, pixel row, pixel
# column, channel), grid positions (row, column), sizes (height, width); the file's own
# (u, v, s, t) order is there when asked for, and disparities in image order carry the
# benchmarks' sign.
import numpy as np
import pytest

from conftest import lumarel, pattern, run_tool


def test_views_in_image_order_are_the_samples_transposed():
    x = pattern(3, 4, 5, 6, 3)  # 3 rows of 4 cameras of 5 x 6 pixels
    lf = lumarel.LightField.from_array(x)
    assert lf.shape == (3, 4, 5, 6) and len(lf) == 1
    slab = lf.slabs[0]
    assert slab.grid_shape == (3, 4) and slab.view_shape == (5, 6)
    assert slab.shape == (4, 3, 6, 5)  # the file's (nu, nv, ns, nt)
    assert np.array_equal(lf.views, x)
    assert np.array_equal(slab.samples, x.transpose(1, 0, 3, 2, 4))
    # The views are the samples' memory seen another way: no copy.
    assert lf.views.__array_interface__["data"][0] == slab.samples.__array_interface__["data"][0]
    assert not lf.views.flags.writeable


def test_the_files_order_makes_the_same_field():
    x = pattern(3, 4, 5, 6, 4)
    image = lumarel.LightField.from_array(x)
    uvst = lumarel.LightField.from_array(np.ascontiguousarray(x.transpose(1, 0, 3, 2, 4)),
                                         layout="uvst")
    assert image.compare(uvst)["max_error"] == 0
    # Any strides: a transposed or sliced view of a bigger array.
    strided = lumarel.LightField.from_array(pattern(6, 4, 5, 12, 4)[::2, :, :, ::2])
    assert np.array_equal(strided.views, pattern(6, 4, 5, 12, 4)[::2, :, :, ::2])


def test_grid_import_and_from_array_agree_on_the_order():
    x = pattern(2, 3, 6, 5, 3)
    assert lumarel.grid_import(x).compare(lumarel.LightField.from_array(x))["max_error"] == 0
    assert lumarel.grid_import(x, view_shape=(3, 10)).slabs[0].view_shape == (3, 10)


def test_a_grid_view_is_the_image_in_its_row_and_column():
    x = pattern(3, 4, 5, 6, 3)
    lf = lumarel.LightField.from_array(x)
    for row, col in [(0, 0), (2, 3), (1, 2), (0, 3), (2, 0)]:
        assert np.array_equal(lf.view(row, col), x[row, col]), (row, col)
    assert lf.view(1, 1, shape=(10, 12)).shape == (10, 12, 3)


def test_epipolar_plane_images():
    x = pattern(3, 4, 5, 6, 3)
    lf = lumarel.LightField.from_array(x)
    assert np.array_equal(lf.epi(row=1, y=2), x[1, :, 2])  # (columns, width, 3)
    assert lf.epi(row=1, y=2).shape == (4, 6, 3)
    assert np.array_equal(lf.epi(column=3, x=5), x[:, 3, :, 5])  # (rows, height, 3)
    assert lf.epi(column=3, x=5).shape == (3, 5, 3)


def test_depth_in_image_order_carries_the_benchmarks_sign():
    x = pattern(2, 3, 4, 5, 3)
    d = np.arange(2 * 3 * 4 * 5, dtype=np.float32).reshape(2, 3, 4, 5) / 100
    c = np.full(d.shape, 0.5, np.float32)
    lf = lumarel.LightField.from_array(x, depth=d, confidence=c)
    assert np.allclose(lf.disparity, d, atol=1e-4) and lf.disparity.shape == (2, 3, 4, 5)
    assert np.allclose(lf.confidence, np.round(c * 255) / 255)
    # The file's order and sign: (u, v, s, t), nearer is negative.
    assert np.allclose(lf.slabs[0].depth, -d.transpose(1, 0, 3, 2), atol=1e-4)
    # Given in the file's order and sign, the same depth.
    uvst = lumarel.LightField.from_array(x.transpose(1, 0, 3, 2, 4), layout="uvst",
                                         depth=-d.transpose(1, 0, 3, 2))
    assert np.allclose(uvst.disparity, d, atol=1e-4)
    lf.set_depth(None)
    assert lf.disparity is None and lf.slabs[0].depth is None
    lf.slabs[0].depth = np.zeros((3, 2, 5, 4), np.float32)  # a slab's own order
    assert np.array_equal(lf.disparity, np.zeros((2, 3, 4, 5)))


def test_a_positive_disparity_moves_left_along_a_camera_row(tmp_path):
    """The benchmark's sign: a point nearer than the focal plane (positive disparity)
    is seen further left from a camera further right, by the disparity per step."""
    run_tool("lumarel-make", "views", "lion", tmp_path, "--grid", "5x5", "--size", "48x48",
             "--baseline", "0.8")
    lf = lumarel.read_grid(tmp_path)
    truth = lumarel.read_pfm(tmp_path / "gt_disp_lowres_Cam012.pfm")  # row 2, column 2
    views = lf.views.astype(float)
    y, x = np.mgrid[0:48, 0:48]
    object_ = (truth > truth.min() + 1e-3) & (x > 8) & (x < 40)

    def error(sign):  # the column 2 steps right, sampled where the disparity says
        xs = np.clip(x - 2 * sign * truth, 0, 46.999)
        x0 = np.floor(xs).astype(int)
        f = (xs - x0)[..., None]
        right = views[2, 4][y, x0] * (1 - f) + views[2, 4][y, x0 + 1] * f
        return np.abs(right - views[2, 2])[object_].mean()

    assert np.abs(truth[object_]).max() > 0.5, "disparities large enough to tell"
    assert error(1) < 0.5 * error(-1)
