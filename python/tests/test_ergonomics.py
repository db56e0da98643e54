# What makes the module pleasant to work with: real signatures in help(), type stubs that
# name everything public (and the wheel that carries them), len(), pickling through the
# field's LIF bytes.
import ast
import inspect
import pickle
import sys

import numpy as np
import pytest

from conftest import BUILD, ROOT, lumarel, pattern

PUBLIC_METHODS = ["from_array", "set_depth", "epi", "view", "render", "orbit", "focal_stack",
                  "all_in_focus", "estimate_depth", "save", "to_bytes", "compare"]


def test_methods_have_real_signatures():
    sig = inspect.signature(lumarel.LightField.view)
    assert list(sig.parameters)[:3] == ["self", "row", "column"]
    assert sig.parameters["filter"].default == "uv"
    assert inspect.signature(lumarel.LightField.render).parameters["shape"].default == (384, 384)
    assert "progress" in inspect.signature(lumarel.load).parameters
    for name in PUBLIC_METHODS:
        method = getattr(lumarel.LightField, name)
        if name != "compare":  # defined by the extension, with its own text signature
            inspect.signature(method)
        assert method.__doc__, name
    text = []
    import pydoc
    text = pydoc.render_doc(lumarel.LightField.view, renderer=pydoc.plaintext)
    assert "view(self, row, column, *, filter='uv'" in text


def test_the_stubs_name_everything_public():
    stub = ast.parse((ROOT / "python/lumarel/__init__.pyi").read_text())
    top = {n.name for n in stub.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    assert set(lumarel.__all__) <= top, set(lumarel.__all__) - top
    cls = next(n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "LightField")
    members = {n.name for n in cls.body if isinstance(n, ast.FunctionDef)}
    assert set(PUBLIC_METHODS) | {"views", "shape", "disparity", "slabs", "__len__"} <= members
    # The stubs' parameters are the functions'.
    for n in cls.body:
        if isinstance(n, ast.FunctionDef) and n.name in PUBLIC_METHODS and n.name != "compare":
            stubbed = [a.arg for a in n.args.args + n.args.kwonlyargs]
            real = list(inspect.signature(getattr(lumarel.LightField, n.name)).parameters)
            assert stubbed == real, n.name
    assert (BUILD / "python/lumarel/__init__.pyi").exists()
    assert (BUILD / "python/lumarel/py.typed").exists()


def test_the_wheel_packs_the_stubs_and_the_extension():
    sys.path.insert(0, str(ROOT / "python/packaging"))
    try:
        import lumarel_backend
    finally:
        sys.path.pop(0)
    files = lumarel_backend.package_files(BUILD / "python/lumarel")
    assert {"lumarel/__init__.py", "lumarel/__init__.pyi", "lumarel/py.typed"} <= set(files)
    assert any(n.startswith("lumarel/_lumarel") and n.endswith(".so") for n in files)


def test_len_counts_the_slabs():
    x = pattern(2, 2, 4, 4, 3)
    assert len(lumarel.LightField.from_array(x)) == 1
    assert len(lumarel.LightField.from_array([x, x, x])) == 3


@pytest.mark.parametrize("kind", ["raw", "vq"])
def test_pickling_goes_through_the_lif_bytes(fields, kind):
    lf = lumarel.load(fields[kind])
    if kind == "raw":
        lf.set_depth(np.full(lf.shape, 0.25, np.float32))
    data = pickle.dumps(lf)
    back = pickle.loads(data)
    assert isinstance(back, lumarel.LightField)
    assert back.compare(lf)["max_error"] == 0
    assert [s.quantised for s in back.slabs] == [s.quantised for s in lf.slabs]
    if kind == "raw":
        assert np.allclose(back.disparity, 0.25, atol=1e-3)
    assert lf.to_bytes() == back.to_bytes()
    assert lumarel.load(lf.to_bytes()).compare(lf)["max_error"] == 0
