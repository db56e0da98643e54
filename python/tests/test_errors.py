# Arguments are checked before anything reaches the library: wrong types, shapes,
# dtypes, layouts and ranges raise TypeError or ValueError naming the argument, integers
# beyond any C range and paths holding a NUL included; the library's failures raise
# LIFError with its reason, its warnings come as LIFWarning, and nothing of either
# reaches standard error.
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

from conftest import BUILD, lumarel, pattern

X = pattern(2, 2, 4, 4, 3)  # 2 rows of 2 cameras of 4 x 4 pixels
F = lumarel.LightField.from_array(X)
QUAD = np.zeros((4, 6))
BIG = 2 ** 64

CASES = [
    # (call, exception, words the message must hold)
    (lambda: lumarel.load(42), TypeError, "source"),
    (lambda: lumarel.load(b"", name=3), TypeError, "name"),
    (lambda: lumarel.load("x.lif", name="y"), TypeError, "name"),
    (lambda: lumarel.load("a\0b.lif"), ValueError, "NUL"),
    (lambda: lumarel.load(b"", name="a\0b"), ValueError, "NUL"),
    (lambda: lumarel.load("x.lif", progress=3), TypeError, "progress"),
    (lambda: lumarel.LightField.from_array(X.astype(np.float32)), TypeError, "uint8"),
    (lambda: lumarel.LightField.from_array([[1, 2, 3]]), TypeError, "views[0]"),
    (lambda: lumarel.LightField.from_array(X[0]), ValueError, "5 dimensions"),
    (lambda: lumarel.LightField.from_array(X[..., :2].copy()), ValueError,
     "(rows, columns, height, width, channels) ends in 2 channels"),
    (lambda: lumarel.LightField.from_array(np.zeros((0, 2, 2, 2, 3), np.uint8)), ValueError,
     "0 camera rows"),
    (lambda: lumarel.LightField.from_array(np.zeros((0, 2, 2, 2, 3), np.uint8), layout="uvst"),
     ValueError, "samples along u"),
    (lambda: lumarel.LightField.from_array(np.zeros((1, 1, 70000, 1, 3), np.uint8)), ValueError,
     "70000 pixel rows"),
    (lambda: lumarel.LightField.from_array(X, layout="vuts"), ValueError, "layout"),
    (lambda: lumarel.LightField.from_array([X] * 31), ValueError, "1 to 30 slabs"),
    (lambda: lumarel.LightField.from_array(X, uv_quad=np.zeros((4, 4))), ValueError, "uv_quad"),
    (lambda: lumarel.LightField.from_array(X, st_quad=np.full((4, 6), np.nan)), ValueError,
     "st_quad: corner 0"),
    (lambda: lumarel.LightField.from_array([X, X], uv_quad=QUAD), TypeError, "uv_quad"),
    (lambda: lumarel.LightField.from_array([X, X], uv_quad=[QUAD]), ValueError, "1 quads for 2"),
    (lambda: lumarel.LightField.from_array(X, depth=np.zeros((2, 2, 4))), ValueError,
     "(rows, columns, height, width)"),
    (lambda: lumarel.LightField.from_array(X, confidence=np.zeros((2, 2, 4, 4))), ValueError,
     "no depth"),
    (lambda: F.render(eye=(0, 0)), ValueError, "eye"),
    (lambda: F.render(eye="abc"), TypeError, "eye"),
    (lambda: F.render(eye=(0, 0, float("inf"))), ValueError, "eye[2]"),
    (lambda: F.render(eye=(0, 0, BIG ** 20)), ValueError, "eye[2]"),
    (lambda: F.render(eye=(0, 0, 0)), ValueError, "eye"),
    (lambda: F.render(eye=(0, 2, 0)), ValueError, "straight above"),
    (lambda: F.render(center=(0, None, 0)), TypeError, "center[1]"),
    (lambda: F.render(fov=0), ValueError, "fov"),
    (lambda: F.render(fov=180), ValueError, "fov"),
    (lambda: F.render(fov="wide"), TypeError, "fov"),
    (lambda: F.render(shape=0), ValueError, "shape"),
    (lambda: F.render(shape=(10, 20000)), ValueError, "shape[1]"),
    (lambda: F.render(shape=(10.5, 10)), TypeError, "shape[0]"),
    (lambda: F.render(shape=(BIG, 1)), ValueError, "shape[0]: 18446744073709551616"),
    (lambda: F.render(shape=-BIG), ValueError, "shape"),
    (lambda: F.render(filter="linear"), ValueError, "filter"),
    (lambda: F.render(filter=3), TypeError, "filter"),
    (lambda: F.render(plane_view="yes"), TypeError, "plane_view"),
    (lambda: F.render(focus=2, focus_disparity=0.5), ValueError, "not both"),
    (lambda: F.render(focus_disparity="near"), TypeError, "focus_disparity"),
    (lambda: F.view(2, 0), ValueError, "row: 2 lies outside the grid's rows 0 to 1"),
    (lambda: F.view(0, -0.5), ValueError, "column"),
    (lambda: F.view(0, 0, slab=3), ValueError, "slab"),
    (lambda: F.view(0, 0, slab=BIG), ValueError, "slab"),
    (lambda: F.orbit(0), ValueError, "n"),
    (lambda: F.orbit(2.5), TypeError, "n"),
    (lambda: F.orbit(4, path="spiral"), ValueError, "path"),
    (lambda: F.orbit(4, radius=3), ValueError, "radius"),
    (lambda: F.epi(row=0), TypeError, "epi"),
    (lambda: F.epi(row=0, y=4), ValueError, "y"),
    (lambda: F.all_in_focus(), ValueError, "no depth"),
    (lambda: F.set_depth(np.zeros((2, 2, 4, 5))), ValueError, "(rows, columns, height, width)"),
    (lambda: F.estimate_depth(threads=-1), ValueError, "threads"),
    (lambda: F.estimate_depth(threads=BIG), ValueError, "threads"),
    (lambda: F.estimate_depth(range=(1, 0)), ValueError, "range"),
    (lambda: F.estimate_depth(step=0), ValueError, "step"),
    (lambda: F.estimate_depth(view=(2, 0)), ValueError, "view[0]"),
    (lambda: F.save(3.0), TypeError, "path"),
    (lambda: F.save("a\0b.lif"), ValueError, "NUL"),
    (lambda: F.save("x.lif", vq="yes"), TypeError, "vq"),
    (lambda: F.save("x.lif", vq=dict(tiles=2)), TypeError, "'tiles'"),
    (lambda: F.save("x.lif", vq=dict(tile=3)), ValueError, "power of two"),
    (lambda: F.save("x.lif", vq=dict(tile=2 ** 32 + 2)), ValueError,
     "vq['tile']: 4294967298 is out of range"),
    (lambda: F.save("x.lif", vq=dict(tile=(65536,) * 4)), ValueError, "more than 65536 samples"),
    (lambda: F.save("x.lif", vq=dict(tile=(1, 1, 8, 1))), ValueError, "does not divide"),
    (lambda: F.save("x.lif", vq=dict(codewords=0)), ValueError, "codewords"),
    (lambda: F.save("x.lif", vq=dict(codewords=70000)), ValueError, "codewords"),
    (lambda: F.save("x.lif", vq=dict(codewords=-BIG)), ValueError, "codewords"),
    (lambda: F.save("x.lif", vq=dict(train_frac=0)), ValueError, "train_frac"),
    (lambda: F.compare(lumarel.LightField.from_array(X[:1].copy())), ValueError, "shape"),
    (lambda: lumarel.grid_import(X[0]), ValueError, "images"),
    (lambda: lumarel.grid_import(X[..., 0].copy()), ValueError, "5 dimensions"),
    (lambda: lumarel.grid_import("views/*.png"), TypeError, "images"),
    (lambda: lumarel.grid_import(["a.png", "b.png"]), ValueError, "grid_shape"),
    (lambda: lumarel.grid_import(["a.png", "b.png"], grid_shape=(1, 3)), ValueError,
     "needs 3 images, but 2 were given"),
    (lambda: lumarel.grid_import(["missing.png"], grid_shape=(1, 1)), ValueError, "missing.png"),
    (lambda: lumarel.grid_import(["a\0.png"], grid_shape=(1, 1)), ValueError, "NUL"),
    (lambda: lumarel.grid_import(X, grid_shape=(3, 3)), ValueError, "grid_shape"),
    (lambda: lumarel.grid_import(X, grid_shape=(BIG, 1)), ValueError, "grid_shape[0]"),
    (lambda: lumarel.grid_import(X, shift=float("nan")), ValueError, "shift"),
    (lambda: lumarel.grid_import(X, baseline=0), ValueError, "baseline"),
    (lambda: lumarel.grid_import(X, view_shape=(0, 4)), ValueError, "view_shape"),
    (lambda: lumarel.grid_import(X, view_shape=(2 ** 32 + 2, 4)), ValueError, "view_shape[0]"),
    (lambda: lumarel.grid_import(X, flip_rows=1), TypeError, "flip_rows"),
    (lambda: lumarel.read_grid("/nonexistent/lumarel-views"), FileNotFoundError, "lumarel-views"),
    (lambda: lumarel.read_grid(".", grid_shape=(2.5, 3)), TypeError, "grid_shape[0]"),
    (lambda: lumarel.read_grid(".", grid_shape=(3, 0)), ValueError, "grid_shape[1]"),
    (lambda: lumarel.read_grid(".", grid_shape=(BIG, 1)), ValueError, "grid_shape[0]"),
    (lambda: lumarel.read_grid(".", grid_shape="3x3"), TypeError, "grid_shape"),
    (lambda: lumarel.set_render_threads(65), ValueError, "threads"),
    (lambda: lumarel.set_render_threads(BIG), ValueError, "threads"),
    (lambda: lumarel.depth_metrics(np.zeros((40, 40)), np.zeros((40, 41))), ValueError,
     "estimate"),
    (lambda: lumarel.depth_metrics(np.zeros((40, 40)), np.zeros((40, 40)), border=20), ValueError,
     "border"),
    (lambda: lumarel.write_pfm("x.pfm", np.zeros((2, 2, 2))), ValueError, "image"),
]


@pytest.mark.parametrize("case", range(len(CASES)))
def test_bad_arguments_raise_naming_the_argument(case):
    call, error, words = CASES[case]
    with pytest.raises(error) as e:
        call()
    assert words in str(e.value)


def test_quantised_fields_save_as_they_are(fields, tmp_path):
    lf = lumarel.load(fields["vq"])
    report = lf.save(tmp_path / "again.lif", vq=True)  # already quantised: written as it is
    assert report["psnr"] == float("inf") and report["codewords"] > 0
    assert lumarel.load(tmp_path / "again.lif").compare(lf)["max_error"] == 0


def test_a_field_that_survived_an_error_still_works(fields):
    lf = lumarel.load(fields["raw"])
    before = lf.render(shape=32)
    for bad in (dict(shape=0), dict(eye=(0, 0, 0)), dict(focus=-1)):
        with pytest.raises(ValueError):
            lf.render(**bad)
    assert np.array_equal(lf.render(shape=32), before)


def test_warnings_of_the_reader_are_lif_warnings(fields, tmp_path):
    # A header keyword the reader does not expect: it reports it and goes on.
    data = bytearray(fields["small_rgb"].read_bytes())
    at = data.index(b"bgnlightfield")
    data[at:at + len(b"bgnlightfield")] = b"bgnlightfielx"
    path = tmp_path / "odd.lif"
    path.write_bytes(bytes(data))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        lf = lumarel.load(path)
    assert len(lf.slabs) > 0
    found = [w for w in caught if issubclass(w.category, lumarel.LIFWarning)]
    assert found and "bgnlightfielx" in str(found[0].message), [str(w.message) for w in caught]
    assert found[0].filename == __file__, "the warning points at the caller's line"
    with warnings.catch_warnings():
        warnings.simplefilter("error", lumarel.LIFWarning)
        with pytest.raises(lumarel.LIFWarning):
            lumarel.load(path)


# Each failure runs in a fresh interpreter whose standard error is looked at whole: the
# library writes nothing there for a failure that raises (nor for a warning).
STDERR_CASES = [
    "lumarel.load(b'\\x89PNG\\r\\n\\x1a\\n' + bytes(64))",
    "lumarel.load(b'LIF1.0 garbage')",
    "lumarel.load('/nonexistent/field.lif')",
    "lumarel.load(os.path.join(d, 'bad.lif'))",
    "lumarel.LightField.from_array(x).save('/nonexistent/folder/x.lif')",
    "lumarel.LightField.from_array(x).save(d)",
    "lumarel.LightField.from_array(x[:1, :1].copy()).estimate_depth()",
    "lumarel.LightField.from_array(x).view(0, 0, focus_disparity=-1e6, aperture=1)",
]


@pytest.mark.parametrize("statement", STDERR_CASES)
def test_a_failure_that_raises_writes_nothing_to_standard_error(tmp_path, statement):
    (tmp_path / "bad.lif").write_bytes(b"LIF1.0\ndatasize 10\nbgnlightfield 1\n")
    script = f"""
import os, sys, numpy as np
sys.path.insert(0, {str(BUILD / "python")!r})
import lumarel
d = {str(tmp_path)!r}
x = np.full((2, 2, 8, 8, 3), 100, np.uint8)
try:
    {statement}
except Exception as e:
    print(type(e).__name__, e)
else:
    print("no exception")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONWARNINGS="ignore"))
    assert done.returncode == 0
    assert done.stdout.strip() and "no exception" not in done.stdout, done.stdout
    assert done.stderr == ""


def test_the_module_documents_itself():
    assert "lumarel.load" in lumarel.__doc__ and "views[row, column" in lumarel.__doc__
    for obj in (lumarel.LightField, lumarel.LightField.render, lumarel.LightField.save,
                lumarel.LightField.view, lumarel.Slab.samples, lumarel.Slab.views,
                lumarel.grid_import, lumarel.load, lumarel.read_grid):
        assert obj.__doc__ and len(obj.__doc__) > 40, obj
