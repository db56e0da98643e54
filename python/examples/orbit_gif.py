"""Load a light field, look at it, render an orbit over its cameras and save it as a GIF.

    PYTHONPATH=build/python python3 python/examples/orbit_gif.py [FIELD.lif] [OUT.gif]

Without FIELD it makes a small one first (the ray-cast lion of lumarel-make, when the
tools are built beside the module, else a synthetic field from a NumPy array). Any field
works: raw or vector-quantised, one slab or many. The GIF is written with Pillow when it
is installed, else with ImageMagick's convert; without either the frames are kept as .npy.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import lumarel


def small_field(folder):
    """A light field to look at: lumarel-make's lion (eight slabs around it), or a plane."""
    tool = Path(os.environ.get("LUMAREL_BIN_DIR", "build/bin")) / "lumarel-make"
    path = Path(folder) / "scene.lif"
    if tool.exists():
        subprocess.run([str(tool), "-q", "scene", "lion", str(path), "--samples",
                        "4x4x48x48"], check=True)
        return lumarel.load(path)
    # A checkerboard seen the same from every camera: 8 x 8 views of 64 x 64 pixels.
    y, x = np.indices((64, 64))
    board = ((y // 8 + x // 8) % 2 * 200 + 30).astype(np.uint8)
    views = np.broadcast_to(board[None, None, :, :, None], (8, 8, 64, 64, 3)).copy()
    return lumarel.LightField.from_array(views)


def save_gif(frames, path):
    """Writes (n, H, W, 3) frames as an animated GIF; returns the tool used, or None."""
    try:
        from PIL import Image
        images = [Image.fromarray(f) for f in frames]
        images[0].save(path, save_all=True, append_images=images[1:], duration=80, loop=0)
        return "Pillow"
    except ImportError:
        pass
    convert = shutil.which("convert")
    if not convert:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for i, f in enumerate(frames):
            name = Path(tmp) / f"frame-{i:03d}.ppm"
            h, w, _ = f.shape
            name.write_bytes(b"P6 %d %d 255\n" % (w, h) + f.tobytes())
            names.append(str(name))
        subprocess.run([convert, "-delay", "8", "-loop", "0", *names, str(path)], check=True)
    return "ImageMagick"


def main(argv):
    out = Path(argv[2] if len(argv) > 2 else "orbit.gif")
    with tempfile.TemporaryDirectory() as tmp:
        lf = lumarel.load(argv[1]) if len(argv) > 1 else small_field(tmp)

        # What the field holds: views in image order (rows, columns, height, width, 3).
        print(lf)
        for slab in lf.slabs:
            kind = "codebook" if slab.quantised else "samples"
            print(" ", slab, kind, slab.views.mean(axis=(0, 1, 2, 3)).round(1), "mean RGB")

        # The photograph of the first slab's middle camera, and a view from a pinhole.
        rows, cols = lf.slabs[0].grid_shape
        photo = lf.view((rows - 1) / 2, (cols - 1) / 2)
        print("middle camera:", photo.shape, "covered pixels:", int(photo.any(axis=2).sum()))
        view = lf.render(eye=(0.3, 0.2, 2.1), shape=(192, 192))
        print("one view:", view.shape, "covered pixels:", int(view.any(axis=2).sum()))

        # 24 views on a circle over the first slab's cameras.
        frames = lf.orbit(24, path="circle")

        # A compressed copy and what it costs (a quantised field is written as it is).
        report = lf.save(Path(tmp) / "small.lif", vq=dict(codewords=1024))
        print("vector-quantised: %(codewords)d codewords, %(bytes)d bytes, "
              "PSNR %(psnr).2f dB" % report)

    tool = save_gif(frames, out)
    if tool:
        print(f"wrote {out} ({len(frames)} frames, {tool})")
    else:
        np.save(out.with_suffix(".npy"), frames)
        print(f"neither Pillow nor ImageMagick found: frames in {out.with_suffix('.npy')}")


if __name__ == "__main__":
    main(sys.argv)
