"""Pictures: drawing, image import, and a display's ticks as WebP, video and every display at
once, as dotlume-render writes them."""
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

import dotlume
from conftest import SOURCE


def drawn(width, height, *calls, ink="lit"):
    p = dotlume.Picture(width, height)
    p.ink = ink
    for name, *args in calls:
        getattr(p, name)(*args)
    return p.rows()


@pytest.mark.parametrize("calls, rows", [
    ([("line", 0, 0, 5, 2)], ["##....", "..##..", "....##"]),
    ([("rect", 0, 0, 4, 3)], ["####", "#..#", "####"]),
    ([("fill_rect", 1, 1, 2, 1)], ["....", ".##.", "...."]),
    ([("circle", 2, 2, 2)], [".###.", "#...#", "#...#", "#...#", ".###."]),
    ([("fill_triangle", 0, 0, 4, 0, 0, 4)], ["###..", "##...", "#....", ".....", "....."]),
    ([("hline", -3, 1, 5), ("vline", 3, -1, 9)], ["...#", "##.#", "...#"]),
    ([("fill_rect", -2**31, -2**31, 2**31 - 1, 2**31 - 1)], ["...", "...", "..."]),
    ([("pixel", 2**31 - 1, 0), ("line", -2**31, 1, 2**31 - 1, 1)], ["...", "###", "..."]),
])
def test_shapes_draw_their_dots_clipped_to_the_picture(calls, rows):
    assert drawn(len(rows[0]), len(rows), *calls) == rows


@pytest.mark.parametrize("shape", [("circle", 4, 4, 3), ("fill_round_rect", 1, 1, 7, 6, 2), ("round_rect", 0, 0, 9, 9, 3),
                                   ("triangle", 0, 0, 8, 3, 2, 8), ("line", 8, 0, 0, 7)])
def test_invert_flips_each_dot_a_shape_covers_once(shape):
    name, *args = shape
    alone = dotlume.Picture(9, 9)
    getattr(alone, name)(*args)
    p = dotlume.Picture(9, 9)
    p.fill_rect(0, 0, 4, 9)
    before = p.to_array()
    p.ink = "invert"
    getattr(p, name)(*args)
    assert np.array_equal(p.to_array(), before ^ alone.to_array())


def test_blit_and_text_on_one_bit_and_on_levels():
    dot = dotlume.Picture(3, 1)
    dot.pixel(1, 0)
    p = dotlume.Picture(5, 1)
    p.fill_rect(0, 0, 5, 1)
    p.blit(1, 0, dot, transparent="unlit")
    assert p.rows() == ["#####"]
    p.blit(1, 0, dot)
    assert p.rows() == ["#.#.#"]
    grey = dotlume.Picture(5, 1, grey=True)
    grey.level = 100
    grey.blit(0, 0, dot)
    assert grey.to_array().tolist() == [[0, 100, 0, 0, 0]]
    text = dotlume.Picture(12, 7)
    text.text(0, 0, "Hi")
    assert text.to_array().sum() > 10 and text.rows()[0][0] == "#"  # H's left stroke at the top
    with pytest.raises(ValueError, match="onto itself"):
        p.blit(0, 0, p)


@pytest.mark.parametrize("call, error, message", [
    (lambda: dotlume.Picture(-1, 3), ValueError, "0 to 16384 dots a side"),
    (lambda: dotlume.Picture(20000, 3), ValueError, "0 to 16384 dots a side"),
    (lambda: setattr(dotlume.Picture(1, 1), "ink", "red"), ValueError, "'lit', 'unlit' or 'invert'"),
    (lambda: setattr(dotlume.Picture(1, 1), "level", 256), ValueError, "0 to 255"),
    (lambda: dotlume.Picture(1, 1).pixel(2**40, 0), ValueError, "a coordinate is"),
    (lambda: dotlume.Picture(1, 1).text(0, 0, "\u20ac"), ValueError, "beyond U\\+00FF"),
    (lambda: dotlume.Picture(1, 1).blit(0, 0, dotlume.Picture(1, 1), "dark"), ValueError, "'lit', 'unlit' or None"),
])
def test_bad_drawing_is_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_picture_is_a_displays_bitmap():
    p = dotlume.Picture(4, 2)
    p.line(0, 0, 3, 1)
    d = dotlume.Display(display_mode="dmBitmap")
    d.bitmap = p
    assert d.bitmap == p.rows() == ["##..", "..##"]


def png(grey):
    """A greyscale picture as the bytes of an RGB PNG."""
    h, w = grey.shape
    raw = b"".join(b"\x00" + np.repeat(row, 3).astype(np.uint8).tobytes() for row in grey)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


RAMP = np.tile(np.arange(0, 256, 8, dtype=np.uint8), (4, 1))  # 32 wide, dark on the left


def test_import_dithers_fits_and_reads_files_and_bytes(tmp_path):
    path = tmp_path / "ramp.png"
    path.write_bytes(png(RAMP))
    half = dotlume.import_image(path, dither="threshold", columns=16, rows=2)
    assert half.rows() == ["#" * 8 + "." * 8] * 2  # dark pixels lit, below 128
    bright = dotlume.import_image(png(RAMP), dither="threshold", lit="bright")
    assert bright.rows()[0] == "." * 16 + "#" * 16
    dithered = dotlume.import_image(path, dither="ordered").to_array()
    assert 0 < dithered[:, 8:24].mean() < 1  # the middle greys are patterns
    levels = dotlume.import_image(path, levels=4, lit="bright", dither="threshold")
    assert levels.grey and set(np.unique(levels.to_array())) <= {0, 85, 170, 255}


def test_import_of_every_frame_of_a_gif(tmp_path):
    d = dotlume.load(SOURCE / "examples" / "board.json")
    frames = d.save_gif(tmp_path / "board.gif", 4)
    imported = dotlume.import_animation(tmp_path / "board.gif", columns=40, rows=10)
    assert len(imported) == frames
    assert all(p.width == 40 and delay == d.animation_delay for p, delay in imported)


@pytest.mark.parametrize("source, options, error, message", [
    ("missing.png", {}, dotlume.ImageError, "cannot open"),
    (b"not a picture", {}, dotlume.ImageError, "not a PNG or GIF"),
    (png(RAMP)[:60], {}, dotlume.ImageError, ""),
    (png(RAMP), {"dither": "fs"}, ValueError, "'floyd-steinberg', 'ordered' or 'threshold'"),
    (png(RAMP), {"columns": 3}, ValueError, "both 0 for none"),
    (png(RAMP), {"columns": 16384, "rows": 16384}, ValueError, "at most 67108864 dots"),
    (png(RAMP), {"levels": 1}, ValueError, "2 to 256"),
    (png(RAMP), {"aspect": "fill"}, ValueError, "'keep' or 'stretch'"),
])
def test_import_refuses_what_it_cannot_read(tmp_path, source, options, error, message):
    if isinstance(source, str):
        source = tmp_path / source
    with pytest.raises(error, match=message):
        dotlume.import_image(source, **options)


def board():
    return dotlume.load(SOURCE / "examples" / "board.json")


@pytest.mark.skipif(not dotlume.webp_supported(), reason="built without WebP output")
def test_webp_is_the_file_dotlume_render_writes(render, tmp_path):
    render("--ticks", 5, "--webp", "ref.webp", SOURCE / "examples" / "board.json")
    frames = board().save_webp(tmp_path / "board.webp", 5)
    assert frames == board().save_gif(tmp_path / "board.gif", 5)
    assert (tmp_path / "board.webp").read_bytes() == (tmp_path / "ref.webp").read_bytes()


def decoded(path):
    """Every frame of a video as (height, width, 3) RGB, one for each stored, by ffmpeg."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", str(path)], capture_output=True, text=True, check=True)
    width, height = map(int, probe.stdout.strip().split(","))
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-fps_mode", "passthrough", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(-1, height, width, 3)


@pytest.mark.skipif(not dotlume.video_supported("x.webm") or shutil.which("ffmpeg") is None,
                    reason="no VP9 video output or no ffmpeg to read it")
def test_lossless_video_holds_every_frame_exactly(tmp_path):
    assert board().save_video(tmp_path / "board.webm", 4, lossless=True) == 5
    d = board()
    d.paint()
    expected = [d.frame().copy()]
    for _ in range(4):
        d.tick()
        expected.append(d.frame().copy())
    got = decoded(tmp_path / "board.webm")
    assert len(got) == 5 and all(np.array_equal(g, e) for g, e in zip(got, expected))


@pytest.mark.skipif(not dotlume.video_supported(), reason="built without video output")
@pytest.mark.parametrize("name, magic", [("board.webm", b"\x1a\x45\xdf\xa3"), ("board.mp4", b"ftyp")])
def test_video_is_written_whole(tmp_path, name, magic):
    if not dotlume.video_supported(name):
        pytest.skip(f"no encoder for {name}")
    assert board().save_video(tmp_path / name, 3, lossless=True) == 4
    assert magic in (tmp_path / name).read_bytes()[:12]


@pytest.mark.parametrize("save, name, error, message", [
    (lambda d, p: d.save_video(p, 1), "board.avi", dotlume.ImageError, r"\.webm, \.mp4 or \.mkv"),
    (lambda d, p: d.save_video(p, 1, quality=101), "board.webm", ValueError, "quality is 0 to 100"),
    (lambda d, p: d.save_video(p, 1, codec="av1"), "board.mkv", ValueError, "'vp9', 'h264'"),
    (lambda d, p: d.save_webp(p, -1), "board.webp", ValueError, "0 or more"),
    (lambda d, p: d.save_webp(p, 1, method=7), "board.webp", ValueError, "method 0 to 6"),
    (lambda d, p: d.save_webp(p / "no" / "dir.webp", 1), "", dotlume.ImageError, "cannot write"),
])
def test_a_refused_output_leaves_the_target_as_it_was(tmp_path, save, name, error, message):
    target = tmp_path / name if name else tmp_path
    if name:
        target.write_bytes(b"before")
    if ("webp" in name and not dotlume.webp_supported()) or ("webm" in name and not dotlume.video_supported()):
        pytest.skip("built without the output")
    with pytest.raises(error, match=message):
        save(board(), target)
    if name:
        assert target.read_bytes() == b"before"


def test_a_script_error_in_a_tick_leaves_the_target_as_it_was(tmp_path):
    if not dotlume.webp_supported():
        pytest.skip("built without WebP output")
    target = tmp_path / "x.webp"
    target.write_bytes(b"before")
    a = dotlume.Animator(code=["[HorzScroll(x); ]"])
    d = dotlume.Display(lines=["x"], animator=a)
    with pytest.raises(dotlume.ConvertError, match="'x' is not an integer"):
        d.save_webp(target, 3)
    assert target.read_bytes() == b"before"


@pytest.mark.parametrize("ticks", [0, 12])
def test_render_all_writes_what_dotlume_render_all_writes(render, demo, tmp_path, ticks):
    render("--all", "--ticks", ticks, "--png", tmp_path / "ref.png", "--gif", tmp_path / "ref.gif", demo)
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", "--all", "--ticks", str(ticks),
                          "--png", tmp_path / "all.png", "--gif", tmp_path / "all.gif", demo],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "all.png").read_bytes() == (tmp_path / "ref.png").read_bytes()
    assert (tmp_path / "all.gif").read_bytes() == (tmp_path / "ref.gif").read_bytes()
    checked = subprocess.run([sys.executable, "-m", "dotlume", "render", "--all", "--ticks", str(ticks),
                              "--check", tmp_path / "ref.png", demo], capture_output=True, text=True)
    assert checked.returncode == 0, checked.stderr
    other = subprocess.run([sys.executable, "-m", "dotlume", "render", "--all", "--ticks", str(ticks + 1),
                            "--check", tmp_path / "ref.png", demo], capture_output=True, text=True)
    assert other.returncode == 1 and "pixels differ" in other.stderr


@pytest.mark.parametrize("dither", [[], ["--dither", "ordered"], ["--dither", "threshold=60"]])
def test_render_bitmap_writes_what_dotlume_render_writes(render, tmp_path, dither):
    args = ["--bitmap", SOURCE / "examples" / "logo.png", *dither]
    render(*args, "--png", "ref.png", SOURCE / "examples" / "panel.json")
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", *args, "--png", "out.png",
                          SOURCE / "examples" / "panel.json"], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "out.png").read_bytes() == (tmp_path / "ref.png").read_bytes()
    bad = subprocess.run([sys.executable, "-m", "dotlume", "render", "--bitmap", "missing.png", "--png", "out.png",
                          SOURCE / "examples" / "panel.json"], capture_output=True, text=True, cwd=tmp_path)
    assert bad.returncode == 1 and "missing.png: cannot open" in bad.stderr


@pytest.mark.skipif(not dotlume.webp_supported() or not dotlume.video_supported("x.webm"),
                    reason="built without WebP or VP9 video output")
def test_render_writes_every_output_of_one_run_as_dotlume_render_does(render, tmp_path):
    outputs = ["--png", "{}.png", "--gif", "{}.gif", "--webp", "{}.webp", "--video", "{}.webm"]
    board_file = SOURCE / "examples" / "board.json"
    render("--ticks", 6, *[o.format("ref") for o in outputs], board_file)
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", "--ticks", "6",
                          *[o.format("out") for o in outputs], board_file], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    for kind in ("png", "gif", "webp"):
        assert (tmp_path / f"out.{kind}").read_bytes() == (tmp_path / f"ref.{kind}").read_bytes()
    assert (tmp_path / "out.webm").stat().st_size > 0
    usage = subprocess.run([sys.executable, "-m", "dotlume", "render", "--lossless", "--png", "x.png", board_file],
                           capture_output=True, text=True, cwd=tmp_path)
    assert usage.returncode == 2 and "--lossless needs --video" in usage.stderr


def test_a_recording_holds_each_frame_added_for_its_delay(tmp_path):
    d = dotlume.Display()
    lc = dotlume.LiquidCrystal(dotlume.CharacterLcd(d))
    lc.begin(16, 2)
    lc.print("Hi")
    lc.blink()
    with dotlume.Recording(tmp_path / "sketch.gif") as rec:
        for _ in range(6):
            rec.add(d, 100)
            lc.delay(100)
    assert rec.frames == 6
    frames = dotlume.import_animation(tmp_path / "sketch.gif")
    assert [delay for _, delay in frames] == [100] * 6
    assert len({tuple(p.rows()) for p, _ in frames}) == 2  # the block on and off


@pytest.mark.parametrize("name, supported", [("r.webp", dotlume.webp_supported), ("r.webm", dotlume.video_supported)])
def test_a_recording_dropped_by_an_exception_leaves_the_target_as_it_was(tmp_path, name, supported):
    if not supported():
        pytest.skip("built without the output")
    target = tmp_path / name
    target.write_bytes(b"before")
    with pytest.raises(KeyError):
        with dotlume.Recording(target) as rec:
            rec.add(dotlume.Display(lines=["x"]))
            raise KeyError("stop")
    assert target.read_bytes() == b"before"
    with dotlume.Recording(target) as rec:
        rec.add(dotlume.Display(lines=["x"]))
    assert target.read_bytes() != b"before"


@pytest.mark.parametrize("make, error, message", [
    (lambda p: dotlume.Recording(p / "x.bmp"), dotlume.ImageError, r"\.gif, \.webp, \.webm"),
    (lambda p: dotlume.Recording(p / "x.gif", fps=5), ValueError, "fps is for a video"),
    (lambda p: dotlume.Recording(p / "x.gif").add(dotlume.Display(), -1), ValueError, "a delay is 0 to"),
    (lambda p: dotlume.Recording(p / "x.gif").close(), dotlume.ImageError, "no frame"),
    (lambda p: dotlume.Recording(p / "no" / "x.gif"), dotlume.ImageError, "cannot write"),
])
def test_a_recording_refuses_what_it_cannot_write(tmp_path, make, error, message):
    with pytest.raises(error, match=message):
        make(tmp_path)
    assert not (tmp_path / "x.gif").exists()
