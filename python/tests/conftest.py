# Fixtures of the Python module's tests: the module from the build tree, the tools beside
# it, and small light fields made by our own tools.
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("LUMAREL_BUILD", ROOT / "build")).resolve()
BIN = Path(os.environ.get("LUMAREL_BIN_DIR", BUILD / "bin")).resolve()
DATA = ROOT / "tests" / "data"

sys.path.insert(0, str(BUILD / "python"))
import lumarel  # noqa: E402


def run_tool(name, *args):
    """Runs a lumarel tool; returns its completed process (fails the test on an error)."""
    done = subprocess.run([str(BIN / name), *map(str, args)], capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    return done


@pytest.fixture(scope="session")
def fields(tmp_path_factory):
    """Light fields made by lumarel-make: a raw one-slab scene and an eight-slab VQ one."""
    d = tmp_path_factory.mktemp("fields")
    run_tool("lumarel-make", "-q", "scene", "test", d / "test.lif", "--samples", "8x8x32x32")
    run_tool("lumarel-make", "-q", "scene", "lion", d / "lion.lif", "--samples", "4x4x32x32",
             "--vq", "--tile", "2x2x2x2", "--codewords", "256")
    return {"raw": d / "test.lif", "vq": d / "lion.lif", "small_rgb": DATA / "small_rgb.lif",
            "small_vq": DATA / "small_vq.lif"}


@pytest.fixture(scope="session")
def fields_paths(fields):
    return fields


def pattern(nu, nv, ns, nt, channels, slab=0):
    """Samples that encode their own position: distinct for small fields."""
    u, v, s, t, c = np.indices((nu, nv, ns, nt, channels))
    return ((u * 41 + v * 29 + s * 7 + t * 3 + c * 101 + slab * 53) % 256).astype(np.uint8)


def views_folder(tmp_path_factory, baseline):
    d = tmp_path_factory.mktemp("grid9") / "textured"
    run_tool("lumarel-make", "views", "textured", d, "--grid", "9x9", "--size", "64x64",
             "--baseline", baseline)
    return d


@pytest.fixture(scope="session")
def grid9(tmp_path_factory):
    """A synthetic 9 x 9 camera grid with known photographs and exact depth (lumarel-make
    views of the benchmark-like textured scene), laid out as the 4D light-field
    benchmark's scene folders: 64 x 64 views, disparities of -0.25 to 0.4 pixels per
    camera step (a benchmark's at 512 x 512, seen at 64 x 64)."""
    return views_folder(tmp_path_factory, "0.1")


@pytest.fixture(scope="session")
def grid9_wide(tmp_path_factory):
    """The same with a six times wider camera grid: disparities of -1.5 to 2.4."""
    return views_folder(tmp_path_factory, "0.6")


def psnr(a, b):
    """PSNR in dB of two uint8 images (inf when they are equal)."""
    e = np.mean((np.asarray(a, float) - np.asarray(b, float)) ** 2)
    return float("inf") if e == 0 else 10 * np.log10(255.0 ** 2 / e)


def read_png(path):
    """A PNG decoded by ImageMagick (not by lumarel): (height, width, 3) uint8."""
    import subprocess
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                          check=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3)
