#!/usr/bin/env python3
"""Makes the depth pictures of docs/depth.md with the tools of a build (Python standard library only).

  depth-knights.png   the knights' middle view beside the disparity lumarel-depth estimates
                      for it (--view 8,8), when the knights grid is there (--data)
  depth-textured.png  the textured scene's middle view, the estimate (--view 4,4), the exact
                      disparity, and the error: grey up to 0.07 (black 0), red beyond
                      (brightest at 0.5 and more)

Disparity maps in viridis, yellow the nearest, one colour range per picture.

    scripts/depth-pictures.py [--build build] [--data ../shared/data] [--out docs]
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

VIRIDIS = [(68, 1, 84), (72, 36, 117), (59, 82, 139), (44, 114, 142), (33, 145, 140),
           (40, 174, 128), (94, 201, 98), (173, 220, 48), (253, 231, 37)]


def viridis(x):
    x = min(max(x, 0.0), 1.0) * 8
    i = min(int(x), 7)
    f = x - i
    return bytes(round(VIRIDIS[i][c] + f * (VIRIDIS[i + 1][c] - VIRIDIS[i][c])) for c in range(3))


def run(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(args), result.stderr))
    return result.stdout


def write_png(path, width, height, rows):
    """rows: `height` byte strings of width * 3 bytes (RGB), top row first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def read_pfm(path):
    """A greyscale PFM as (width, height, rows of floats top row first)."""
    with open(path, "rb") as f:
        if f.readline().strip() != b"Pf":
            sys.exit("%s: not a greyscale PFM" % path)
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        values = struct.unpack(("<" if scale < 0 else ">") + "f" * (width * height),
                               f.read(4 * width * height))
    return width, height, [values[(height - 1 - r) * width:(height - r) * width]
                           for r in range(height)]


def view_rows(tool, path, u, v):
    """View (u, v) of slab 0 of a raw RGB LIF file as image rows (column s, row t)."""
    info = json.loads(run([tool("lumarel-info"), "--json", path]))
    slab = info["slabs"][0]
    if slab["storage"] != "rgb":
        sys.exit("%s: slab 0 is not raw RGB" % path)
    nu, nv, ns, nt = slab["samples"]
    with open(path, "rb") as f:
        f.seek(info["header_length"] + slab["channel"]["offset"] + (u * nv + v) * ns * nt * 3)
        data = f.read(ns * nt * 3)
    return [b"".join(data[(s * nt + t) * 3:(s * nt + t) * 3 + 3] for s in range(ns))
            for t in range(nt)]


def map_rows(rows, lo, hi):
    """Disparity rows (the benchmarks' sign, larger nearer) in viridis over lo..hi."""
    return [b"".join(viridis((d - lo) / (hi - lo)) for d in row) for row in rows]


def error_rows(estimate, truth):
    out = []
    for er, tr in zip(estimate, truth):
        row = bytearray()
        for e, t in zip(er, tr):
            err = abs(e - t)
            if err <= 0.07:
                g = round(160 * err / 0.07)
                row += bytes((g, g, g))
            else:
                row += bytes((round(120 + 135 * min(1.0, (err - 0.07) / 0.43)), 0, 0))
        out.append(row)
    return out


def side_by_side(panels):
    return [b"".join(parts) for parts in zip(*panels)]


def estimate_view(tool, work, name, path, u, v, threads):
    """lumarel-depth --view: the estimated and exported view, its rows."""
    est = os.path.join(work, name + "-est.lif")
    run([tool("lumarel-depth"), path, est, "--estimate", "--view", "%d,%d" % (u, v), "-q"] + threads)
    maps = os.path.join(work, name + "-maps")
    run([tool("lumarel-depth"), est, "--export", maps, "--view", "%d,%d" % (u, v), "-q"])
    return read_pfm(os.path.join(maps, "disp_%d_%d.pfm" % (u, v)))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder")
    p.add_argument("--data", default=os.environ.get("LUMAREL_DATA",
                                                    os.path.join(ROOT, "..", "shared", "data")),
                   help="folder holding knights/ (absent: no knights picture)")
    p.add_argument("--out", default=os.path.join(ROOT, "docs"), help="folder for the pictures")
    p.add_argument("--threads", type=int, default=0, help="threads of the tools (0: all)")
    a = p.parse_args()
    tool = lambda t: os.path.join(a.build, "bin", t)
    threads = ["--threads", str(a.threads)] if a.threads else []
    with tempfile.TemporaryDirectory(prefix="depth-pictures-") as work:
        scene = os.path.join(work, "textured.lif")
        run([tool("lumarel-make"), "-q"] + threads + ["scene", "textured", scene, "--depth"])
        width, height, estimate = estimate_view(tool, work, "textured", scene, 4, 4, threads)
        truth_maps = os.path.join(work, "truth")
        run([tool("lumarel-depth"), scene, "--export", truth_maps, "--view", "4,4", "-q"])
        _, _, truth = read_pfm(os.path.join(truth_maps, "disp_4_4.pfm"))
        panels = [view_rows(tool, scene, 4, 4), map_rows(estimate, -2.0, 3.4),
                  map_rows(truth, -2.0, 3.4), error_rows(estimate, truth)]
        write_png(os.path.join(a.out, "depth-textured.png"), 4 * width, height, side_by_side(panels))
        print("depth-textured.png")

        images = sorted(os.listdir(os.path.join(a.data, "knights"))) if os.path.isdir(
            os.path.join(a.data, "knights")) else []
        images = [os.path.join(a.data, "knights", f) for f in images if f.endswith(".jpg")]
        if len(images) != 17 * 17:
            print("no knights grid in %s: depth-knights.png not made" % a.data, file=sys.stderr)
            return
        knights = os.path.join(work, "knights.lif")
        run([tool("lumarel-make"), "-q", "grid", knights, "--grid", "17x17", "--flip-rows",
             "--flip-cols"] + images)
        width, height, estimate = estimate_view(tool, work, "knights", knights, 8, 8, threads)
        panels = [view_rows(tool, knights, 8, 8), map_rows(estimate, -1.5, 1.5)]
        write_png(os.path.join(a.out, "depth-knights.png"), 2 * width, height, side_by_side(panels))
        print("depth-knights.png")


if __name__ == "__main__":
    main()
