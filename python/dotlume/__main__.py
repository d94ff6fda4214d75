"""python3 -m dotlume render FILE.json --png out.png: a description to pictures, as
dotlume-render makes them."""

import argparse
import json
import re
import sys

import dotlume


def as_json(value):
    """A --set value as dotlume-render reads it: JSON as it stands, 0x... as its number, any
    other bare word as a string."""
    if re.fullmatch(r"0[xX][0-9a-fA-F]+", value):
        return str(int(value, 16))
    try:
        json.loads(value)
        return value
    except ValueError:
        if re.match(r"\s*([-0-9\[{\"]|(true|false|null)\b)", value):
            raise
        return json.dumps(value)


def trace_description(args):
    """A panel of --trace on a display of the LCD look, as dotlume-render makes it."""
    return json.dumps({"components": [
        {"name": "Panel", "class": "TDotlume", "properties": {"Theme": "lcd-green", "PixelSize": "pix3x3"}},
        {"name": "Lcd", "class": "TLcdController",
         "properties": {"Panel": args.panel, "Rom": args.rom, "Display": "Panel"}}]})


def dither(text):
    """--dither as dotlume-render reads it: fs, ordered, threshold or threshold=N."""
    if text in ("fs", "ordered", "threshold"):
        return {"fs": "floyd-steinberg"}.get(text, text), 128
    if text.startswith("threshold=") and text[10:].isdigit() and int(text[10:]) <= 255:
        return "threshold", int(text[10:])
    raise argparse.ArgumentTypeError(f"'{text}' is none of fs, ordered, threshold or threshold=N (0 to 255)")


def load_bitmap(display, args):
    """The picture of --bitmap as the display's bitmap, dark pixels lit, and shown."""
    how, threshold = args.dither
    display.bitmap = dotlume.import_image(args.bitmap, dither=how, threshold=threshold)
    if display.display_mode is dotlume.DisplayMode.dmText:
        display.display_mode = dotlume.DisplayMode.dmBitmap


def prepare(args):
    """The display to render, loaded afresh, with its trace, theme, sets and bitmap."""
    if args.trace:
        display = dotlume.load(trace_description(args))
        lcd = display.components["Lcd"]
        lcd.pin_map = args.pin_map
        lcd.play_trace(args.trace)
    else:
        display = dotlume.load(args.description, args.display)
    if args.theme:
        display.theme = args.theme
    for pair in args.set:
        name, _, value = pair.partition("=")
        try:
            display._set_json(name, as_json(value))
        except ValueError as e:
            raise dotlume.Error(f"--set {pair}: {e}") from None
    if args.bitmap:
        load_bitmap(display, args)
    return display


def render(args):
    display = prepare(args)
    if args.all:
        return render_all(display, args)
    if dotlume._dotlume._trace_lcd(display) is not None:
        # A panel that plays a trace renders the trace, with its own timing, whatever --ticks says.
        dotlume._dotlume._trace_lcd(display).record_trace(args.gif)
    else:
        # Each animated output runs the same ticks from the same start, on a display of its own.
        outputs = [(args.gif, lambda d: d.save_gif(args.gif, args.ticks)),
                   (args.webp, lambda d: d.save_webp(args.webp, args.ticks)),
                   (args.video, lambda d: d.save_video(args.video, args.ticks, lossless=args.lossless, fps=args.fps))]
        chosen = [save for path, save in outputs if path]
        for i, save in enumerate(chosen):
            save(display if i == 0 else prepare(args))  # the first one's last frame is the PNG's
        if not chosen and args.ticks > 0:
            display.paint()
            display.tick(args.ticks)
    if args.png:
        display.save_png(args.png)
    if args.check:
        return check(display, args)
    return 0


def render_all(display, args):
    """Every display of the description at its place in one picture, as dotlume-render --all."""
    rgb, width, height, _ = dotlume._dotlume._render_all(display, args.ticks, args.gif)
    if args.png:
        dotlume._dotlume._save_rgb_png(rgb, width, height, args.png)
    if args.check:
        if args.update:
            dotlume._dotlume._save_rgb_png(rgb, width, height, args.check)
            return 0
        return verdict(dotlume._dotlume._check_rgb_png(rgb, width, height, str(args.check)), args)
    return 0


def check(display, args):
    """The last frame against the reference, as dotlume-render --check: 0 when it passes."""
    if args.update:
        display.save_png(args.check)
        return 0
    return verdict(dotlume._dotlume._check_png(display, str(args.check)), args)


def verdict(comparison, args):
    sizes_differ, compared, differing = comparison
    if not sizes_differ and differing <= args.tolerance:
        return 0
    what = f"{differing} of {compared} pixels differ"
    if sizes_differ:
        what = f"the sizes differ; {what} in the part both have"
    elif args.tolerance:
        what += f" ({args.tolerance} allowed)"
    print(f"python3 -m dotlume: {args.check}: {what}", file=sys.stderr)
    return 1


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dotlume", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("render", help="render a description to a PNG or a GIF")
    r.add_argument("description", nargs="?", help="the description file (none with --trace)")
    r.add_argument("--png", help="the last frame as a PNG")
    r.add_argument("--gif", help="every frame as a looping GIF")
    r.add_argument("--ticks", type=int, default=0, help="animation ticks to run (default 0)")
    r.add_argument("--display", help="the display to render (default: the first)")
    r.add_argument("--all", action="store_true",
                   help="every display at its Left and Top in one picture on the window's face colour; "
                        "--theme and --set go to the display above; a tick goes to the next moment any display is due")
    r.add_argument("--check", help="compare the last frame with a reference PNG; exit 1 when it differs")
    r.add_argument("--tolerance", type=int, default=0, help="with --check: differing pixels that still pass")
    r.add_argument("--update", action="store_true", help="with --check: write the frame as the reference")
    r.add_argument("--theme", help="a theme for the display after loading, before any --set")
    r.add_argument("--set", action="append", default=[], metavar="PROP=VALUE",
                   help="set a property after loading, in the description's syntax; repeatable")
    r.add_argument("--webp", help="every frame as a lossless animated WebP")
    r.add_argument("--video", help="every frame as a video: .webm (VP9), .mp4 (H.264) or .mkv")
    r.add_argument("--lossless", action="store_true", help="with --video: every pixel exact")
    r.add_argument("--fps", type=int, default=0, help="with --video: frames at a constant rate, 1 to 1000")
    r.add_argument("--bitmap", help="a PNG or GIF (its first frame) as the display's bitmap, after the sets, "
                                    "dark pixels lit; shown with dmBitmap unless the display shows dmBoth")
    r.add_argument("--dither", type=dither, default=("floyd-steinberg", 128), metavar="MODE",
                   help="how --bitmap becomes dots: fs (the default), ordered or threshold[=N]")
    r.add_argument("--trace", help="a trace or VCD file of a character LCD to render instead of a description: "
                                   "a frame at each change, the GIF with the trace's own timing")
    r.add_argument("--panel", default="16x2", choices=dotlume.character_panels(), metavar="NAME",
                   help="the panel of --trace (default 16x2): " + ", ".join(dotlume.character_panels()))
    r.add_argument("--rom", default="A00", choices=["A00", "A02"], help="the character ROM of --trace")
    r.add_argument("--pin-map", default="", help="the signals of a VCD file: RS=rs,E=en,D=data, or SDA=..,SCL=..")
    args = parser.parse_args(argv)
    if (args.description is None) == (args.trace is None):
        parser.error("render: give a description file or --trace FILE")
    if args.trace and (args.all or args.display):
        parser.error("render: --trace renders its own panel: no --all or --display")
    if not args.trace and (args.panel != "16x2" or args.rom != "A00" or args.pin_map):
        parser.error("render: --panel, --rom and --pin-map go with --trace")
    if not (args.png or args.gif or args.webp or args.video or args.check):
        parser.error("render: give --png, --gif, --webp, --video, --check or more")
    if (args.lossless or args.fps) and not args.video:
        parser.error(f"render: {'--lossless' if args.lossless else '--fps'} needs --video")
    if not 0 <= args.fps <= 1000:
        parser.error("render: --fps takes 1 to 1000 frames a second")
    if args.all and (args.webp or args.video):
        parser.error("render: --all writes --png, --gif and --check")
    if (args.update or args.tolerance) and not args.check:
        parser.error("render: --update and --tolerance need --check")
    if args.ticks < 0:
        parser.error("render: --ticks is 0 or more")
    for pair in args.set:
        if "=" not in pair or pair.startswith("="):
            parser.error(f"render: --set takes PROP=VALUE, not '{pair}'")
    try:
        return render(args)
    except (dotlume.Error, OSError) as e:
        print(f"python3 -m dotlume: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
