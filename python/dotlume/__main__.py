"""python3 -m dotlume render FILE.json --png out.png: a description to pictures, as
dotlume-render makes them."""

import argparse
import sys

import dotlume


def render(args):
    display = dotlume.load(args.description, args.display)
    if args.gif:
        display.save_gif(args.gif, args.ticks)
    elif args.ticks > 0:
        display.paint()
        display.animation_enabled = True
        display.tick(args.ticks)
    if args.png:
        display.save_png(args.png)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dotlume", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("render", help="render a description to a PNG or a GIF")
    r.add_argument("description", help="the description file")
    r.add_argument("--png", help="the last frame as a PNG")
    r.add_argument("--gif", help="every frame as a looping GIF")
    r.add_argument("--ticks", type=int, default=0, help="animation ticks to run (default 0)")
    r.add_argument("--display", help="the display to render (default: the first)")
    args = parser.parse_args(argv)
    if not args.png and not args.gif:
        parser.error("render: give --png, --gif or both")
    if args.ticks < 0:
        parser.error("render: --ticks is 0 or more")
    try:
        render(args)
    except (dotlume.Error, OSError) as e:
        print(f"python3 -m dotlume: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
