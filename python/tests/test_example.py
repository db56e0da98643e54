# The example script runs as docs/python.md shows it, so it cannot rot.
import os
import subprocess
import sys

from conftest import BIN, BUILD, ROOT


def test_example_writes_an_orbit_gif(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"), LUMAREL_BIN_DIR=str(BIN))
    done = subprocess.run([sys.executable, str(ROOT / "python/examples/orbit_gif.py")],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    assert "vector-quantised" in done.stdout and "PSNR" in done.stdout
    gif = tmp_path / "orbit.gif"
    assert gif.read_bytes()[:6] in (b"GIF87a", b"GIF89a")
