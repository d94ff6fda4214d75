#!/usr/bin/env python3
"""An Arduino sketch's display code, ported line for line, on a simulated 16x2 character LCD:
a counter of seconds with a custom character, written as a PNG of the panel and its rows.

    PYTHONPATH=build/python python3 examples/lcd.py lcd.png [--seconds 3] [--trace examples/hello-16x2.trace]

With --trace the panel plays a captured trace instead, to its end.
"""
import argparse

import dotlume

parser = argparse.ArgumentParser(description="A sketch on a 16x2 LCD, as a PNG.")
parser.add_argument("png")
parser.add_argument("--seconds", type=int, default=3)
parser.add_argument("--trace", help="play this trace instead of the sketch")
args = parser.parse_args()

display = dotlume.Display(pixel_size=dotlume.PixelSize.pix2x2)
lcd = dotlume.CharacterLcd(display, panel="16x2")

if args.trace:
    lcd.play_trace(args.trace)
    lcd.advance_to(lcd.event_times()[-1] / 1e6 + 1)
else:
    HEART = [0b00000, 0b01010, 0b11111, 0b11111, 0b01110, 0b00100, 0b00000, 0b00000]
    lc = dotlume.LiquidCrystal(lcd)

    # setup()
    lc.begin(16, 2)
    lc.createChar(0, HEART)
    lc.home()
    lc.print("Uptime ")
    lc.write(0)

    # loop(), once a second
    for second in range(args.seconds + 1):
        lc.setCursor(0, 1)
        lc.print(second)
        lc.print(" s")
        lc.delay(1000)

display.save_png(args.png)
for row in lcd.text():
    print(f"|{row}|")
