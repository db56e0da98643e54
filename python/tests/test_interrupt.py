# Ctrl-C stops a load, a save, a render or a depth estimate part way and raises
# KeyboardInterrupt, leaving the light field as it was; progress= reports every step and
# an exception raised by it stops the call the same way.
import os
import signal
import threading
import time

import numpy as np
import pytest

from conftest import lumarel, pattern


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    """Fields with enough work to stop in the middle of."""
    d = tmp_path_factory.mktemp("big")
    rng = np.random.default_rng(3)
    views = rng.integers(0, 256, (16, 16, 48, 48, 3), dtype=np.uint8)
    field = lumarel.LightField.from_array(views)
    field.save(d / "big.lif")
    return {"path": d / "big.lif", "views": views}


def interrupt_at_first_report(reports):
    """A progress callable that presses Ctrl-C (SIGINT to the main thread) when the call
    first reports, and records every report."""
    def progress(p):
        reports.append(p)
        if len(reports) == 1:  # as the pass begins
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
    return progress


CALLS = {
    "load": lambda f, big, progress: lumarel.load(big["path"], progress=progress),
    "save": lambda f, big, progress: f.save(big["path"].with_name("out.lif"), vq=True,
                                           progress=progress),
    "render": lambda f, big, progress: f.render(shape=1024, aperture=6, progress=progress),
    "estimate": lambda f, big, progress: f.estimate_depth(threads=1, progress=progress),
}


@pytest.mark.parametrize("call", sorted(CALLS))
def test_ctrl_c_stops_the_call_and_leaves_the_field_usable(big, call):
    field = lumarel.load(big["path"])
    before = field.render(shape=32)
    reports = []
    with pytest.raises(KeyboardInterrupt):
        CALLS[call](field, big, interrupt_at_first_report(reports))
    last = reports[-1]
    assert last.done < last.total, f"{call} ran to its end: {reports}"
    # The field is as it was: it draws the same frame, has no half-made depth, no file was
    # left behind, and the next call runs to its end.
    assert np.array_equal(field.render(shape=32), before)
    assert field.slabs[0].depth is None
    assert not big["path"].with_name("out.lif").exists()
    field.estimate_depth(view=(8, 8))
    assert field.disparity is not None


def test_ctrl_c_while_the_library_draws(big):
    """The signal arrives while the call is inside the library, not in Python."""
    field = lumarel.load(big["path"])
    lumarel.set_render_threads(1)
    main = threading.main_thread().ident
    timer = threading.Timer(0.05, signal.pthread_kill, (main, signal.SIGINT))
    reports = []

    def start_timer(p):  # once the draw has begun: the signal comes while it draws
        reports.append(p)
        if len(reports) == 1:
            timer.start()

    try:
        with pytest.raises(KeyboardInterrupt):
            field.render(shape=2048, aperture=16, progress=start_timer)
    finally:
        timer.cancel()
        lumarel.set_render_threads(0)
    assert reports and reports[-1].done < reports[-1].total, "the frame was drawn to its end"
    assert field.render(shape=16).shape == (16, 16, 3)


def test_progress_reports_every_step(big):
    reports = []
    lumarel.load(big["path"], progress=reports.append)
    assert reports[0] == lumarel.Progress("stream", 0, 256, "slices")
    assert reports[-1] == lumarel.Progress("stream", 256, 256, "slices")
    assert [p.done for p in reports] == sorted(p.done for p in reports)
    field = lumarel.load(big["path"])
    reports.clear()
    field.estimate_depth(progress=reports.append)
    assert {p.phase for p in reports} == {"depth"} and reports[-1].done == reports[-1].total


def test_an_exception_in_the_progress_callable_stops_the_call(big):
    field = lumarel.load(big["path"])

    def fail(p):
        if p.done > 0:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        field.estimate_depth(progress=fail)
    assert field.slabs[0].depth is None
    with pytest.raises(RuntimeError, match="enough"):
        lumarel.load(big["path"], progress=fail)


def test_a_progress_callable_may_not_call_back_into_its_field():
    field = lumarel.LightField.from_array(pattern(4, 4, 8, 8, 3))
    with pytest.raises(lumarel.LIFError, match="called back"):
        field.render(shape=16, progress=lambda p: field.render(shape=8))
    other = lumarel.LightField.from_array(pattern(4, 4, 8, 8, 3))
    frames = []
    field.render(shape=16, progress=lambda p: frames.append(other.render(shape=8)))
    assert frames and frames[0].shape == (8, 8, 3)


def test_without_pythons_own_handler_ctrl_c_is_left_to_the_program():
    """A program that handles SIGINT itself gets its handler called, not interrupted."""
    caught = []
    previous = signal.signal(signal.SIGINT, lambda *a: caught.append(1))
    try:
        field = lumarel.LightField.from_array(pattern(4, 4, 8, 8, 3))
        field.render(shape=32, progress=lambda p: os.kill(os.getpid(), signal.SIGINT))
        time.sleep(0.01)  # the handler runs at the next bytecode
    finally:
        signal.signal(signal.SIGINT, previous)
    assert caught


def test_ctrl_c_stops_a_save_for_a_quality_while_it_plans(tmp_path):
    rng = np.random.default_rng(4)
    field = lumarel.LightField.from_array(rng.integers(0, 256, (4, 4, 32, 32, 3), np.uint8))
    reports = []

    def press_later(p):  # past the raw copy's slices: inside the plan's trial compressions
        reports.append(p)
        if len(reports) == 40:
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        field.save(tmp_path / "q.lif.zst", vq={"quality": 45}, progress=press_later)
    assert len(reports) >= 40
    assert sorted(p.name for p in tmp_path.iterdir()) == [], "nothing left behind"
