# Views from the cameras' own positions on a synthetic 9 x 9 grid with known photographs
# (lumarel-make views): a 5 x 5 light field of every other camera shows the photographs
# of the cameras it keeps exactly and of those it leaves out closely, at every camera,
# corners and edges included; depth and a focus by disparity do what they say.
import numpy as np
import pytest

from conftest import lumarel, psnr, read_png


def every_other_camera(folder):
    """The folder's photographs (decoded by ImageMagick), its light field, and a 5 x 5 light
    field of every other camera with the same planes."""
    photos = np.stack([read_png(folder / f"input_Cam{k:03d}.png") for k in range(81)])
    photos = photos.reshape(9, 9, 64, 64, 3)
    full = lumarel.read_grid(folder)
    kept = lumarel.LightField.from_array(np.ascontiguousarray(full.views[::2, ::2]),
                                         uv_quad=full.slabs[0].uv_quad,
                                         st_quad=full.slabs[0].st_quad)
    return photos, full, kept


@pytest.fixture(scope="module")
def grid(grid9):
    return every_other_camera(grid9)


def test_the_folder_reads_back_as_its_photographs(grid):
    photos, full, _ = grid
    assert full.shape == (9, 9, 64, 64)
    assert np.array_equal(full.views, photos)


def test_kept_cameras_show_their_photographs(grid):
    photos, full, kept = grid
    for r in range(0, 9, 2):
        for c in range(0, 9, 2):
            frame = kept.view(r / 2, c / 2)
            assert psnr(frame, photos[r, c]) >= 50, (r, c)
            assert np.array_equal(frame, photos[r, c]), (r, c)
            assert np.array_equal(full.view(r, c), photos[r, c]), (r, c)


def test_left_out_cameras_are_interpolated_closely(grid):
    photos, _, kept = grid
    scores = [psnr(kept.view(r / 2, c / 2), photos[r, c])
              for r in range(9) for c in range(9) if r % 2 or c % 2]
    assert len(scores) == 56
    assert min(scores) >= 39, f"worst left-out view {min(scores):.1f} dB"


def test_no_camera_sees_an_empty_pixel(grid):
    photos, _, kept = grid
    assert photos.any(axis=4).all(), "the scene is lit everywhere"
    for r in range(9):
        for c in range(9):
            for options in ({}, {"filter": "uvst"}, {"aperture": 1.5}):
                frame = kept.view(r / 2, c / 2, **options)
                assert frame.any(axis=2).all(), (r, c, options)


def test_depth_makes_left_out_views_of_a_wide_grid_better(grid9_wide):
    photos, full, kept = every_other_camera(grid9_wide)
    truth = np.stack([lumarel.read_pfm(grid9_wide / f"gt_disp_lowres_Cam{k:03d}.pfm")
                      for k in range(81)]).reshape(9, 9, 64, 64)
    left_out = [(r, c) for r in range(9) for c in range(9) if r % 2 or c % 2]

    def mean_psnr(**options):
        return np.mean([psnr(kept.view(r / 2, c / 2, **options), photos[r, c])
                        for r, c in left_out])

    plain = mean_psnr()
    kept.set_depth(2 * truth[::2, ::2])  # two of the folder's camera steps per kept step
    exact = mean_psnr(depth_correct=True)
    kept.estimate_depth()
    estimated = mean_psnr(depth_correct=True)
    assert exact > plain + 3 and estimated > plain + 3, (plain, exact, estimated)


def textured_plane(disparity, rows=9, cols=9, size=64):
    """Views of a smooth texture on a plane at `disparity` pixels per camera step (the
    benchmarks' sign): view (r, c) at pixel x shows the centre view at x + d (c - 4)."""
    rng = np.random.default_rng(7)
    waves = rng.uniform(0.1, 0.8, (10, 2)), rng.uniform(0, 6.3, 10), rng.uniform(6, 18, (10, 3))
    y, x = np.mgrid[0:size, 0:size].astype(float)
    views = np.empty((rows, cols, size, size, 3), np.uint8)
    for r in range(rows):
        for c in range(cols):
            xs, ys = x + disparity * (c - cols // 2), y + disparity * (r - rows // 2)
            image = np.full((size, size, 3), 128.0)
            for k, p, a in zip(*waves):
                image += a * np.sin(k[0] * xs + k[1] * ys + p)[..., None]
            views[r, c] = np.clip(np.round(image), 0, 255)
    return views


def test_depth_makes_left_out_views_better():
    views = textured_plane(1.0)
    kept = lumarel.LightField.from_array(np.ascontiguousarray(views[::2, ::2]),
                                         depth=np.full((5, 5, 64, 64), 2.0, np.float32))
    inner = (slice(10, -10), slice(10, -10))  # away from edges the shift pushes out of view
    for r, c in [(1, 1), (3, 4), (4, 7), (7, 7)]:
        plain = psnr(kept.view(r / 2, c / 2)[inner], views[r, c][inner])
        with_depth = psnr(kept.view(r / 2, c / 2, depth_correct=True)[inner], views[r, c][inner])
        assert with_depth > plain + 3, (r, c, plain, with_depth)
        assert with_depth > 45


def test_a_focus_by_disparity_brings_that_plane_into_focus():
    views = textured_plane(0.75)
    lf = lumarel.LightField.from_array(views)
    centre = views[4, 4]
    inner = (slice(12, -12), slice(12, -12))
    stack = lf.focal_stack([0.75, 0.0, -0.75], aperture=3)
    assert stack.shape == (3, 64, 64, 3)
    sharp, off, wrong = (psnr(f[inner], centre[inner]) for f in stack)
    assert sharp > 40 and sharp > off + 6 and sharp > wrong + 6, (sharp, off, wrong)
    assert np.array_equal(stack[0], lf.view(4, 4, focus_disparity=0.75, aperture=3))
    # The pinhole at the starting camera looks at the grid head on: the same plane sharp.
    near = lf.render(shape=64, focus_disparity=0.75, aperture=3)
    far = lf.render(shape=64, focus_disparity=-0.75, aperture=3)
    gradient = [np.abs(np.diff(f.astype(float), axis=1))[inner].mean() for f in (near, far)]
    assert gradient[0] > 1.5 * gradient[1]


def test_all_in_focus_is_the_depth_corrected_view():
    views = textured_plane(0.5)
    lf = lumarel.LightField.from_array(views, depth=np.full((9, 9, 64, 64), 0.5, np.float32))
    assert np.array_equal(lf.all_in_focus(), lf.view(4, 4, depth_correct=True))
    assert np.array_equal(lf.all_in_focus(row=1, column=2), lf.view(1, 2, depth_correct=True))


def test_orbits_follow_their_paths_on_the_camera_plane(grid):
    _, full, _ = grid
    raster = full.orbit(path="raster")
    assert raster.shape == (81, 64, 64, 3)
    order = [(r, c if r % 2 == 0 else 8 - c) for r in range(9) for c in range(9)]
    for i in (0, 8, 9, 17, 40, 80):
        assert np.array_equal(raster[i], full.views[order[i]]), i
    still = full.orbit(5, radius=0)
    assert all(np.array_equal(f, full.views[4, 4]) for f in still)
    circle = full.orbit(8)
    assert np.array_equal(circle[0], full.view(0, 4))  # from the top of the circle
    assert np.array_equal(circle[2], full.view(4, 8))  # a quarter turn: the right edge
    seen = []
    full.orbit(3, progress=seen.append)
    assert [p.done for p in seen] == [0, 1, 2, 3] and all(p.total == 3 for p in seen)
