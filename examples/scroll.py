#!/usr/bin/env python3
"""A message scrolling across an amber LED board, written as an animated GIF, and the board's
description, which dotlume-render turns into the same GIF.

    PYTHONPATH=build/python python3 examples/scroll.py scroll.gif [--json scroll.json] [--ticks 48]
"""
import argparse
from pathlib import Path

import dotlume

parser = argparse.ArgumentParser(description="Writes a scrolling message as a GIF.")
parser.add_argument("gif")
parser.add_argument("--json", help="also write the board's description here")
parser.add_argument("--ticks", type=int, default=48)
args = parser.parse_args()

scroll = dotlume.Animator(name="Scroll", code=["[HorzScroll(-1); ]"])
board = dotlume.Display(name="Board", width=400, height=40, theme=dotlume.Theme.led_amber,
                        pixel_size=dotlume.PixelSize.pix3x3, pixel_spacing=1, animation_delay=60,
                        animation_repeating=True,
                        special_effects={dotlume.SpecialEffect.spBold})
board.font = {"Name": "Liberation Sans", "Height": -8}
board.lines = ["  Dotlume in Python: <b>scrolling</b> text, one dot a tick.  "]
board.animator = scroll

if args.json:
    Path(args.json).write_text(board.dumps(), encoding="utf-8")
frames = board.save_gif(args.gif, args.ticks)
print(f"{args.gif}: {frames} frames")
