# Depth from Python: Slab.depth and depth_confidence hold the disparities lumarel-depth
# exports, render(depth_correct=..., depth_view=...) draws lumarel-render's
# --depth-correct / --depth-map frames byte for byte, and estimate_depth() gives what
# lumarel-depth writes, for every thread count.
import numpy as np
import pytest

from conftest import lumarel, run_tool
from test_render import tool_frame


@pytest.fixture(scope="module")
def depth_field(tmp_path_factory):
    """The test scene with its exact depth, and the same scene without depth."""
    d = tmp_path_factory.mktemp("depth")
    run_tool("lumarel-make", "-q", "scene", "test", d / "exact.lif", "--samples", "6x6x32x32",
             "--depth")
    run_tool("lumarel-make", "-q", "scene", "test", d / "plain.lif", "--samples", "6x6x32x32")
    return d


def read_pfm(path):
    """A greyscale PFM image as (height, width) float32, top row first."""
    data = path.read_bytes()
    kind, size, scale, rest = data.split(b"\n", 3)
    assert kind == b"Pf"
    width, height = map(int, size.split())
    order = "<" if float(scale) < 0 else ">"
    values = np.frombuffer(rest[:4 * width * height], order + "f4").reshape(height, width)
    return values[::-1]


def test_depth_arrays_are_the_exported_disparities(depth_field, tmp_path):
    lf = lumarel.load(depth_field / "exact.lif")
    slab = lf.slabs[0]
    depth, confidence = slab.depth, slab.depth_confidence
    assert depth.shape == (6, 6, 32, 32) and depth.dtype == np.float32
    assert confidence.shape == depth.shape and confidence.dtype == np.float32
    assert not depth.flags.writeable and not confidence.flags.writeable
    with pytest.raises(ValueError):
        depth[0, 0, 0, 0] = 1
    # The scene's background has no depth; its objects are certain.
    assert set(np.unique(confidence)) == {0.0, 1.0}
    run_tool("lumarel-depth", depth_field / "exact.lif", "--export", tmp_path)
    for u, v in [(0, 0), (5, 0), (2, 3), (5, 5)]:
        # Column s, row t, in the benchmarks' sign (positive nearer than the ST plane).
        image = read_pfm(tmp_path / f"disp_{u}_{v}.pfm")
        assert np.array_equal(depth[u, v], -image.T), (u, v)
    # Fields without depth, raw or quantised, say so.
    plain = lumarel.load(depth_field / "plain.lif").slabs[0]
    assert plain.depth is None and plain.depth_confidence is None


DEPTH_VIEWS = [
    # (render keywords, lumarel-render options)
    ({"depth_correct": True}, ["--depth-correct"]),
    ({"depth_correct": True, "eye": (0.2, -0.1, 1.9)}, ["--depth-correct", "--eye", "0.2,-0.1,1.9"]),
    ({"depth_correct": True, "focus": 2.0, "aperture": 1.5},
     ["--depth-correct", "--focus", "2", "--aperture", "1.5"]),
    ({"depth_view": True}, ["--depth-map"]),
    ({"depth_view": True, "depth_correct": True, "eye": (-0.3, 0.2, 2.2)},
     ["--depth-map", "--depth-correct", "--eye", "-0.3,0.2,2.2"]),
]


@pytest.mark.parametrize("case", range(len(DEPTH_VIEWS)))
def test_depth_frames_equal_lumarel_render(depth_field, tmp_path, case):
    keywords, options = DEPTH_VIEWS[case]
    lf = lumarel.load(depth_field / "exact.lif")
    image = lf.render(shape=(48, 64), **keywords)
    assert image.any()
    assert np.array_equal(image, tool_frame(tmp_path, depth_field / "exact.lif", *options))
    # Depth changes the frame; without depth in the field the options draw nothing new.
    plain = lumarel.load(depth_field / "plain.lif")
    assert not np.array_equal(image, lf.render(shape=(48, 64), **{
        k: v for k, v in keywords.items() if k not in ("depth_correct", "depth_view")}))
    if "depth_view" not in keywords:
        assert np.array_equal(plain.render(shape=(48, 64), **keywords),
                              plain.render(shape=(48, 64), **{
                                  k: v for k, v in keywords.items() if k != "depth_correct"}))


def test_estimate_depth_is_lumarel_depth(depth_field, tmp_path):
    run_tool("lumarel-depth", depth_field / "plain.lif", tmp_path / "estimated.lif",
             "--depth-error", "0")
    tool = lumarel.load(tmp_path / "estimated.lif").slabs[0]
    estimates = []
    for threads in (1, 3, 0):
        lf = lumarel.load(depth_field / "plain.lif")
        lf.estimate_depth(threads=threads)
        slab = lf.slabs[0]
        assert np.array_equal(slab.depth, tool.depth), threads
        assert np.array_equal(slab.depth_confidence, tool.depth_confidence), threads
        estimates.append(lf)
    # The estimate draws and saves as the tool's file does.
    assert np.array_equal(estimates[0].render(shape=48, depth_correct=True),
                          lumarel.load(tmp_path / "estimated.lif").render(shape=48,
                                                                         depth_correct=True))
    estimates[0].save(tmp_path / "saved.lif")
    assert np.array_equal(lumarel.load(tmp_path / "saved.lif").slabs[0].depth, tool.depth)


def test_depth_errors(depth_field):
    lf = lumarel.load(depth_field / "plain.lif")
    for bad, error in [(-1, ValueError), (10**6, ValueError), ("2", TypeError)]:
        with pytest.raises(error, match="threads"):
            lf.estimate_depth(threads=bad)
    with pytest.raises(TypeError):
        lf.render(shape=8, depth_correct="yes")
    # One view along u and v gives nothing to compare: the library's refusal.
    single = lumarel.LightField.from_array(np.zeros((1, 1, 8, 8, 3), np.uint8))
    with pytest.raises(lumarel.LIFError, match="single view"):
        single.estimate_depth()
    assert single.slabs[0].depth is None
