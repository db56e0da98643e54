# Arguments are checked before anything reaches the library: wrong types, shapes,
# dtypes, layouts and ranges raise TypeError or ValueError naming the argument.
import numpy as np
import pytest

from conftest import lumarel, pattern

X = pattern(2, 2, 4, 4, 3)
F = lumarel.LightField.from_array(X)
QUAD = np.zeros((4, 6))

CASES = [
    # (call, exception, words the message must hold)
    (lambda: lumarel.load(42), TypeError, "source"),
    (lambda: lumarel.load(b"", name=3), TypeError, "name"),
    (lambda: lumarel.load("x.lif", name="y"), TypeError, "name"),
    (lambda: lumarel.LightField.from_array(X.astype(np.float32)), TypeError, "uint8"),
    (lambda: lumarel.LightField.from_array([[1, 2, 3]]), TypeError, "samples[0]"),
    (lambda: lumarel.LightField.from_array(X[0]), ValueError, "5 dimensions"),
    (lambda: lumarel.LightField.from_array(X[..., :2].copy()), ValueError, "channels"),
    (lambda: lumarel.LightField.from_array(X[:, :, ::2]), ValueError, "C-contiguous"),
    (lambda: lumarel.LightField.from_array(np.zeros((0, 2, 2, 2, 3), np.uint8)), ValueError,
     "samples along u"),
    (lambda: lumarel.LightField.from_array(np.zeros((1, 1, 70000, 1, 3), np.uint8)), ValueError,
     "along s"),
    (lambda: lumarel.LightField.from_array([X] * 31), ValueError, "1 to 30 slabs"),
    (lambda: lumarel.LightField.from_array(X, uv_quad=np.zeros((4, 4))), ValueError, "uv_quad"),
    (lambda: lumarel.LightField.from_array(X, st_quad=np.full((4, 6), np.nan)), ValueError,
     "st_quad: corner 0"),
    (lambda: lumarel.LightField.from_array([X, X], uv_quad=QUAD), TypeError, "uv_quad"),
    (lambda: lumarel.LightField.from_array([X, X], uv_quad=[QUAD]), ValueError, "1 quads for 2"),
    (lambda: F.render(eye=(0, 0)), ValueError, "eye"),
    (lambda: F.render(eye="abc"), TypeError, "eye"),
    (lambda: F.render(eye=(0, 0, float("inf"))), ValueError, "eye[2]"),
    (lambda: F.render(eye=(0, 0, 0)), ValueError, "eye"),
    (lambda: F.render(eye=(0, 2, 0)), ValueError, "straight above"),
    (lambda: F.render(center=(0, None, 0)), TypeError, "center[1]"),
    (lambda: F.render(fov=0), ValueError, "fov"),
    (lambda: F.render(fov=180), ValueError, "fov"),
    (lambda: F.render(fov="wide"), TypeError, "fov"),
    (lambda: F.render(size=0), ValueError, "size"),
    (lambda: F.render(size=(20000, 10)), ValueError, "size"),
    (lambda: F.render(size=(10.5, 10)), TypeError, "size[0]"),
    (lambda: F.render(filter="linear"), ValueError, "filter"),
    (lambda: F.render(filter=3), TypeError, "filter"),
    (lambda: F.orbit(0), ValueError, "n"),
    (lambda: F.orbit(2.5), TypeError, "n"),
    (lambda: F.save(3.0), TypeError, "path"),
    (lambda: F.save("x.lif", vq="yes"), TypeError, "vq"),
    (lambda: F.save("x.lif", vq=dict(tiles=2)), TypeError, "'tiles'"),
    (lambda: F.save("x.lif", vq=dict(tile=3)), ValueError, "power of two"),
    (lambda: F.save("x.lif", vq=dict(tile=(1, 1, 8, 1))), ValueError, "does not divide"),
    (lambda: F.save("x.lif", vq=dict(codewords=0)), ValueError, "codewords"),
    (lambda: F.save("x.lif", vq=dict(codewords=70000)), ValueError, "codewords"),
    (lambda: F.save("x.lif", vq=dict(train_frac=0)), ValueError, "train_frac"),
    (lambda: F.compare(lumarel.LightField.from_array(X[:1].copy())), ValueError, "shape"),
    (lambda: lumarel.grid_import(X[0]), ValueError, "images"),
    (lambda: lumarel.grid_import(X[..., 0].copy()), ValueError, "5 dimensions"),
    (lambda: lumarel.grid_import("views/*.png"), TypeError, "images"),
    (lambda: lumarel.grid_import(["a.png", "b.png"]), ValueError, "grid"),
    (lambda: lumarel.grid_import(["a.png", "b.png"], grid=(3, 1)), ValueError,
     "needs 3 images, but 2 were given"),
    (lambda: lumarel.grid_import(["missing.png"], grid=(1, 1)), ValueError, "missing.png"),
    (lambda: lumarel.grid_import(X, grid=(3, 3)), ValueError, "grid"),
    (lambda: lumarel.grid_import(X, shift=float("nan")), ValueError, "shift"),
    (lambda: lumarel.grid_import(X, baseline=0), ValueError, "baseline"),
    (lambda: lumarel.grid_import(X, size=(0, 4)), ValueError, "size"),
    (lambda: lumarel.set_render_threads(65), ValueError, "threads"),
]


@pytest.mark.parametrize("case", range(len(CASES)))
def test_bad_arguments_raise_naming_the_argument(case):
    call, error, words = CASES[case]
    with pytest.raises(error) as e:
        call()
    assert words in str(e.value)


def test_quantised_fields_cannot_be_quantised_again(fields, tmp_path):
    lf = lumarel.load(fields["vq"])
    with pytest.raises(ValueError, match="vector-quantised already"):
        lf.save(tmp_path / "again.lif", vq=True)
    assert not (tmp_path / "again.lif").exists()
    lf.save(tmp_path / "copy.lif")  # as it is: fine
    assert lumarel.load(tmp_path / "copy.lif").compare(lf)["max_error"] == 0


def test_the_module_documents_itself():
    assert "lumarel.load" in lumarel.__doc__
    for obj in (lumarel.LightField, lumarel.LightField.render, lumarel.LightField.save,
                lumarel.Slab.samples, lumarel.grid_import, lumarel.load):
        assert obj.__doc__ and len(obj.__doc__) > 40, obj
