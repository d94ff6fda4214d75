#!/usr/bin/env python3
"""The Python binding's cost on a demo tick: tick() + frame() of the demo display with blinking
on, as tick/demo/blink of dotlume_bench runs it in C++. Prints the median of the repetitions.

    PYTHONPATH=build-release/python python3 bench/python_tick.py [--repetitions 7] [--ticks 2000]
"""
import argparse
import statistics
import time
from pathlib import Path

import dotlume

parser = argparse.ArgumentParser()
parser.add_argument("--repetitions", type=int, default=7)
parser.add_argument("--ticks", type=int, default=2000)
args = parser.parse_args()

demo = dotlume.load(Path(__file__).resolve().parents[1] / "Main" / "Form1.json")
demo.special_effects = {dotlume.SpecialEffect.spBlink}
demo.animation_repeating = True
demo.animation_enabled = True
painted = demo.present_count


def per_tick(step):
    times = []
    for _ in range(args.repetitions):
        start = time.process_time_ns()
        for _ in range(args.ticks):
            step()
        times.append((time.process_time_ns() - start) / args.ticks)
    return statistics.median(times)


def tick_and_frame():
    demo.tick()
    demo.frame()


both = per_tick(tick_and_frame)
alone = per_tick(demo.tick)
assert demo.present_count - painted == 2 * args.repetitions * args.ticks, "a tick did not paint"
print(f"python tick()+frame() demo blinking: {both / 1e3:.3g} us CPU per tick")
print(f"python tick() demo blinking:         {alone / 1e3:.3g} us CPU per tick")
