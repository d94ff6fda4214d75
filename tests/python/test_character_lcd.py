"""Character LCDs: the LiquidCrystal calls, instructions, the I2C backpack and traces drive a panel
that a display shows; what was wrong is said, and nothing dangles."""
import gc
import subprocess
import sys

import numpy as np
import pytest

import dotlume
from conftest import SOURCE, read_png

HEART = [0b00000, 0b01010, 0b11111, 0b11111, 0b01110, 0b00100, 0b00000, 0b00000]


def sketch(panel="16x2", wiring="4bit"):
    d = dotlume.Display()
    lcd = dotlume.CharacterLcd(d, panel=panel)
    lc = dotlume.LiquidCrystal(lcd, wiring)
    columns, rows = map(int, panel.split("x"))
    lc.begin(columns, rows)
    return d, lcd, lc


@pytest.mark.parametrize("wiring", ["4bit", "8bit"])
def test_a_sketch_prints_where_its_cursor_stands(wiring):
    d, lcd, lc = sketch("20x4", wiring)
    lc.createChar(0, HEART)
    lc.home()  # createChar leaves the address counter in CGRAM, as on the board
    lc.print("Temp")
    lc.setCursor(2, 1)
    lc.print(21.456, 1)
    lc.write(0)
    lc.setCursor(0, 3)
    lc.print(255, dotlume.HEX)
    lc.print(-7)
    assert lcd.text() == ["Temp".ljust(20), "  21.5[c0]" + " " * 13, " " * 20, "FF-7".ljust(20)]
    # The display is the panel's dots: 20 cells of 5 and 4 lines of 8, a dot between each.
    assert (d.dot_columns, d.dot_rows) == (20 * 6 - 1, 4 * 9 - 1)


def test_the_display_follows_each_call_and_a_frame_taken_keeps_what_it_showed():
    d, lcd, lc = sketch()
    before = d.frame()
    kept = before.copy()
    lc.print("X")
    assert np.array_equal(before, kept)
    assert not np.array_equal(d.frame(), kept)


@pytest.mark.parametrize("calls, row0", [
    (["scrollDisplayLeft"], "ello" + " " * 12),
    (["scrollDisplayRight"], " Hello" + " " * 10),
    (["home", "rightToLeft"], "Hello" + " " * 11),
    (["noDisplay"], ""),
    (["noDisplay", "display"], "Hello" + " " * 11),
    (["clear"], " " * 16),
])
def test_the_calls_that_move_what_the_panel_shows(calls, row0):
    _, lcd, lc = sketch()
    lc.print("Hello")
    for call in calls:
        getattr(lc, call)()
    assert lcd.text()[0] == row0


def test_a_blinking_cursor_blinks_on_the_lcds_clock():
    d, lcd, lc = sketch()
    lc.blink()
    frames = set()
    for _ in range(4):
        lc.delay(150)
        frames.add(d.frame().tobytes())
    assert len(frames) == 2
    lc.noBlink()
    lc.cursor()  # an underline stays
    still = d.frame().copy()
    lcd.advance(300)
    assert np.array_equal(d.frame(), still)


def test_instructions_and_reads_go_to_the_controller_when_it_is_ready():
    lcd = dotlume.CharacterLcd(panel="16x2")
    lcd.instruction([0x38, 0x0C, 0x06, 0x01])
    lcd.data(b"ok")
    lcd.instruction(0xC0)
    lcd.data([0x41, 0x42])
    assert lcd.text() == ["ok".ljust(16), "AB".ljust(16)]
    lcd.advance(1)  # the counter shows its new value tADD after the busy flag clears
    assert lcd.read_status() == 0x42  # not busy, the address counter after "AB" on line 2
    lcd.instruction(0x80)
    assert lcd.read_data() == ord("o")
    assert lcd.warnings() == []


def test_an_i2c_backpack_byte_stream_shows_the_same_text():
    def nibble(n, rs=0):
        byte = n << 4 | 0x08 | rs  # the backlight on
        return [byte | 0x04, byte]  # E high, then its falling edge

    stream = []
    for n in (3, 3, 3, 2):
        stream += nibble(n)
    for code in (0x28, 0x0C, 0x06):
        stream += nibble(code >> 4) + nibble(code & 15)
    for c in b"I2C":
        stream += nibble(c >> 4, 1) + nibble(c & 15, 1)
    lcd = dotlume.CharacterLcd(panel="16x2")
    lcd.advance(50)
    lcd.i2c_write(bytes(stream))
    assert lcd.text()[0] == "I2C".ljust(16)
    assert lcd.warnings() == []


TRACE = """\
@15ms cmd 0x38
+40us cmd 0x0C 0x06 0x01
+2ms  text "Hi"
      cmd 0xC0
      text "there"
"""


def test_a_trace_plays_on_the_lcds_clock():
    d = dotlume.Display()
    lcd = dotlume.CharacterLcd(d, panel="16x2")
    lcd.play_trace_text(TRACE)
    assert lcd.event_times()[0] == 15_000_000
    assert lcd.text() == [" " * 16] * 2
    lcd.advance_to(16)
    assert lcd.text() == [" " * 16] * 2  # cleared, nothing written yet
    lcd.advance_to(20)
    assert lcd.text() == ["Hi".ljust(16), "there".ljust(16)]
    assert not np.array_equal(d.frame(), dotlume.Display(width=d.width, height=d.height).frame())


def test_a_trace_file_and_a_bad_one(tmp_path):
    good = tmp_path / "hello.trace"
    good.write_text(TRACE)
    lcd = dotlume.CharacterLcd(panel="16x2")
    lcd.play_trace(good)
    lcd.advance_to(20)
    shown = lcd.text()
    bad = tmp_path / "bad.trace"
    bad.write_text("cmd 0x38\n@1ms pins E=2\n")
    with pytest.raises(dotlume.TraceError) as e:
        lcd.play_trace(bad)
    assert (e.value.source, e.value.line, e.value.column) == (str(bad), 2, 11)
    assert "'E=2' is not 0 or 1" in str(e.value) and str(bad) in str(e.value)
    assert lcd.text() == shown  # the trace before plays on
    with pytest.raises(dotlume.TraceError, match="missing"):
        lcd.play_trace(tmp_path / "missing.trace")


def test_the_table_properties_and_a_description():
    d = dotlume.Display(name="Panel")
    lcd = dotlume.CharacterLcd(d, panel="16x2", lines=["[c0] hot", "ok"], custom_chars=[" ".join(
        format(r, "05b").replace("1", "#").replace("0", ".") for r in HEART)], cursor=True)
    assert lcd.text()[0].startswith("[c0] hot") and lcd.rom is dotlume.Rom.A00
    shown = d.frame().copy()
    lcd.panel = "16x2"  # the value it has: the display stays fed
    lcd.rom = "A00"
    assert np.array_equal(d.frame(), shown)
    again = dotlume.load(d.dumps())
    loaded = again.components["Lcd1"]
    assert isinstance(loaded, dotlume.CharacterLcd)
    assert loaded.display is again and loaded.text() == lcd.text()
    assert np.array_equal(again.frame(), d.frame())


@pytest.mark.parametrize("call, error, message", [
    (lambda lc: dotlume.LiquidCrystal(lc.lcd, "3bit"), ValueError, "'4bit' or '8bit'"),
    (lambda lc: lc.print(b"bytes"), TypeError, "a str, an int or a float"),
    (lambda lc: lc.print("5 \u20ac"), ValueError, r"U\+20AC"),
    (lambda lc: lc.print("x", 16), TypeError, "no base"),
    (lambda lc: lc.print(5, 1), ValueError, "base is 2 to 36"),
    (lambda lc: lc.createChar(8, HEART), ValueError, "0 to 7"),
    (lambda lc: lc.createChar(0, HEART[:7]), ValueError, "8 rows"),
    (lambda lc: lc.setCursor(300, 0), ValueError, "not 0 to 255"),
    (lambda lc: lc.write(256), ValueError, "0 to 255, not 256"),
    (lambda lc: lc.delay(-1), ValueError, "0 to"),
    (lambda lc: lc.lcd.instruction([1, "x"]), TypeError, "item 1"),
    (lambda lc: lc.lcd.read_status(1), IndexError, "one controller"),
    (lambda lc: lc.lcd.i2c_write(b"\x00", address=0x80), ValueError, "0 to 0x7F"),
    (lambda lc: setattr(lc.lcd, "panel", "17x3"), dotlume.PropertyError, "unknown value \"17x3\""),
    (lambda lc: setattr(lc.lcd, "display", dotlume.Display()), ValueError, "another tree"),
    (lambda lc: setattr(lc.lcd, "display", 3), TypeError, "a Display or None"),
    (lambda lc: dotlume.CharacterLcd(pannel="16x2"), AttributeError, "did you mean 'panel'"),
    (lambda lc: dotlume.CharacterLcd("16x2"), TypeError, "a panel is panel='16x2'"),
    (lambda lc: dotlume.CharacterLcd(None, "16x2"), TypeError, "'display' and properties by name"),
])
def test_bad_input_is_refused_and_changes_nothing(call, error, message):
    d, lcd, lc = sketch()
    lc.print("keep")
    kept, frame = lcd.text(), d.frame().copy()
    with pytest.raises(error, match=message):
        call(lc)
    assert lcd.text() == kept and np.array_equal(d.frame(), frame)


def test_a_driver_of_a_panel_made_anew_refuses():
    _, lcd, lc = sketch()
    lcd.panel = "20x4"
    with pytest.raises(ValueError, match="make a new LiquidCrystal"):
        lc.print("x")
    again = dotlume.LiquidCrystal(lcd)
    again.begin(20, 4)
    again.print("x")
    assert lcd.text()[0].startswith("x")


def test_what_drives_a_panel_keeps_it_and_its_display():
    lc = dotlume.LiquidCrystal(dotlume.CharacterLcd(dotlume.Display()))
    gc.collect()
    lc.begin(16, 2)
    lc.print("alive")
    assert lc.lcd.display.frame().any()
    d = dotlume.Display()
    lcd = dotlume.CharacterLcd(d)
    del d
    gc.collect()
    lcd.lines = ["still shown"]
    assert lcd.display.dot_columns == 16 * 6 - 1


def test_show_links_an_lcd_of_the_tree_and_none_unlinks_it():
    d = dotlume.Display(width=50, height=20)
    own = d.frame().copy()
    lcd = dotlume.CharacterLcd(d, lines=["linked"])
    assert lcd.display is d and d.width != 50
    d.show(None)
    assert lcd.display is None
    d.width, d.height = 50, 20
    assert np.array_equal(d.frame(), own)
    d.show(lcd)
    assert lcd.display is d
    with pytest.raises(ValueError, match="another tree"):
        dotlume.Display().show(lcd)


@pytest.mark.parametrize("args, rows", [
    ([], ["|Uptime [c0]        |", "|2 s             |"]),
    (["--trace", SOURCE / "examples" / "hello-16x2.trace"], ["|Hello, world[c0]   |", "|Dotlume LCD     |"]),
])
def test_the_lcd_example_shows_its_rows(tmp_path, args, rows):
    run = subprocess.run([sys.executable, SOURCE / "examples" / "lcd.py", tmp_path / "lcd.png", "--seconds", "2", *args],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == rows
    same = dotlume.Display(pixel_size="pix2x2")
    dotlume.CharacterLcd(same)
    assert read_png(tmp_path / "lcd.png").shape == same.frame().shape


def vcd(writes):
    """A capture of an 8-bit parallel bus: each (rs, byte) latched by a pulse of E, 2 ms apart."""
    out = ["$timescale 1us $end", "$scope module top $end", "$var wire 1 ! rs $end", "$var wire 1 \" en $end",
           "$var wire 8 # data [7:0] $end", "$upscope $end", "$enddefinitions $end", "#0", "0!", "0\"", "b0 #"]
    t = 15000
    for rs, byte in writes:
        out += [f"#{t}", f"{rs}!", f"b{byte:b} #", f"#{t + 1}", "1\"", f"#{t + 2}", "0\""]
        t += 2000
    return "\n".join(out) + "\n"


def test_a_value_change_dump_plays_through_its_pin_map(tmp_path):
    capture = tmp_path / "capture.vcd"
    capture.write_text(vcd([(0, 0x38), (0, 0x0C), (0, 0x06), (0, 0x01), (1, ord("V")), (1, ord("C"))]))
    lcd = dotlume.CharacterLcd(panel="16x2", pin_map="RS=rs,E=en,D=data")
    lcd.play_trace(capture)
    lcd.advance_to(40)
    assert lcd.text()[0] == "VC".ljust(16)
    lcd.pin_map = "RS=rs,E=enable,D=data"
    with pytest.raises(dotlume.TraceError, match="no signal 'enable'") as e:
        lcd.play_trace(capture)
    assert e.value.source == str(capture)


def test_a_description_whose_panel_plays_a_trace_renders_as_dotlume_render_does(render, tmp_path):
    (tmp_path / "hello.trace").write_text((SOURCE / "examples" / "hello-16x2.trace").read_text())
    (tmp_path / "lcd.json").write_text(
        '{"components": [{"name": "Panel", "class": "TDotlume", "properties": {"PixelSize": "pix3x3"}},'
        ' {"name": "Lcd", "class": "TLcdController", "properties": {"Display": "Panel", "Trace": "hello.trace"}}]}')
    render("--png", "ref.png", "--gif", "ref.gif", "lcd.json")
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", "--png", "out.png", "--gif", "out.gif", "lcd.json"],
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    for kind in ("png", "gif"):
        assert (tmp_path / f"out.{kind}").read_bytes() == (tmp_path / f"ref.{kind}").read_bytes()
    lcd = dotlume.load(tmp_path / "lcd.json").components["Lcd"]
    assert lcd.record_trace() > 2 and lcd.text()[1] == "Dotlume LCD".ljust(16)


@pytest.mark.parametrize("lcd, message", [
    (lambda: dotlume.CharacterLcd(), "no display shows the LCD"),
    (lambda: dotlume.CharacterLcd(dotlume.Display()), "no trace to play"),
])
def test_recording_needs_a_display_and_a_trace(lcd, message):
    with pytest.raises(ValueError, match=message):
        lcd().record_trace()


@pytest.mark.parametrize("options", [[], ["--panel", "20x4", "--rom", "A02", "--theme", "lcd-blue"]])
def test_render_of_a_trace_writes_what_dotlume_render_writes(render, tmp_path, options):
    trace = SOURCE / "examples" / "hello-16x2.trace"
    render("--trace", trace, *options, "--png", "ref.png", "--gif", "ref.gif")
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", "--trace", trace, *options,
                          "--png", "out.png", "--gif", "out.gif"], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    for kind in ("png", "gif"):
        assert (tmp_path / f"out.{kind}").read_bytes() == (tmp_path / f"ref.{kind}").read_bytes()


@pytest.mark.parametrize("args, message", [
    (["--png", "x.png"], "give a description file or --trace FILE"),
    (["--trace", "missing.trace", "--png", "x.png"], "missing.trace: cannot be opened"),
    (["--trace", "t.trace", "--panel", "99x9", "--png", "x.png"], "invalid choice: '99x9'"),
    (["--trace", "t.trace", "--all", "--png", "x.png"], "no --all or --display"),
    (["d.json", "--rom", "A02", "--png", "x.png"], "go with --trace"),
])
def test_render_of_a_trace_says_what_is_wrong(tmp_path, args, message):
    run = subprocess.run([sys.executable, "-m", "dotlume", "render", *args], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode != 0 and message in run.stderr
    assert not (tmp_path / "x.png").exists()


def test_a_panel_larger_than_its_display_can_be_is_refused_and_leaves_nothing_behind():
    d = dotlume.Display(pixel_size="pixCustom", pixel_width=120, pixel_height=120)
    with pytest.raises(ValueError, match="more than a display's 8192 a side"):
        dotlume.CharacterLcd(d)
    assert list(d.components) == ["Dotlume1"] and d.dumps() == dotlume.Display(
        pixel_size="pixCustom", pixel_width=120, pixel_height=120).dumps()
