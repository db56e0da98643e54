# Rendering from Python: the frames are lumarel-render's byte for byte, orbits around the
# centre are its --orbit frames, arrays taken before a render stay valid, and frames do
# not depend on the thread count.
import numpy as np
import pytest

from conftest import lumarel, pattern, run_tool


def tool_frame(tmp_path, field, *options, width=64, height=48, name="frame"):
    """lumarel-render's presented frame as (height, width, 3), top row first."""
    raw = tmp_path / f"{name}.raw"
    run_tool("lumarel-render", field, "-o", tmp_path / f"{name}.png", "--raw", raw,
             "--size", f"{width}x{height}", *options)
    frame = np.fromfile(raw, np.uint8).reshape(height, width, 4)
    return frame[::-1, :, 1:4]


CAMERAS = [
    # (render keywords, lumarel-render options)
    ({}, []),
    ({"eye": (0.3, 0.2, 2.1), "filter": "none"}, ["--eye", "0.3,0.2,2.1", "--filter", "none"]),
    ({"eye": (-0.4, 0.1, 1.8), "center": (0.05, 0, 0), "fov": 40, "filter": "uv"},
     ["--eye", "-0.4,0.1,1.8", "--center", "0.05,0,0", "--fov", "40", "--filter", "uv"]),
    ({"eye": (0.9, -0.3, 1.5), "filter": "st", "plane_view": True},
     ["--eye", "0.9,-0.3,1.5", "--filter", "st", "--plane-view"]),
]


@pytest.mark.parametrize("kind", ["raw", "vq"])
@pytest.mark.parametrize("case", range(len(CAMERAS)))
def test_frames_equal_lumarel_render(fields, tmp_path, kind, case):
    keywords, options = CAMERAS[case]
    lf = lumarel.load(fields[kind])
    image = lf.render(shape=(48, 64), **keywords)
    assert image.shape == (48, 64, 3) and image.dtype == np.uint8
    assert image.any()
    assert np.array_equal(image, tool_frame(tmp_path, fields[kind], *options))


@pytest.mark.parametrize("kind", ["raw", "vq"])
def test_focus_and_aperture_frames_equal_lumarel_render(fields, tmp_path, kind):
    lf = lumarel.load(fields[kind])
    image = lf.render(shape=(48, 64), focus=1.9, aperture=2.5, aperture_shape="gauss")
    assert image.any()
    tool = tool_frame(tmp_path, fields[kind], "--focus", "1.9", "--aperture", "2.5",
                      "--aperture-shape", "gauss")
    assert np.array_equal(image, tool)
    assert not np.array_equal(image, lf.render(shape=(48, 64)))
    # The defaults are the pinhole on each slab's ST plane.
    assert np.array_equal(lf.render(shape=(48, 64), focus=0, aperture=0),
                          lf.render(shape=(48, 64)))
    for bad, message in [({"focus": -1}, "focus"), ({"aperture": 17}, "aperture"),
                         ({"aperture_shape": "box"}, "aperture_shape")]:
        with pytest.raises(ValueError, match=message):
            lf.render(shape=8, **bad)


def test_orbit_frames_equal_lumarel_render_orbit(fields, tmp_path):
    lf = lumarel.load(fields["vq"])
    stack = lf.orbit(4, "around", eye=(0.2, 0.1, 2.0), shape=(32, 40))
    assert stack.shape == (4, 32, 40, 3)
    run_tool("lumarel-render", fields["vq"], "--orbit", "4", "--eye", "0.2,0.1,2.0",
             "--size", "40x32", "-o", tmp_path / "o.png", "--raw", tmp_path / "o.raw")
    for i in range(4):
        frame = np.fromfile(tmp_path / f"o-{i:03d}.raw", np.uint8).reshape(32, 40, 4)
        assert np.array_equal(stack[i], frame[::-1, :, 1:4]), f"view {i}"
    assert not np.array_equal(stack[0], stack[1])


@pytest.mark.parametrize("channels", [3, 4])
def test_arrays_taken_before_a_render_stay_valid(tmp_path, channels):
    x = pattern(4, 4, 16, 16, channels)
    lf = lumarel.LightField.from_array(x, layout="uvst")
    before = lf.slabs[0].samples
    first = lf.render(shape=32)
    # Drawing held the samples widened; the old view kept its own buffer.
    assert np.array_equal(before, x)
    after = lf.slabs[0].samples
    assert np.array_equal(after, x)
    assert np.array_equal(lf.render(shape=32), first)
    # A quantised save narrows the drawn samples again: both views still hold them.
    report = lf.save(tmp_path / "q.lif", vq=dict(tile=2, codewords=64))
    assert report["psnr"] > 20
    assert np.array_equal(before, x) and np.array_equal(after, x)
    assert np.array_equal(lf.slabs[0].samples, x)
    assert np.array_equal(lf.render(shape=32), first)


def test_frames_do_not_depend_on_the_thread_count(fields):
    lf = lumarel.load(fields["vq"])
    previous = lumarel.render_threads()
    try:
        lumarel.set_render_threads(1)
        one = lf.render(shape=64, filter="uvst")
        lumarel.set_render_threads(3)
        assert lumarel.render_threads() == 3
        assert np.array_equal(lf.render(shape=64, filter="uvst"), one)
    finally:
        lumarel.set_render_threads(0)
    assert lumarel.render_threads() == previous


GRID_VIEWS = [
    # (view arguments, lumarel-render options): the tool takes U,V, column then row
    (dict(row=2, column=5), ["--grid-view", "5,2", "--filter", "uv"]),
    (dict(row=0.5, column=7, filter="uvst"), ["--grid-view", "7,0.5", "--filter", "uvst"]),
    (dict(row=3.25, column=1.5, focus_disparity=0.5, aperture=2),
     ["--grid-view", "1.5,3.25", "--focus-disparity", "0.5", "--aperture", "2"]),
]


@pytest.mark.parametrize("case", range(len(GRID_VIEWS)))
def test_grid_views_equal_lumarel_render(fields, tmp_path, case):
    arguments, options = GRID_VIEWS[case]
    lf = lumarel.load(fields["raw"])  # 8 x 8 views of 32 x 32
    row, column = arguments.pop("row"), arguments.pop("column")
    image = lf.view(row, column, **arguments)
    assert image.shape == (32, 32, 3)
    assert np.array_equal(image, tool_frame(tmp_path, fields["raw"], *options, width=32,
                                            height=32))


def test_a_focus_by_disparity_equals_lumarel_render(fields, tmp_path):
    lf = lumarel.load(fields["raw"])
    image = lf.render(shape=(48, 64), focus_disparity=-0.5, aperture=3)
    tool = tool_frame(tmp_path, fields["raw"], "--focus-disparity", "-0.5", "--aperture", "3")
    assert np.array_equal(image, tool)
    assert not np.array_equal(image, lf.render(shape=(48, 64), aperture=3))
