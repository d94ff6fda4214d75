#!/usr/bin/env python3
"""The demo's frame as a NumPy user would paint it (the lit dots as a boolean array, colours
chosen per dot, each dot blown up to its square with its gap, the margin and the bevel around
it), against the binding's tick() + rgba() of the same display. The NumPy frame is checked
equal to rgba(), pixel for pixel, before either is timed; they are timed in turns and the
medians of the rounds printed, in CPU time.

    PYTHONPATH=build/python python3 bench/python_numpy.py [--repetitions 15] [--frames 300]
"""
import argparse
import statistics
import time
from pathlib import Path

import numpy as np

import dotlume

parser = argparse.ArgumentParser()
parser.add_argument("--repetitions", type=int, default=15)
parser.add_argument("--frames", type=int, default=300)
args = parser.parse_args()

demo = dotlume.load(Path(__file__).resolve().parents[1] / "Main" / "Form1.json")
demo.paint()
frame = demo.rgba()
h, w = frame.shape[:2]
pw, ph, gap, bs = demo.pixel_width, demo.pixel_height, demo.pixel_spacing, demo.border_space
pitch_x, pitch_y = pw + gap, ph + gap
cols, rows = (w - 2 * bs + gap) // pitch_x, (h - 2 * bs + gap) // pitch_y
# What the user knows: the lit dots, the dot colours, the background and the bevel's two colours.
centres = frame[bs:bs + rows * pitch_y:pitch_y, bs:bs + cols * pitch_x:pitch_x].reshape(-1, 4)
colours, counts = np.unique(centres, axis=0, return_counts=True)
off, on = colours[np.argmax(counts)], colours[np.argmin(counts)]  # most dots are unlit
lit = np.all(centres == on, axis=1).reshape(rows, cols)
background, shadow, light = frame[bs - 1, bs - 1], frame[0, 0], frame[h - 1, w - 1]


def numpy_frame():
    out = np.empty((h, w, 4), np.uint8)
    out[...] = background
    cells = np.where(lit[..., None], on, off)                      # (rows, cols, 4)
    block = np.empty((rows, pitch_y, cols, pitch_x, 4), np.uint8)
    block[...] = background
    block[:, :ph, :, :pw] = cells[:, None, :, None]
    area = block.reshape(rows * pitch_y, cols * pitch_x, 4)[:h - 2 * bs, :w - 2 * bs]
    out[bs:h - bs, bs:w - bs] = area
    out[0, :], out[:, 0] = shadow, shadow
    out[h - 1, :], out[:, w - 1] = light, light
    out[h - 1, 0], out[0, w - 1] = light, shadow
    return out


if not np.array_equal(numpy_frame(), frame):
    raise SystemExit("the NumPy frame differs from rgba(): fix the loop before timing it")

demo.special_effects = {dotlume.SpecialEffect.spBlink}
demo.animation_repeating = True
demo.animation_enabled = True
n = args.frames


def binding():
    for _ in range(n):
        demo.tick()
        demo.rgba()


def numpy_way():
    for _ in range(n):
        numpy_frame()


runs = {binding: [], numpy_way: []}
for _ in range(args.repetitions):
    for step, times in runs.items():
        start = time.process_time_ns()
        step()
        times.append((time.process_time_ns() - start) / n)
ours, theirs = (statistics.median(runs[s]) / 1e3 for s in (binding, numpy_way))
print(f"tick() + rgba()           {ours:.3g} us CPU a frame")
print(f"NumPy, painted by hand    {theirs:.3g} us CPU a frame, {theirs / ours:.1f} times tick() + rgba()")
