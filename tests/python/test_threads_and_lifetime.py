"""Threads, the interpreter's exit and the garbage collector around ticks and their callbacks."""
import gc
import subprocess
import sys
import threading
import weakref

import numpy as np

import dotlume
from dotlume import Animator, Display


def ticking(code=("[HorzScroll(1)]",), delay=10):
    a = Animator(code=list(code))
    return Display(animator=a, animation_delay=delay, animation_enabled=True, animation_repeating=True), a


def test_a_callbacks_error_goes_to_the_thread_whose_tick_ran_it():
    # B's callback fails; B's end-of-code callback then hands the lock to A mid-tick.
    b_failed, a_done = threading.Event(), threading.Event()
    x, ax = ticking()
    y, ay = ticking()

    def fail(sender, line):
        raise KeyError("from B")

    def hand_over(sender):
        b_failed.set()
        a_done.wait(5)
    ay.on_line_executed, ay.on_end_code = fail, hand_over
    ax.on_line_executed = lambda sender, line: b_failed.wait(5)
    caught = []

    def tick_b():
        try:
            y.tick(1)
        except KeyError as e:
            caught.append(e)
    b = threading.Thread(target=tick_b)
    b.start()
    try:
        ran = x.tick(3)
    finally:
        a_done.set()
        b.join()
    assert ran == 3
    assert [str(e) for e in caught] == ["'from B'"]


EXIT_WHILE_TICKING = """
import threading, time, dotlume
a = dotlume.Animator(code=["[HorzScroll(1)]"])
d = dotlume.Display(animator=a, animation_delay=1, animation_enabled=True, animation_repeating=True)
a.on_line_executed = lambda sender, line: sum(range(50))
def run():
    while True:
        d.tick(1000)
threading.Thread(target=run, daemon=True).start()
time.sleep(0.05)
"""


def test_the_interpreter_exits_cleanly_while_a_daemon_thread_ticks():
    for _ in range(20):
        done = subprocess.run([sys.executable, "-c", EXIT_WHILE_TICKING], capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, "")


def test_a_display_whose_callback_refers_to_it_is_collected():
    refs = []
    for _ in range(10):
        d, a = ticking()
        a.on_end_code = lambda sender, d=d: d.paint()
        refs.append(weakref.ref(d))
        refs.append(weakref.ref(a))
        loaded = dotlume.load(d.dumps())
        loaded.animator.on_line_executed = lambda sender, line, x=loaded: x.frame()
        refs.append(weakref.ref(loaded))
    del d, a, loaded
    gc.collect()
    assert [r() for r in refs] == [None] * len(refs)


def test_handlers_live_while_their_tree_or_a_display_linking_it_does():
    log = []
    d = Display(animation_delay=10, animation_enabled=True, animation_repeating=True)
    a = Animator(code=["[HorzScroll(1)]"])
    a.on_line_executed = lambda sender, line: log.append(line)
    d.animator = a
    del a
    gc.collect()
    assert d.tick(2) == 2 and log == [0, 0]
    d.animator.on_line_executed = None
    assert d.tick(1) == 1 and log == [0, 0]

    loaded = dotlume.load(d.dumps())
    loaded.components[loaded.animator.name].on_end_code = lambda sender: log.append("end")
    gc.collect()
    loaded.animation_enabled = True
    assert loaded.tick(1) == 1 and log == [0, 0, "end"]
    assert loaded.animator.on_end_code is not None


EXIT_WHILE_FEEDING = """
import threading, time
import dotlume
d, shown = dotlume.Display(), dotlume.Display()
lc = dotlume.LiquidCrystal(dotlume.CharacterLcd(d))
lc.begin(16, 2)
oled = dotlume.GraphicPanel()
shown.show(oled)
def sketch():
    while True:
        lc.print("x")
        lc.delay(1)
def bus():
    while True:
        oled.data(bytes(range(64)))
        oled.advance(1)
for f in (sketch, bus):
    threading.Thread(target=f, daemon=True).start()
time.sleep(0.05)
"""


def test_the_interpreter_exits_cleanly_while_daemon_threads_feed_displays():
    for _ in range(10):
        done = subprocess.run([sys.executable, "-c", EXIT_WHILE_FEEDING], capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, "")


def test_sources_fed_from_threads_keep_their_displays_whole():
    oled = dotlume.GraphicPanel("ssd1306-128x32")
    displays = [dotlume.Display() for _ in range(3)]
    for d in displays:
        d.show(oled)

    def feed(seed):
        for i in range(200):
            oled.data(bytes([(seed * 37 + i) & 255] * 16))

    threads = [threading.Thread(target=feed, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    frames = [d.frame() for d in displays]
    assert all(np.array_equal(frames[0], f) for f in frames[1:])
