#!/usr/bin/env python3
"""Screenshots of the viewer for docs/: each sample from the starting camera and turned 45
degrees (a left drag of 192 pixels to the right), the viewer with its default settings on
a virtual X server (Xvfb), each window halved to 384 pixels wide.

    make samples && scripts/viewer-screenshots.py [--build build] [--out docs/screenshots]

Writes OUT/dragon-start.png, dragon-turned.png, body-start.png, body-turned.png. Needs
Xvfb, ImageMagick's import and convert, and libXtst (the X test extension's client
library, which moves the pointer and presses its buttons); Python standard library only.
"""

import argparse
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = [("dragon", "app.lif"), ("body", "app2.lif")]
TITLE = b"Orvalis"  # the viewer's window title
DRAG = 192  # pixels: 45 degrees at the default zoom


def xlib():
    x11 = ctypes.util.find_library("X11")
    xtst = ctypes.util.find_library("Xtst")
    if not x11 or not xtst:
        sys.exit("viewer-screenshots: libX11 and libXtst are needed (apt-get install libxtst6)")
    x, t = ctypes.CDLL(x11), ctypes.CDLL(xtst)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int] + [ctypes.c_void_p] * 3
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
    t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    return x, t


def find_window(x, display, window):
    """The first window below `window` titled TITLE, or 0."""
    name = ctypes.c_char_p()
    if x.XFetchName(display, window, ctypes.byref(name)) and name.value:
        found = name.value == TITLE
        x.XFree(name)
        if found:
            return window
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(count)):
        return 0
    ids = [children[i] for i in range(count.value)]
    if count.value:
        x.XFree(children)
    for child in ids:
        hit = find_window(x, display, child)
        if hit:
            return hit
    return 0


def window_box(x, display, window):
    """Screen position and size of `window`."""
    root = x.XDefaultRootWindow(display)
    sx, sy, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(sx), ctypes.byref(sy),
                            ctypes.byref(child))
    r, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x.XGetGeometry(display, window, ctypes.byref(r), ctypes.byref(gx), ctypes.byref(gy),
                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
    return sx.value, sy.value, w.value, h.value


def capture(env, window, path):
    shot = path + ".full.png"
    subprocess.run(["import", "-window", hex(window), shot], env=env, check=True)
    subprocess.run(["convert", shot, "-resize", "50%", path], check=True)
    os.remove(shot)


def shoot(x, t, env, viewer, folder, sample, name, out):
    proc = subprocess.Popen([viewer, sample], cwd=folder, env=env, stdout=subprocess.DEVNULL)
    display = None
    try:
        display = x.XOpenDisplay(env["DISPLAY"].encode())
        root = x.XDefaultRootWindow(display)
        window = 0
        for _ in range(100):
            window = find_window(x, display, root)
            if window:
                break
            time.sleep(0.1)
        if not window:
            sys.exit("viewer-screenshots: no viewer window appeared")
        time.sleep(2)  # the first frame, drawn and refined
        capture(env, window, os.path.join(out, name + "-start.png"))

        left, top, width, height = window_box(x, display, window)
        cx, cy = left + width // 2, top + height // 2
        t.XTestFakeMotionEvent(display, -1, cx, cy, 0)
        t.XTestFakeButtonEvent(display, 1, 1, 0)
        x.XFlush(display)
        time.sleep(0.2)
        for dx in range(8, DRAG + 1, 8):
            t.XTestFakeMotionEvent(display, -1, cx + dx, cy, 0)
            x.XFlush(display)
            time.sleep(0.03)
        t.XTestFakeButtonEvent(display, 1, 0, 0)
        x.XFlush(display)
        time.sleep(2)  # the refined frame after the release
        capture(env, window, os.path.join(out, name + "-turned.png"))
    finally:
        if display:
            x.XCloseDisplay(display)
        proc.terminate()
        proc.wait()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder")
    p.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshots"))
    a = p.parse_args()
    viewer = os.path.join(a.build, "bin", "lumarel")
    folder = os.path.join(a.build, "samples")
    for _, f in SAMPLES:
        if not os.path.isfile(os.path.join(folder, f)):
            sys.exit("viewer-screenshots: no %s (make samples)" % os.path.join(folder, f))
    x, t = xlib()
    os.makedirs(a.out, exist_ok=True)
    number = 90 + os.getpid() % 100  # a display no one else is likely to use
    with tempfile.TemporaryDirectory(prefix="viewer-screenshots-") as home:
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
        try:
            time.sleep(1)
            # A fresh HOME: no recent files of the user's in the menu.
            env = dict(os.environ, DISPLAY=":%d" % number, HOME=home, QT_QPA_PLATFORM="xcb")
            env.pop("LF_WIN_SIZE", None)
            env.pop("XDG_CONFIG_HOME", None)
            for name, f in SAMPLES:
                shoot(x, t, env, os.path.abspath(viewer), folder, f, name, a.out)
                print(os.path.join(a.out, name + "-start.png"), os.path.join(a.out, name + "-turned.png"))
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
