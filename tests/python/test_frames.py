"""Frames: frame() as the renderer paints them, without a copy; PNG and GIF files; the command
line and the example."""
import subprocess
import sys

import numpy as np
import pytest

import dotlume
from conftest import SOURCE, read_png


@pytest.mark.parametrize("ticks", [0, 5])
def test_frame_equals_the_renderers_png(render, demo, tmp_path, ticks):
    render("--ticks", ticks, "--png", tmp_path / "ref.png", demo)
    d = dotlume.load(demo)
    if ticks:
        d.animation_enabled = True
        assert d.tick(ticks) == ticks
    assert np.array_equal(d.frame(), read_png(tmp_path / "ref.png"))
    rgba = d.rgba()
    assert np.array_equal(rgba[..., :3], d.frame()) and (rgba[..., 3] == 255).all()


def test_frame_is_a_read_only_view_that_keeps_what_it_showed(demo):
    d = dotlume.load(demo)
    d.animation_enabled = True
    first, again = d.frame(), d.frame()
    assert first.shape == (d.height, d.width, 3) and first.dtype == np.uint8
    assert first.strides == (4 * d.width, 4, 1)
    # Plain RGBA rows: what an ImageData, PIL's "RGBA" mode or a texture upload takes as is.
    rgba = d.rgba()
    assert rgba.shape == (d.height, d.width, 4) and rgba.flags.c_contiguous and not rgba.flags.writeable
    assert np.shares_memory(first, again) and np.shares_memory(first, rgba) and not first.flags.writeable
    kept = first.copy()
    d.tick()
    now = d.frame()
    assert np.array_equal(first, kept) and not np.array_equal(now, kept)
    assert not np.shares_memory(first, now)
    with pytest.raises(ValueError):
        first[0, 0, 0] = 1


def test_a_frame_taken_in_a_callback_keeps_what_it_showed():
    a = dotlume.Animator(code=["[HorzScroll(3); ]"])
    d = dotlume.Display(lines=["<b>moving</b> text"], animator=a, animation_enabled=True, animation_repeating=True)
    frames = []
    a.on_line_executed = lambda sender, line: frames.append(d.frame())
    d.tick(2)
    # Each shows the paint before its tick's own.
    assert not np.array_equal(frames[0], frames[1]) and not np.array_equal(frames[1], d.frame())


def test_an_empty_surface_is_an_empty_frame():
    empty = dotlume.Display(width=0)
    assert empty.frame().shape[2] == 3 and empty.rgba().shape[2] == 4


def test_save_png_and_save_gif_write_the_renderers_files(render, demo, tmp_path):
    render("--ticks", 12, "--gif", tmp_path / "ref.gif", "--png", tmp_path / "ref.png", demo)
    d = dotlume.load(demo)
    assert d.save_gif(tmp_path / "out.gif", 12) == 13
    d.save_png(tmp_path / "out.png")
    assert (tmp_path / "out.gif").read_bytes() == (tmp_path / "ref.gif").read_bytes()
    assert (tmp_path / "out.png").read_bytes() == (tmp_path / "ref.png").read_bytes()


def test_files_that_cannot_be_written_raise_and_leave_nothing(tmp_path):
    d = dotlume.Display()
    with pytest.raises(dotlume.ImageError, match="no-such-dir"):
        d.save_png(tmp_path / "no-such-dir" / "x.png")
    a = dotlume.Animator(code=["[HorzScroll(1); ]"])
    d.animator = a
    a.on_line_executed = lambda sender, line: 1 / 0
    with pytest.raises(ZeroDivisionError):
        d.save_gif(tmp_path / "x.gif", 3)
    assert list(tmp_path.iterdir()) == []


def test_the_command_line_renders_as_the_renderer(render, demo, tmp_path):
    render("--ticks", 3, "--png", tmp_path / "ref.png", demo)
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", demo, "--ticks", "3", "--png", tmp_path / "out.png"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "out.png").read_bytes() == (tmp_path / "ref.png").read_bytes()
    bad = subprocess.run([sys.executable, "-m", "dotlume", "render", tmp_path / "none.json", "--png", tmp_path / "x.png"],
                         capture_output=True, text=True)
    assert bad.returncode == 1 and "none.json" in bad.stderr
    usage = subprocess.run([sys.executable, "-m", "dotlume", "render", demo], capture_output=True, text=True)
    assert usage.returncode == 2


@pytest.mark.parametrize("options", [
    ["--theme", "led-amber", "--set", "PixelSize=pix4x4"],
    ["--set", "PixelOff=0x00FF00", "--set", "Lines=[\"<b>set</b>\"]", "--set", "SpecialEffects=[\"spBold\"]"],
    ["--theme", "lcd-blue", "--set", "PixelOff=clRed", "--ticks", "2"],
])
def test_the_command_line_takes_theme_and_set_as_the_renderer(render, demo, tmp_path, options):
    render(*options, "--png", tmp_path / "ref.png", demo)
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", demo, *options, "--png", tmp_path / "out.png"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "out.png").read_bytes() == (tmp_path / "ref.png").read_bytes()


def test_the_command_line_checks_against_a_reference_as_the_renderer(render, demo, tmp_path):
    render("--ticks", 2, "--png", tmp_path / "ref.png", demo)
    def run(*options):
        return subprocess.run([sys.executable, "-m", "dotlume", "render", demo, *options],
                              capture_output=True, text=True)
    assert run("--ticks", "2", "--check", tmp_path / "ref.png").returncode == 0
    other = run("--ticks", "3", "--check", tmp_path / "ref.png")
    assert other.returncode == 1 and "pixels differ" in other.stderr, other.stderr
    assert run("--ticks", "3", "--check", tmp_path / "ref.png", "--tolerance", "1000000").returncode == 0
    assert run("--ticks", "3", "--check", tmp_path / "new.png", "--update").returncode == 0
    assert run("--ticks", "3", "--check", tmp_path / "new.png").returncode == 0
    missing = run("--check", tmp_path / "none.png")
    assert missing.returncode == 1 and "none.png" in missing.stderr


def test_the_command_line_says_what_is_wrong_with_a_set(demo, tmp_path):
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", demo, "--set", "PixelOf=clRed",
                          "--png", tmp_path / "out.png"], capture_output=True, text=True)
    assert run.returncode == 1 and 'did you mean "PixelOff"' in run.stderr, run.stderr
    assert not (tmp_path / "out.png").exists()


def test_the_scroll_example_writes_the_renderers_gif(render, tmp_path):
    run = subprocess.run([sys.executable, SOURCE / "examples" / "scroll.py", tmp_path / "scroll.gif",
                          "--json", tmp_path / "scroll.json", "--ticks", "20"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    render("--ticks", 20, "--gif", tmp_path / "ref.gif", tmp_path / "scroll.json")
    assert (tmp_path / "scroll.gif").read_bytes() == (tmp_path / "ref.gif").read_bytes()


# One colour as each front end writes it: --set takes a number (decimal or 0x, 0x00BBGGRR),
# "#RRGGBB" and names; Python takes (r, g, b), "#RRGGBB" and names. Each pair is one colour.
@pytest.mark.parametrize("cli, py", [
    ("0x0000FF", (255, 0, 0)),
    ("255", "#FF0000"),
    ("#00FF00", "clLime"),
    ("0x00FF00", "0x0000FF00"),
    ("clBtnFace", "clBtnFace"),
])
def test_a_colour_gives_the_same_pixels_in_python_and_the_renderer(render, tmp_path, cli, py):
    board = tmp_path / "board.json"
    board.write_text('{"components": [{"name": "B", "class": "TDotlume", "properties": '
                     '{"Width": 60, "Height": 20, "Lines": ["Hi"]}}]}')
    render("--set", f"PixelOff={cli}", "--png", tmp_path / "ref.png", board)
    d = dotlume.load(board)
    d.pixel_off = py
    d.paint()
    assert np.array_equal(d.frame()[..., :3], read_png(tmp_path / "ref.png"))
