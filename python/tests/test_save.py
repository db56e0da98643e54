# Making and saving light fields: array -> LIF -> array is exact for every storage kind,
# a quantised save reports its PSNR, a failed save leaves the old file, and the grid
# importer gives the file lumarel-make grid writes.
import numpy as np
import pytest

from conftest import lumarel, pattern, run_tool


QUAD = np.array([[-1, -1, 0.5, 1, 0, 0], [1, -1, 0.5, 1, 1, 0],
                 [1, 1, 0.5, 1, 1, 1], [-1, 1, 0.5, 1, 0, 1]], float)


@pytest.mark.parametrize("shapes", [
    [(2, 3, 4, 5, 3)],
    [(1, 1, 1, 1, 4)],
    [(4, 2, 8, 6, 3), (2, 2, 3, 3, 3), (1, 3, 2, 7, 4)],
])
def test_arrays_round_trip_through_a_lif_file_exactly(tmp_path, shapes):
    samples = [pattern(*shape, slab=i) for i, shape in enumerate(shapes)]
    quads = [QUAD + i for i in range(len(shapes))]
    lf = lumarel.LightField.from_array(samples if len(shapes) > 1 else samples[0],
                                       layout="uvst",
                                       uv_quad=quads if len(shapes) > 1 else quads[0])
    lf.save(tmp_path / "f.lif")
    back = lumarel.load(tmp_path / "f.lif")
    assert [s.number for s in back.slabs] == list(range(len(shapes)))
    for s, x, q in zip(back.slabs, samples, quads):
        assert np.array_equal(s.samples, x)
        assert np.allclose(s.uv_quad, q, atol=1e-6)
    # Saving what was loaded writes the same bytes.
    back.save(tmp_path / "again.lif")
    assert (tmp_path / "again.lif").read_bytes() == (tmp_path / "f.lif").read_bytes()


def test_default_planes_face_the_starting_camera():
    lf = lumarel.LightField.from_array(pattern(3, 2, 8, 4, 3), layout="uvst")
    st, uv = lf.slabs[0].st_quad, lf.slabs[0].uv_quad
    assert np.allclose(st[:, 2], 0) and np.allclose(uv[:, 2], 1.2)
    assert np.isclose(st[1, 0] - st[0, 0], 1.1)  # the longer side, 1.1 across
    assert lf.render(shape=32).any()


def test_quantised_save_reports_its_psnr(fields, tmp_path):
    lf = lumarel.load(fields["raw"])
    report = lf.save(tmp_path / "vq.lif", vq=dict(tile=(2, 2, 2, 2), codewords=128))
    assert set(report) == {"psnr", "max_error", "codewords", "bytes"}
    back = lumarel.load(tmp_path / "vq.lif")
    assert all(s.quantised and s.tile == (2, 2, 2, 2) for s in back.slabs)
    assert report["codewords"] == back.slabs[0].codebook.shape[0] <= 128
    assert report["psnr"] == pytest.approx(lf.compare(back)["psnr"])
    assert 20 < report["psnr"] < float("inf")
    assert report["bytes"] == (tmp_path / "vq.lif").stat().st_size
    # The field in memory is still raw and saves exactly as before.
    assert not lf.slabs[0].quantised
    lf.save(tmp_path / "raw.lif")
    assert (tmp_path / "raw.lif").read_bytes() == fields["raw"].read_bytes()
    # More codewords fit better.
    finer = lf.save(tmp_path / "vq2.lif", vq=dict(tile=2, codewords=2048, train_frac=1.0))
    assert finer["psnr"] > report["psnr"]


def test_save_after_render_writes_the_same_file(fields, tmp_path):
    for kind in ("raw", "vq"):
        lf = lumarel.load(fields[kind])
        lf.render(shape=32)
        lf.save(tmp_path / f"{kind}.lif")
        assert (tmp_path / f"{kind}.lif").read_bytes() == fields[kind].read_bytes(), kind


def test_failed_save_raises_and_leaves_the_old_file(tmp_path):
    lf = lumarel.LightField.from_array(pattern(2, 2, 2, 2, 3))
    with pytest.raises(FileNotFoundError, match="dir.lif") as e:
        lf.save(tmp_path / "no" / "such" / "dir.lif")
    assert e.value.filename == str(tmp_path / "no" / "such" / "dir.lif")
    target = tmp_path / "taken.lif"
    (target / "inside").mkdir(parents=True)  # a folder where the file would go
    with pytest.raises(IsADirectoryError):
        lf.save(target)
    assert (target / "inside").is_dir()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["taken.lif"]  # no temporary left


def test_the_name_says_the_container(tmp_path):
    lf = lumarel.LightField.from_array(pattern(2, 2, 4, 4, 3))
    lf.save(tmp_path / "plain.lif")
    plain = (tmp_path / "plain.lif").read_bytes()
    for name, magic in (("a.lif.gz", b"\x1f\x8b"), ("a.lif.zst", b"\x28\xb5\x2f\xfd")):
        lf.save(tmp_path / name)
        assert (tmp_path / name).read_bytes().startswith(magic), name
        again = lumarel.load(tmp_path / name)
        assert again.compare(lf)["max_error"] == 0, name
        assert again.compare(lumarel.load(plain))["max_error"] == 0, name
    for name in ("a.zst", "a.gz", "a.png", "a"):
        with pytest.raises(lumarel.LIFError, match="ending in .lif, .lif.gz or .lif.zst"):
            lf.save(tmp_path / name)
        assert not (tmp_path / name).exists()


def test_a_quality_chooses_the_codebook(tmp_path):
    rng = np.random.default_rng(3)
    s, t = np.meshgrid(np.arange(32), np.arange(32), indexing="ij")
    smooth = 128 + 90 * np.sin(0.3 * s + 0.2 * t)
    samples = np.stack([smooth + c * 20 for c in range(3)], axis=-1)
    samples = np.broadcast_to(samples, (4, 4, 32, 32, 3)) + rng.integers(-8, 8, (4, 4, 32, 32, 3))
    lf = lumarel.LightField.from_array(np.clip(samples, 0, 255).astype(np.uint8))
    low = lf.save(tmp_path / "low.lif.zst", vq={"quality": 30})
    high = lf.save(tmp_path / "high.lif.zst", vq={"quality": 36})
    assert low["psnr"] >= 30 and high["psnr"] >= 36
    assert high["bytes"] > low["bytes"]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["high.lif.zst", "low.lif.zst"]
    with pytest.raises(ValueError, match="leave out tile and codewords"):
        lf.save(tmp_path / "x.lif", vq={"quality": 30, "codewords": 64})


def write_views(tmp_path, views):
    """PNG files of (rows, cols, H, W, 3) views through ImageMagick's raw RGB input."""
    import subprocess
    rows, cols, h, w, _ = views.shape
    names = []
    for r in range(rows):
        for c in range(cols):
            raw = tmp_path / f"view_{r:02d}_{c:02d}.rgb"
            views[r, c].tofile(raw)
            png = raw.with_suffix(".png")
            subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", f"rgb:{raw}",
                            str(png)], check=True)
            names.append(str(png))
    return names


def test_grid_import_writes_what_lumarel_make_grid_writes(tmp_path):
    views = pattern(3, 4, 10, 12, 3)  # 3 rows, 4 columns of 12 x 10 views
    files = write_views(tmp_path, views)
    options = dict(shift=0.5, flip_rows=True, baseline=0.8)
    from_files = lumarel.grid_import(files, grid_shape=(3, 4), **options)
    from_array = lumarel.grid_import(views, **options)
    assert from_files.slabs[0].shape == (4, 3, 12, 10)
    assert from_files.compare(from_array)["max_error"] == 0
    from_array.save(tmp_path / "py.lif")
    run_tool("lumarel-make", "-q", "grid", tmp_path / "tool.lif", "--grid", "4x3", "--shift",
             "0.5", "--flip-rows", "--baseline", "0.8", *files)
    assert (tmp_path / "py.lif").read_bytes() == (tmp_path / "tool.lif").read_bytes()
    # Without a shift, sample (u, v, s, t) is pixel (s, t) of view (col u, row v).
    plain = lumarel.grid_import(views)
    assert np.array_equal(plain.slabs[0].samples, views.transpose(1, 0, 3, 2, 4))
    assert np.array_equal(plain.views, views)
    small = lumarel.grid_import(views, view_shape=(5, 6))
    assert small.slabs[0].shape == (4, 3, 6, 5)
