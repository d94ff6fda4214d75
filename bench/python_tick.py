#!/usr/bin/env python3
"""The Python binding's cost on a demo tick: tick() + frame() of the demo display with blinking
on, against the same tick run by the core alone in the same process.

`tick(n)` runs n ticks in one call, so its cost per tick is the core's (tick/demo/blink of
dotlume_bench in C++); a loop of `tick()` + `frame()` pays the binding at every tick. The three
are measured in turns, so that the machine's noise falls on all of them alike; printed are the
medians of the repetitions, in CPU time.

    PYTHONPATH=build/python python3 bench/python_tick.py [--repetitions 15] [--ticks 2000]

Timings on a shared machine swing by more than the binding costs; instructions do not. With
--only, one way runs once, untimed, for an instruction count (numpy is imported in every way,
so that its import falls out of the differences):

    PYTHONPATH=build/python valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        python3 bench/python_tick.py --only core --ticks 2000
"""
import argparse
import statistics
import time
from pathlib import Path

import numpy  # noqa: F401  (frame() imports it at its first call)

import dotlume

parser = argparse.ArgumentParser()
parser.add_argument("--repetitions", type=int, default=15)
parser.add_argument("--ticks", type=int, default=2000)
parser.add_argument("--only", choices=["core", "tick", "both"])
args = parser.parse_args()

demo = dotlume.load(Path(__file__).resolve().parents[1] / "Main" / "Form1.json")
demo.special_effects = {dotlume.SpecialEffect.spBlink}
demo.animation_repeating = True
demo.animation_enabled = True
painted = demo.present_count
n = args.ticks


def core():
    assert demo.tick(n) == n, "the animation stopped"


def ticks():
    for _ in range(n):
        demo.tick()


def ticks_and_frames():
    for _ in range(n):
        demo.tick()
        demo.frame()


if args.only:
    {"core": core, "tick": ticks, "both": ticks_and_frames}[args.only]()
    raise SystemExit(0)

runs = {core: [], ticks: [], ticks_and_frames: []}
for _ in range(args.repetitions):
    for step, times in runs.items():
        start = time.process_time_ns()
        step()
        times.append((time.process_time_ns() - start) / n)
assert demo.present_count - painted == 3 * args.repetitions * n, "a tick did not paint"

native, alone, both = (statistics.median(runs[s]) / 1e3 for s in (core, ticks, ticks_and_frames))
print(f"core tick (tick({n}))       {native:.3g} us CPU per tick")
print(f"python tick()               {alone:.3g} us CPU per tick, {alone / native:.3f} of the core's")
print(f"python tick() + frame()     {both:.3g} us CPU per tick, {both / native:.3f} of the core's")
