"""The Python module's own figures: fields in parallel, and how soon Ctrl-C stops a call.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--frames N]

Fields in parallel: two light fields (9 x 9 views of 256 x 256, random samples), N views
each (grid views with an aperture, so every view does real work); one thread rendering
both fields' views in turn, against two threads each rendering its own field's, with
the library drawing each frame on 1, then 4 threads (render_threads). Prints the ratio.

Ctrl-C: a load (of a 9 x 9 x 512 x 512 gzip file), a save (vector-quantised), a render
(4096 x 4096 with a wide aperture) and a depth estimate each get SIGINT (as Ctrl-C
sends it) once they are under way; prints the time from the signal to KeyboardInterrupt.
"""
import argparse
import gzip
import os
import signal
import statistics
import sys
import tempfile
import threading
import time

import numpy as np

import lumarel


def fields(n=2, size=256):
    rng = np.random.default_rng(5)
    return [lumarel.LightField.from_array(rng.integers(0, 256, (9, 9, size, size, 3), np.uint8))
            for _ in range(n)]


def render_views(field, frames):
    for i in range(frames):
        field.view(4 + 3 * np.sin(i), 4 + 3 * np.cos(i), aperture=2)


def parallel(frames, threads):
    a, b = fields()
    lumarel.set_render_threads(threads)
    render_views(a, 2)  # warm up: samples widened, index tables made
    render_views(b, 2)
    one, two = [], []
    for _ in range(3):
        start = time.perf_counter()
        render_views(a, frames)
        render_views(b, frames)
        one.append(time.perf_counter() - start)
        workers = [threading.Thread(target=render_views, args=(f, frames)) for f in (a, b)]
        start = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        two.append(time.perf_counter() - start)
    lumarel.set_render_threads(0)
    t1, t2 = statistics.median(one), statistics.median(two)
    print(f"two fields, {frames} views each, render_threads {threads}: one thread {t1:.3f} s, "
          f"two threads {t2:.3f} s: {t1 / t2:.2f}x")


def stop_after(delay, call):
    """Seconds from SIGINT (sent `delay` s after the call starts) to KeyboardInterrupt."""
    sent = []

    def press():
        sent.append(time.perf_counter())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(delay, press)
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()
    return None


def interrupts():
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.lif")
        rng = np.random.default_rng(6)
        views = rng.integers(0, 256, (9, 9, 512, 512, 3), np.uint8)
        field = lumarel.LightField.from_array(views)
        field.save(big)
        with open(big, "rb") as f, gzip.open(big + ".gz", "wb", compresslevel=1) as g:
            g.write(f.read())
        small = lumarel.LightField.from_array(views[:, :, :256, :256].copy())
        cases = [
            ("load of a 9 x 9 x 512 x 512 gzip file", 0.05, lambda: lumarel.load(big + ".gz")),
            ("save, vector-quantised", 0.3,
             lambda: field.save(os.path.join(tmp, "vq.lif"), vq=dict(codewords=4096))),
            ("render, 4096 x 4096, aperture 16", 0.3,
             lambda: field.render(shape=4096, aperture=16)),
            ("depth estimate, 9 x 9 x 256 x 256", 0.3, lambda: small.estimate_depth()),
        ]
        for name, delay, call in cases:
            waited = [stop_after(delay, call) for _ in range(3)]
            if None in waited:
                print(f"{name}: finished before the signal ({delay} s): make it longer")
                continue
            print(f"Ctrl-C during a {name}: KeyboardInterrupt after "
                  f"{1000 * max(waited):.1f} ms at most (of 3)")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=40)
    a = parser.parse_args(argv)
    for threads in (1, 4):
        parallel(a.frames, threads)
    interrupts()


if __name__ == "__main__":
    main(sys.argv[1:])
