# The example script runs as docs/python.md shows it, so it cannot rot: on the small field
# it makes, on a raw and a vector-quantised file, and on the viewer's samples when they
# have been made (make samples).
import os
import subprocess
import sys

import pytest

from conftest import BIN, BUILD, ROOT


def run_example(cwd, *args):
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"), LUMAREL_BIN_DIR=str(BIN))
    done = subprocess.run([sys.executable, str(ROOT / "python/examples/orbit_gif.py"), *args],
                          cwd=cwd, env=env, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert "vector-quantised" in done.stdout and "PSNR" in done.stdout
    gif = cwd / "orbit.gif"
    assert gif.read_bytes()[:6] in (b"GIF87a", b"GIF89a")
    return done.stdout


def test_example_writes_an_orbit_gif(tmp_path):
    run_example(tmp_path)


@pytest.mark.parametrize("kind", ["raw", "vq", "small_vq"])
def test_example_runs_on_raw_and_quantised_fields(fields, tmp_path, kind):
    run_example(tmp_path, str(fields[kind]), "orbit.gif")


@pytest.mark.parametrize("sample", ["app.lif", "app2.lif", "app3.lif"])
def test_example_runs_on_every_sample(tmp_path, sample):
    path = BUILD / "samples" / sample
    if not path.exists():
        pytest.skip(f"{path} not made (make samples)")
    run_example(tmp_path, str(path), "orbit.gif")
