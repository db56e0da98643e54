# Folders of camera-grid views read by their names (lumarel.read_grid, lumarel-make grid
# FOLDER): numbered views in row-major order, names carrying the camera's row and column
# (and its position, which says which way the grid runs), and the 4D light-field
# benchmark's folders with their parameters.cfg; tested on small folders made here.
import os
import subprocess

import numpy as np
import pytest

from conftest import lumarel, pattern, run_tool


def write_png(path, image):
    h, w, _ = image.shape
    raw = path.with_suffix(".rgb")
    image.tofile(raw)
    subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", f"rgb:{raw}", str(path)],
                   check=True)
    raw.unlink()


def folder_of(tmp_path, views, name):
    """Writes views[r, c] as tmp_path / name(r, c, k); returns the files row-major."""
    rows, cols = views.shape[:2]
    tmp_path.mkdir(parents=True, exist_ok=True)
    files = []
    for r in range(rows):
        for c in range(cols):
            path = tmp_path / name(r, c, r * cols + c)
            write_png(path, views[r, c])
            files.append(str(path))
    (tmp_path / "notes.txt").write_text("not a view")
    return files


VIEWS = pattern(3, 4, 6, 5, 3)  # 3 rows of 4 cameras, 6 x 5 pixels


def same(a, b):
    return a.compare(b)["max_error"] == 0 and np.allclose(a.slabs[0].uv_quad, b.slabs[0].uv_quad)


def test_numbered_views_in_row_major_order(tmp_path):
    square = pattern(3, 3, 6, 5, 3)
    files = folder_of(tmp_path / "square", square, lambda r, c, k: f"view_{k:04d}.png")
    assert same(lumarel.read_grid(tmp_path / "square"), lumarel.grid_import(square))
    folder_of(tmp_path / "wide", VIEWS, lambda r, c, k: f"{k + 1}.png")  # numbers from 1
    with pytest.raises(ValueError, match="no square grid"):
        lumarel.read_grid(tmp_path / "wide")
    lf = lumarel.read_grid(tmp_path / "wide", grid_shape=(3, 4))
    assert np.array_equal(lf.views, VIEWS)
    assert files == sorted(files)


def test_names_with_rows_and_columns(tmp_path):
    folder_of(tmp_path / "plain", VIEWS, lambda r, c, k: f"view_{r:02d}_{c:02d}.png")
    assert np.array_equal(lumarel.read_grid(tmp_path / "plain").views, VIEWS)


def test_positions_in_the_names_say_which_way_the_grid_runs(tmp_path):
    # As the camera-array archive names its files, out_RR_CC_Y_X: here y falls down the
    # rows and x along the columns (the knights grid's way), against image order.
    def name(r, c, k):
        return f"out_{r:02d}_{c:02d}_{-380.5 - 9 * r:.6f}_{1100.25 - 8.5 * c:.6f}.png"

    files = folder_of(tmp_path, VIEWS, name)
    lf = lumarel.read_grid(tmp_path)
    assert same(lf, lumarel.grid_import(files, grid_shape=(3, 4), flip_rows=True, flip_cols=True))
    assert np.array_equal(lf.views, VIEWS[::-1, ::-1])
    # What the caller says wins.
    unflipped = lumarel.read_grid(tmp_path, flip_rows=False, flip_cols=False)
    assert np.array_equal(unflipped.views, VIEWS)


def test_a_folder_missing_a_camera_is_refused(tmp_path):
    files = folder_of(tmp_path, VIEWS, lambda r, c, k: f"view_{r:02d}_{c:02d}.png")
    os.unlink(files[5])
    with pytest.raises(ValueError, match="folder"):
        lumarel.read_grid(tmp_path)
    with pytest.raises(ValueError, match="no PNG or JPEG views"):
        (tmp_path / "empty").mkdir()
        lumarel.read_grid(tmp_path / "empty")


def test_the_benchmarks_folder_and_its_geometry(grid9):
    lf = lumarel.read_grid(grid9)
    assert lf.shape == (9, 9, 64, 64)
    # The grid's disparity at infinity as the benchmark's parameters give it (baseline x
    # focal length / focus distance / sensor x the longer side); the importer's planes
    # make it a camera step of the UV plane's width / 8 over an ST sample of 1.1 / 63.
    import configparser
    cfg = configparser.ConfigParser()
    cfg.read(grid9 / "parameters.cfg")
    infinity = (cfg.getfloat("extrinsics", "baseline_mm") * cfg.getfloat("intrinsics",
                "focal_length_mm") / cfg.getfloat("extrinsics", "focus_distance_m") / 1000 /
                cfg.getfloat("intrinsics", "sensor_size_mm") * 64)
    uv = lf.slabs[0].uv_quad
    step = (uv[1, 0] - uv[0, 0]) / 8
    assert step / (1.1 / 63) == pytest.approx(infinity, rel=1e-4)


@pytest.mark.parametrize("layout", ["numbered", "rows and columns", "benchmark"])
def test_lumarel_make_grid_reads_a_folder_as_read_grid_does(tmp_path, grid9, layout):
    if layout == "benchmark":
        folder = grid9
    else:
        folder = tmp_path / "views"
        square = pattern(3, 3, 6, 5, 3)
        name = (lambda r, c, k: f"{k:03d}.png") if layout == "numbered" else \
            (lambda r, c, k: f"out_{r:02d}_{c:02d}_{-9.0 * r}_{-8.0 * c}.png")
        folder_of(folder, square, name)
    done = run_tool("lumarel-make", "grid", tmp_path / "tool.lif", folder)
    assert layout in done.stdout.decode()
    lumarel.read_grid(folder).save(tmp_path / "python.lif")
    assert (tmp_path / "tool.lif").read_bytes() == (tmp_path / "python.lif").read_bytes()


def test_the_knights_folder(tmp_path):
    folder = os.environ.get("LUMAREL_DATA", str(os.path.join(os.path.dirname(__file__),
                                                             "../../../shared/data")))
    knights = os.path.join(folder, "knights")
    if not os.path.isdir(knights):
        pytest.skip(f"no knights folder in {folder} (set LUMAREL_DATA)")
    lf = lumarel.read_grid(knights, view_shape=(32, 32))
    files = sorted(os.path.join(knights, f) for f in os.listdir(knights) if f.endswith(".jpg"))
    expected = lumarel.grid_import(files, grid_shape=(17, 17), view_shape=(32, 32),
                                   flip_rows=True, flip_cols=True)
    assert lf.compare(expected)["max_error"] == 0
