# Light fields in parallel: calls on different fields from different threads run at the
# same time (each field has its own library context); calls on one field run one after
# the other; frames from many threads at once are the frames of one thread.
import threading

import numpy as np

from conftest import lumarel, pattern


def fields(n):
    return [lumarel.LightField.from_array(pattern(6, 6, 24, 24, 3, slab=i)) for i in range(n)]


def test_calls_on_two_fields_run_at_the_same_time():
    a, b = fields(2)
    b_running = threading.Event()
    met = []

    def wait_for_b(p):
        # Inside a's call: b's call must be able to start and report meanwhile.
        if p.done == 0 and not met:
            met.append(b_running.wait(timeout=20))

    def run_b():
        b.render(shape=64, aperture=2, progress=lambda p: b_running.set())

    t = threading.Thread(target=run_b)

    def start_b_then_wait(p):
        if not t.is_alive() and not met:
            t.start()
        wait_for_b(p)

    a.render(shape=64, aperture=2, progress=start_b_then_wait)
    t.join()
    assert met == [True], "the call on the other field waited for this one"


def test_calls_on_one_field_run_one_after_the_other():
    (a,) = fields(1)
    inside = threading.Event()
    second_started = threading.Event()
    overlapped = []

    def first(p):
        if p.done == 0 and not inside.is_set():
            inside.set()
            # While this call holds the field, the other thread's call cannot report.
            overlapped.append(second_started.wait(timeout=0.5))

    def second():
        inside.wait(timeout=20)
        a.render(shape=32, progress=lambda p: second_started.set())

    t = threading.Thread(target=second)
    t.start()
    a.render(shape=32, progress=first)
    t.join()
    assert overlapped == [False]
    assert second_started.is_set()


def test_many_threads_on_shared_and_separate_fields_draw_what_one_thread_draws(fields_paths):
    shared = lumarel.load(fields_paths["vq"])
    own = [lumarel.load(fields_paths["raw"]) for _ in range(3)]
    eyes = [(0.1 * i, 0.05 * i, 2.1) for i in range(4)]
    expected_shared = [shared.render(shape=40, eye=e) for e in eyes]
    expected_own = own[0].render(shape=40, eye=eyes[1], aperture=1.5)
    failures = []

    def work(i):
        for k in range(8):
            if not np.array_equal(shared.render(shape=40, eye=eyes[(i + k) % 4]),
                                  expected_shared[(i + k) % 4]):
                failures.append(("shared", i, k))
            if i < 3 and not np.array_equal(own[i].render(shape=40, eye=eyes[1], aperture=1.5),
                                            expected_own):
                failures.append(("own", i, k))
            lumarel.load(fields_paths["small_rgb"]).slabs[0].views.sum()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
