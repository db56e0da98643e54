#!/usr/bin/env python3
"""Measures depth from the light field with lumarel's own tools (Python standard library only).

  * The benchmark-like scene (lumarel-make scene textured --depth: 9 x 9 views of 512 x 512
    samples with their exact depth): its middle view estimated alone (lumarel-depth --view
    4,4, the benchmarks' protocol) and scored as light-field depth benchmarks score, over
    the view less a border of 15 samples: MSE x 100 and the percentages of samples off by
    more than 0.07, 0.03 and 0.01 (ST samples per UV step), over all of it, near depth edges
    (within 5 samples of a jump of 0.25) and elsewhere; the time of that estimate and of
    the estimate of every view (--threads, default 4); and the same view from every other
    camera (5 x 5 on the same UV plane).
  * The built-in ray-cast scenes named (--scenes): the middle view of slab 0 against its
    exact depth, over the samples that meet an object.
  * Leave-out view synthesis: a field of every other camera (every other UV sample,
    2n - 1 -> n on the same UV plane), drawn from the cameras left out at their own
    positions, against the full field's view from there (a view drawn from a UV sample is
    that camera's image); PSNR over the interior of the ST plane (the frame shows its
    middle half) for plain quadrilinear, depth-corrected with the exact depth and
    depth-corrected with the estimated depth. With the knights grid present (--data,
    default ../shared/data beside the checkout), the same on it: the 9 x 9 grid of its even
    rows and columns, against the 17 x 17 grid's own photographs of the cameras left out.

    scripts/depth-eval.py [--build build] [--scenes test,lion,dragon,body] [--cameras 12]

Prints Markdown tables (those of docs/depth.md); the files go to --work (default a temporary folder).
"""

import argparse
import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Full-field sample counts per scene: odd UV counts so that every other sample is a grid
# on the same plane (the default counts rounded up to odd).
SCENES = {
    "test": (9, 9, 128, 128),
    "lion": (17, 17, 160, 160),
    "dragon": (17, 21, 256, 272),
    "body": (17, 21, 144, 272),
}


def run(args, capture=False):
    result = subprocess.run(args, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(args), result.stderr))
    return result.stdout


def slab0(tool, path):
    info = json.loads(run([tool("lumarel-info"), "--json", path], capture=True))
    return info["slabs"][0]


def plane_point(corners, a, b):
    """The point at plane coordinates (a, b) of a parallelogram's corners TL, TR, BR, BL."""
    tl, tr, bl = corners[0], corners[1], corners[3]
    return [tl[k] + a * (tr[k] - tl[k]) + b * (bl[k] - tl[k]) for k in range(3)]


def view_of(slab, u, v):
    """Eye, centre and field of view of the frame drawn from UV sample (u, v): looking at
    the middle of the ST plane, showing its middle half."""
    nu, nv = slab["samples"][0], slab["samples"][1]
    eye = plane_point(slab["uv"], u / (nu - 1), v / (nv - 1))
    centre = plane_point(slab["st"], 0.5, 0.5)
    st = slab["st"]
    half = 0.25 * min(math.dist(st[0][:3], st[1][:3]), math.dist(st[0][:3], st[3][:3]))
    fov = 2 * math.degrees(math.atan(half / math.dist(eye, centre)))
    return eye, centre, fov


def render(tool, path, eye, centre, fov, size, raw, correct):
    vec = lambda p: ",".join("%.9g" % x for x in p)
    args = [tool("lumarel-render"), path, "--eye", vec(eye), "--center", vec(centre),
            "--fov", "%.9g" % fov, "--size", "%dx%d" % (size, size), "-o", raw + ".png",
            "--raw", raw]
    if correct:
        args.append("--depth-correct")
    run(args)
    with open(raw, "rb") as f:
        return f.read()


def squared_error(a, b):
    """Sum of squared differences of the colour bytes of two 4-byte-per-pixel frames, and
    their count (the first byte of each pixel is not a colour)."""
    se = 0
    for k in range(1, 4):
        se += sum((x - y) * (x - y) for x, y in zip(a[k::4], b[k::4]))
    return se, 3 * (len(a) // 4)


def psnr(se, n):
    return 10 * math.log10(255.0 * 255.0 * n / max(se, 1e-9))


def left_out(full_uv, count):
    """`count` cameras of the full grid that the every-other grid leaves out, spread evenly
    in row order (all of them when count is 0)."""
    nu, nv = full_uv
    cams = [(u, v) for v in range(nv) for u in range(nu) if u % 2 or v % 2]
    if count <= 0 or count >= len(cams):
        return cams
    return [cams[round(i * (len(cams) - 1) / (count - 1))] for i in range(count)]


def leave_out(tool, work, name, full, half, half_est, exact, full_uv, cameras):
    """PSNR (dB) of the left-out views: plain, exact depth (when `exact`), estimated depth."""
    slab_full = slab0(tool, full)
    size = max(96, slab_full["samples"][2] // 2)
    totals = {"plain": [0, 0], "exact": [0, 0], "estimated": [0, 0]}
    for u, v in left_out(full_uv, cameras):
        eye, centre, fov = view_of(slab_full, u, v)
        raw = lambda kind: os.path.join(work, "%s-%s-%d-%d.raw" % (name, kind, u, v))
        truth = render(tool, full, eye, centre, fov, size, raw("truth"), False)
        frames = {"plain": render(tool, half, eye, centre, fov, size, raw("plain"), False),
                  "estimated": render(tool, half_est, eye, centre, fov, size, raw("est"), True)}
        if exact:
            frames["exact"] = render(tool, half, eye, centre, fov, size, raw("exact"), True)
        for kind, frame in frames.items():
            se, n = squared_error(frame, truth)
            totals[kind][0] += se
            totals[kind][1] += n
    return {k: psnr(se, n) if n else None for k, (se, n) in totals.items()}


SCORE = re.compile(r"slab 0, view (\d+) (\d+)(, near depth edges|, elsewhere)?: (\d+) samples, "
                   r"MSE x 100 ([\d.]+), bad pixels > 0.07 ([\d.]+)%, > 0.03 ([\d.]+)%, > 0.01 "
                   r"([\d.]+)%")


def scores(out):
    """The score lines of lumarel-depth --compare: {"": [...], "near": [...], "elsewhere": [...]}
    each [samples, MSE x 100, bad 0.07, bad 0.03, bad 0.01]."""
    found = {}
    for m in SCORE.finditer(out):
        part = {None: "all", ", near depth edges": "near", ", elsewhere": "elsewhere"}[m.group(3)]
        found[part] = [int(m.group(4))] + [float(x) for x in m.groups()[4:]]
    if "all" not in found:
        sys.exit("no score in: %s" % out)
    return found


def timed(args):
    start = time.monotonic()
    run(args)
    return time.monotonic() - start


def benchmark_scene(tool, work, threads):
    """The textured scene's rows: scores of the middle view, times, and fewer cameras."""
    rows, times = [], {}
    for grid in (9, 5):
        path = os.path.join(work, "textured-%d.lif" % grid)
        run([tool("lumarel-make"), "-q"] + threads +
            ["scene", "textured", path, "--samples", "%dx%dx512x512" % (grid, grid), "--depth"])
        est = os.path.join(work, "textured-%d-est.lif" % grid)
        mid = "%d,%d" % (grid // 2, grid // 2)
        seconds = timed([tool("lumarel-depth"), path, est, "--estimate", "--view", mid, "-q"] +
                        threads)
        found = scores(run([tool("lumarel-depth"), est, "--view", mid, "--compare", path,
                            "--border", "15"], capture=True))
        rows.append((grid, found))
        if grid == 9:
            times["one view"] = seconds
            every = os.path.join(work, "textured-every.lif")
            times["every view"] = timed([tool("lumarel-depth"), path, every, "--estimate", "-q"] +
                                        threads)
            times["every view, middle"] = scores(run(
                [tool("lumarel-depth"), every, "--view", "4,4", "--compare", path, "--border",
                 "15"], capture=True))
            times["every view, corner"] = scores(run(
                [tool("lumarel-depth"), every, "--view", "0,0", "--compare", path, "--border",
                 "15"], capture=True))
        print("textured %dx%d done" % (grid, grid), file=sys.stderr)
    return rows, times


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            info = f.read()
    except OSError:
        return "unknown CPU"
    field = lambda k: (re.search(r"^%s\s*:\s*(.*)$" % k, info, re.M) or [None, "?"])[1]
    return "%s (family %s, model %s)" % (field("model name"), field("cpu family"), field("model"))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder")
    p.add_argument("--scenes", default="test,lion,dragon,body", help="built-in scenes")
    p.add_argument("--data", default=os.environ.get("LUMAREL_DATA",
                                                    os.path.join(ROOT, "..", "shared", "data")),
                   help="folder holding knights/ (absent: the knights are skipped)")
    p.add_argument("--cameras", type=int, default=12,
                   help="left-out cameras drawn per field (0: all of them)")
    p.add_argument("--threads", type=int, default=4, help="threads of the tools (0: all)")
    p.add_argument("--no-textured", action="store_true", help="skip the benchmark-like scene")
    p.add_argument("--work", help="folder for the files (default: a temporary one)")
    a = p.parse_args()
    tool = lambda t: os.path.join(a.build, "bin", t)
    for t in ("lumarel-make", "lumarel-depth", "lumarel-render", "lumarel-info"):
        if not os.access(tool(t), os.X_OK):
            sys.exit("%s is not built (make build)" % tool(t))
    temp = None if a.work else tempfile.TemporaryDirectory(prefix="depth-eval-")
    work = a.work or temp.name
    os.makedirs(work, exist_ok=True)
    threads = ["--threads", str(a.threads)] if a.threads else []

    bench_rows, times = ([], {}) if a.no_textured else benchmark_scene(tool, work, threads)
    metrics, views = [], []
    if bench_rows:
        full, half = (os.path.join(work, "textured-%d.lif" % n) for n in (9, 5))
        half_est = os.path.join(work, "textured-5-every.lif")
        run([tool("lumarel-depth"), half, half_est, "--estimate", "-q"] + threads)
        views.append(("textured", "5x5 of 9x9", leave_out(tool, work, "textured", full, half,
                                                           half_est, True, (9, 9), a.cameras)))
    for name in [s for s in a.scenes.split(",") if s]:
        if name not in SCENES:
            sys.exit("unknown scene %s (%s)" % (name, ", ".join(SCENES)))
        nu, nv, ns, nt = SCENES[name]
        full, half = os.path.join(work, name + ".lif"), os.path.join(work, name + "-half.lif")
        half_est = os.path.join(work, name + "-half-est.lif")
        for path, u, v in ((full, nu, nv), (half, (nu + 1) // 2, (nv + 1) // 2)):
            run([tool("lumarel-make"), "-q"] + threads +
                ["scene", name, path, "--samples", "%dx%dx%dx%d" % (u, v, ns, nt), "--depth"])
        out = run([tool("lumarel-depth"), full, "--estimate", "-q", "--compare", full] + threads,
                  capture=True)
        metrics.append((name, "%dx%dx%dx%d" % (nu, nv, ns, nt), scores(out)["all"]))
        run([tool("lumarel-depth"), half, half_est, "--estimate", "-q"] + threads)
        views.append((name, "%dx%d of %dx%d" % ((nu + 1) // 2, (nv + 1) // 2, nu, nv),
                      leave_out(tool, work, name, full, half, half_est, True, (nu, nv),
                                a.cameras)))
        print("%s done" % name, file=sys.stderr)

    images = sorted(glob.glob(os.path.join(a.data, "knights", "*.jpg")))
    if len(images) == 17 * 17:
        full, half = os.path.join(work, "knights.lif"), os.path.join(work, "knights-half.lif")
        half_est = os.path.join(work, "knights-half-est.lif")
        flips = ["--flip-rows", "--flip-cols"]
        run([tool("lumarel-make"), "-q", "grid", full, "--grid", "17x17"] + flips + images)
        # out_RR_CC_...: the even rows and columns
        even = [f for k, f in enumerate(images) if (k // 17) % 2 == 0 and (k % 17) % 2 == 0]
        run([tool("lumarel-make"), "-q", "grid", half, "--grid", "9x9"] + flips + even)
        run([tool("lumarel-depth"), half, half_est, "-q"] + threads)
        views.append(("knights", "9x9 of 17x17",
                      leave_out(tool, work, "knights", full, half, half_est, False, (17, 17),
                                a.cameras)))
    else:
        print("no knights grid in %s: skipped" % a.data, file=sys.stderr)

    fmt_row = lambda g: "%.3f | %.2f%% | %.2f%% | %.2f%%" % tuple(g[1:])
    if bench_rows:
        print("CPU: %s, %d threads" % (cpu_name(), a.threads))
        print()
        print("| cameras | part | samples | MSE x 100 | bad > 0.07 | bad > 0.03 | bad > 0.01 |")
        print("|---|---|---|---|---|---|---|")
        for grid, found in bench_rows:
            for part in ("all", "near", "elsewhere"):
                g = found[part]
                print("| %d x %d | %s | %d | %s |" % (grid, grid, {"all": "the view",
                      "near": "near depth edges", "elsewhere": "elsewhere"}[part], g[0], fmt_row(g)))
        print()
        print("| estimate | seconds | view scored | MSE x 100 | bad > 0.07 | bad > 0.03 | bad > 0.01 |")
        print("|---|---|---|---|---|---|---|")
        print("| one view (--view 4,4) | %.2f | 4 4 | %s |" % (times["one view"],
                                                           fmt_row(bench_rows[0][1]["all"])))
        print("| every view | %.2f | 4 4 | %s |" % (times["every view"],
                                                   fmt_row(times["every view, middle"]["all"])))
        print("| every view | | 0 0 | %s |" % fmt_row(times["every view, corner"]["all"]))
        print()
    print("| scene | field | MSE x 100 | bad > 0.07 | bad > 0.03 | bad > 0.01 |")
    print("|---|---|---|---|---|---|")
    for name, field, g in metrics:
        print("| %s | %s | %s |" % (name, field, fmt_row(g)))
    print()
    print("| field | grid | plain (dB) | exact depth (dB) | estimated depth (dB) | gain (dB) |")
    print("|---|---|---|---|---|---|")
    fmt = lambda x: "-" if x is None else "%.2f" % x
    for name, grid, r in views:
        print("| %s | %s | %s | %s | %s | %+.2f |" % (name, grid, fmt(r["plain"]), fmt(r["exact"]),
                                                     fmt(r["estimated"]),
                                                     r["estimated"] - r["plain"]))


if __name__ == "__main__":
    main()
