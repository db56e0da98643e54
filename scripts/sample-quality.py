#!/usr/bin/env python3
"""Measures the viewer's sample light fields against the ray-cast truth, with lumarel's own
tools (Python standard library only).

For each sample and each view of its sweep, the truth (lumarel-make view: the scene ray
cast as a pinhole camera sees it) against the light field's view of the same camera
(lumarel-render --reference), plain (quadrilinear) and depth-corrected with the depth the
sample carries, as PSNR. The sweep: the eye at the starting distance (2.1) turned around
the centre from -60 to +60 degrees in steps of 15 and raised -30 to +30 in steps of 15
(the lion, seen from every side: all the way round in steps of 30, its face from the
front at +90); the start view is heading 0, elevation 0 (and the lion's face, 90, 0).

    make samples && scripts/sample-quality.py [--build build] [--samples build/samples]
        [--size 768] [--scenes dragon,body,lion] [--markdown]

Prints a table per sample (heading across, elevation down, plain / depth-corrected), the
lowest of each and the start views, and the file sizes (.lif and .lif.zst when present).
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = {"dragon": "app.lif", "body": "app2.lif", "lion": "app3.lif"}
ELEVATIONS = [30, 15, 0, -15, -30]


def headings(scene):
    if scene == "lion":
        return list(range(-180, 180, 30)) + [90]
    return list(range(-60, 61, 15))


def start_views(scene):
    return [(0, 0), (90, 0)] if scene == "lion" else [(0, 0)]


def eye(heading, elevation, distance=2.1):
    h, e = math.radians(heading), math.radians(elevation)
    return "%.9g,%.9g,%.9g" % (distance * math.sin(h) * math.cos(e), distance * math.sin(e),
                               distance * math.cos(h) * math.cos(e))


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("sample-quality: %s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def psnr(text):
    m = re.search(r"PSNR against .*?: ([0-9.]+|inf) dB", text)
    return float(m.group(1)) if m else float("nan")


def measure(bin_dir, field, scene, views, size, work):
    """{(heading, elevation): (plain, depth-corrected)} for the views."""
    out = {}
    for heading, elevation in views:
        truth = os.path.join(work, "truth.png")
        e = eye(heading, elevation)
        run([os.path.join(bin_dir, "lumarel-make"), "view", scene, truth, "--eye", e, "--size",
             "%dx%d" % (size, size)])
        render = [os.path.join(bin_dir, "lumarel-render"), field, "--eye", e, "--size",
                  "%dx%d" % (size, size), "--reference", truth, "-o",
                  os.path.join(work, "view.png")]
        plain = psnr(run(render))
        corrected = psnr(run(render + ["--depth-correct"]))
        out[(heading, elevation)] = (plain, corrected)
    return out


def table(scene, results, markdown):
    hs = sorted({h for h, _ in results})
    es = sorted({e for _, e in results}, reverse=True)
    lines = []
    head = ["elevation \\ heading"] + ["%d" % h for h in hs]
    if markdown:
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "---|" * len(head))
    else:
        lines.append("  ".join("%12s" % c for c in head))
    for e in es:
        cells = ["%d" % e]
        for h in hs:
            p = results.get((h, e))
            cells.append("%.1f / %.1f" % p if p else "")
        lines.append("| " + " | ".join(cells) + " |" if markdown else
                     "  ".join("%12s" % c for c in cells))
    return "\n".join(lines)


def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--samples", default=None, help="folder of app.lif ... (BUILD/samples)")
    parser.add_argument("--size", type=int, default=768, help="frame side in pixels")
    parser.add_argument("--scenes", default="dragon,body,lion")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--quick", action="store_true", help="elevation 0 and the start views only")
    args = parser.parse_args()
    bin_dir = os.path.join(args.build, "bin")
    folder = args.samples or os.path.join(args.build, "samples")
    worst_all = []
    with tempfile.TemporaryDirectory() as work:
        for scene in args.scenes.split(","):
            field = os.path.join(folder, SAMPLES[scene])
            if not os.path.exists(field):
                sys.exit("sample-quality: %s is missing (make samples)" % field)
            elevations = [0] if args.quick else ELEVATIONS
            views = sorted({(h, e) for h in headings(scene) for e in elevations} |
                           set(start_views(scene)))
            results = measure(bin_dir, field, scene, views, args.size, work)
            plain = min(p for p, _ in results.values())
            corrected = min(c for _, c in results.values())
            start = min(results[v][0] for v in start_views(scene))
            sizes = "%s: %.2f MB" % (SAMPLES[scene], size_of(field) / 1e6)
            zst = size_of(field + ".zst")
            if zst:
                sizes += ", %s.zst: %.2f MB" % (SAMPLES[scene], zst / 1e6)
            print("\n%s (%s), PSNR in dB against the ray-cast truth at %d x %d, plain / "
                  "depth-corrected:\n" % (scene, sizes, args.size, args.size))
            print(table(scene, results, args.markdown))
            print("\nlowest: plain %.2f dB, depth-corrected %.2f dB; start view%s plain %.2f dB"
                  % (plain, corrected, "s" if len(start_views(scene)) > 1 else "", start))
            worst_all.append((scene, plain, corrected, start))
    print()
    for scene, plain, corrected, start in worst_all:
        print("%-6s lowest plain %.2f, lowest depth-corrected %.2f, start plain %.2f" %
              (scene, plain, corrected, start))


if __name__ == "__main__":
    main()
