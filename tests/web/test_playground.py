#!/usr/bin/python3
"""The playground in headless Chromium, against dotlume-render.

    test_playground.py --site DIR --render PATH --work DIR [--screenshot PNG] [--results JSON]

Serves the built site from 127.0.0.1, drives the page as a user does (file input, editors,
buttons), and compares the canvas with the renderer's frames of the same description, pixel
for pixel.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import Select, WebDriverWait

HERE = Path(__file__).resolve().parent
ARGS = None
SERVER = None
DRIVER = None
DOWNLOADS = None


def read_png(path):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG without interlace."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"{path}: unexpected PNG layout {header}"
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if bpp == 4:
        pixels = bytes(v for i, v in enumerate(pixels) if i % 4 != 3)
    return width, height, pixels


def write_png(path, width, height, rgb):
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    chunk = lambda kind, body: (struct.pack(">I", len(body)) + kind + body +
                                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def render(description, ticks, frames_dir, *options):
    """The renderer's frames of a description: (exit code, stderr, [(w, h, rgb)...])."""
    shutil.rmtree(frames_dir, ignore_errors=True)
    run = subprocess.run([ARGS.render, "--ticks", str(ticks), *options, "--frames", str(frames_dir), str(description)],
                         capture_output=True, text=True, check=False)
    frames = [read_png(p) for p in sorted(Path(frames_dir).glob("frame-*.png"))]
    return run.returncode, run.stderr, frames


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def setUpModule():
    global SERVER, DRIVER, DOWNLOADS
    handler = functools.partial(QuietHandler, directory=ARGS.site)
    SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()

    work = Path(ARGS.work)
    shutil.rmtree(work, ignore_errors=True)
    DOWNLOADS = work / "downloads"
    DOWNLOADS.mkdir(parents=True)
    options = webdriver.ChromeOptions()
    options.binary_location = ARGS.chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={work / 'profile'}", "--window-size=1280,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": str(DOWNLOADS), "download.prompt_for_download": False})
    DRIVER = webdriver.Chrome(service=Service(ARGS.chromedriver), options=options)
    DRIVER.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(DOWNLOADS)})


def tearDownModule():
    if DRIVER:
        DRIVER.quit()
    if SERVER:
        SERVER.shutdown()


def open_page():
    DRIVER.get(f"http://127.0.0.1:{SERVER.server_address[1]}/index.html")
    WebDriverWait(DRIVER, 30).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    click("pause")


def click(element_id):
    DRIVER.find_element(By.ID, element_id).click()


def load_file(path):
    DRIVER.find_element(By.ID, "load").send_keys(str(Path(path).resolve()))
    WebDriverWait(DRIVER, 10).until(
        lambda d: d.execute_script("return window.playground.fileName === arguments[0]", Path(path).name))


def type_into(element_id, text):
    """Replaces an editor's text key by key, as a user types it."""
    box = DRIVER.find_element(By.ID, element_id)
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.DELETE)
    box.send_keys(text.replace("\n", Keys.ENTER))


def canvas():
    width, height, b64 = DRIVER.execute_script("""
        const c = document.getElementById('display').shadowRoot.querySelector('canvas');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4)
            s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return [c.width, c.height, btoa(s)];""")
    return width, height, base64.b64decode(b64)


def save(name):
    """Clicks Save; the downloaded description's text."""
    for old in DOWNLOADS.glob("*"):
        old.unlink()
    click("save")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        done = [p for p in DOWNLOADS.glob("*.json")]
        if done and not list(DOWNLOADS.glob("*.crdownload")):
            target = Path(ARGS.work) / name
            shutil.move(str(done[0]), target)
            return target
        time.sleep(0.05)
    raise AssertionError("Save downloaded no description")


def message():
    return DRIVER.find_element(By.ID, "message").text


class PixelTest(unittest.TestCase):
    def assertSameFrame(self, page, reference, what):
        pw, ph, pp = page
        rw, rh, rp = reference
        self.assertEqual((pw, ph), (rw, rh), f"{what}: the canvas and the renderer's frame differ in size")
        if pp != rp:
            diff = [i // 3 for i in range(0, len(pp), 3) if pp[i:i + 3] != rp[i:i + 3]]
            x, y = diff[0] % pw, diff[0] // pw
            shown = Path(ARGS.work) / (what.replace(" ", "").replace(",", "-") + "-page.png")
            write_png(shown, pw, ph, pp)
            self.fail(f"{what}: {len(diff)} of {pw * ph} pixels differ, first at ({x}, {y}): "
                      f"page {tuple(pp[diff[0] * 3:diff[0] * 3 + 3])}, renderer {tuple(rp[diff[0] * 3:diff[0] * 3 + 3])}; "
                      f"the page's frame is {shown}")

    def steps(self, ticks):
        """The canvas now and after each of ticks clicks of Step."""
        frames = [canvas()]
        for _ in range(ticks):
            click("step")
            frames.append(canvas())
        return frames

    def assertFramesEqual(self, description, page_frames, name):
        code, err, reference = render(description, len(page_frames) - 1, Path(ARGS.work) / f"{name}-frames")
        self.assertEqual(code, 0, f"dotlume-render refused {description}: {err}")
        self.assertEqual(len(reference), len(page_frames))
        for i, (page, ref) in enumerate(zip(page_frames, reference)):
            self.assertSameFrame(page, ref, f"{name}, frame {i}")


class Playground(PixelTest):
    def setUp(self):
        open_page()

    def test_loaded_board_runs_as_the_renderer_runs_it(self):
        # Dot font 5x8 in glowing round dots, blinking bold and inverse text, a picture beside
        # it, and a script that scrolls both ways, changes the intensity and jumps.
        board = HERE / "board.json"
        load_file(board)
        self.assertEqual(message(), "")
        self.assertFramesEqual(board, self.steps(14), "loaded")

    def test_typed_lines_and_script_run_as_the_saved_description_renders(self):
        # A board loaded while paused stands at its start, as the renderer starts it.
        load_file(HERE / "board.json")
        type_into("lines", "  <b>Typed</b> in the page\n<u>second</u> line")
        type_into("script", "[HorzScroll(-2); ]\n[VertScroll(1); ]\n[HorzScroll(3); VertScroll(-1); ]")
        DRIVER.find_element(By.ID, "prop-PixelShape").send_keys("psSquare")
        DRIVER.find_element(By.CSS_SELECTOR, "#prop-SpecialEffects input[value=spBlink]").click()
        DRIVER.find_element(By.ID, "prop-DotStyle").send_keys("dsSmooth")
        self.assertEqual(message(), "")
        saved = save("typed.json")
        text = saved.read_text()
        described = json.loads(text)["components"]
        self.assertEqual(described[0]["properties"]["Lines"], ["  <b>Typed</b> in the page", "<u>second</u> line"])
        self.assertEqual(described[0]["properties"]["DotStyle"], "dsSmooth")
        self.assertNotIn("spBlink", described[0]["properties"]["SpecialEffects"])
        self.assertEqual(described[1]["properties"]["Code"][2], "[HorzScroll(3); VertScroll(-1); ]")
        self.assertFramesEqual(saved, self.steps(9), "typed")

        # Loaded again, the page saves the same text: nothing is lost on the way.
        load_file(saved)
        self.assertEqual(save("typed-again.json").read_text(), text)

    def test_bad_script_line_shows_its_error_beside_it(self):
        type_into("script", "[HorzScroll(-1); ]\n[HorzScroll(1); ]\n[VertScroll(two); ]\n[HorzScroll(1); ]")
        saved = save("bad.json")
        for _ in range(3):
            click("step")
        marks = DRIVER.find_elements(By.CSS_SELECTOR, "#script-errors .line-error")
        self.assertEqual([m.get_attribute("data-line") for m in marks], ["2"])
        self.assertIn("two", marks[0].text)
        # The line's number in the gutter is marked, and the error box sits on that line.
        gutter = DRIVER.find_elements(By.CSS_SELECTOR, "#script-gutter div")
        self.assertEqual([d.text for d in gutter if "error" in (d.get_attribute("class") or "")], ["2"])
        self.assertAlmostEqual(marks[0].rect["y"], gutter[2].rect["y"], delta=3)
        self.assertIn("stopped", DRIVER.find_element(By.ID, "status").text)

        # The renderer names the same display, animator and line, with the same text.
        code, err, _ = render(saved, 3, Path(ARGS.work) / "bad-frames")
        self.assertEqual(code, 0, err)
        self.assertIn(f": {message()}\n", err)
        self.assertRegex(message(), r"^Board: Script line 2: .*two")

        # Mending the line clears the error.
        type_into("script", "[HorzScroll(-1); ]")
        self.assertEqual(DRIVER.find_elements(By.CSS_SELECTOR, "#script-errors .line-error"), [])

        # Played into an error, the page stops too: Play is not left lit.
        type_into("script", "[HorzScroll(-1); ]\n[VertScroll(two); ]")
        click("play")
        WebDriverWait(DRIVER, 10).until(lambda d: "stopped" in d.find_element(By.ID, "status").text)
        self.assertNotIn("active", DRIVER.find_element(By.ID, "play").get_attribute("class") or "")
        self.assertIn("active", DRIVER.find_element(By.ID, "pause").get_attribute("class"))

    def test_bad_values_are_refused_and_nothing_changes(self):
        load_file(HERE / "board.json")
        before = canvas()
        offset = DRIVER.find_element(By.ID, "prop-LinesXOffset")
        offset.send_keys(Keys.CONTROL, "a")
        offset.send_keys("300" + Keys.TAB)
        self.assertEqual(message().count("Board.LinesXOffset:"), 1, message())
        self.assertEqual(offset.get_attribute("value"), DRIVER.execute_script(
            "return String(window.playground.getProp('Board', 'LinesXOffset'))"))
        broken = Path(ARGS.work) / "broken.json"
        broken.write_text('{"components": [{"name": "B", "class": "TDotlume", "properties": {"PixelSize": "pix99x99"}}]}')
        DRIVER.find_element(By.ID, "load").send_keys(str(broken))
        try:
            WebDriverWait(DRIVER, 10).until(lambda d: "broken.json" in message())
        except TimeoutException:
            self.fail(f"no error shown for broken.json; the message is {message()!r}")
        self.assertIn("pix99x99", message())
        self.assertEqual(canvas(), before)
        self.assertEqual(DRIVER.execute_script("return window.playground.display"), "Board")

    def test_the_modules_calls_refuse_bad_names_and_bound_their_work(self):
        result = DRIVER.execute_script("""
            const pg = window.playground.pg;
            pg.load('{"components": [{"name": "D", "class": "TDotlume", "properties": ' +
                    '{"AnimationDelay": 1, "AnimationEnabled": true, "AnimationRepeating": true}}]}');
            const refused = ['', 'a b', 'x'.repeat(1000), '\u00e9', 'a"b', '1a'].map(
                name => [name.length, JSON.parse(pg.ensureAnimator(name)).error || null, pg.animatorName()]);
            const made = JSON.parse(pg.ensureAnimator('Script'));
            const saved = JSON.parse(pg.save());
            const start = performance.now();
            const far = pg.advance(1e7);
            const farNow = pg.now();
            const huge = pg.advance(1.8e19);
            const none = [pg.advance(NaN), pg.advance(-5)];
            return {refused, made, saved: 'text' in saved, far, farNow, huge, now: pg.now(), none,
                    seconds: (performance.now() - start) / 1000};
        """)
        for length, error, animator in result["refused"]:
            self.assertIsNotNone(error, length)
            self.assertIn("an animator's name is 1 to 240 ASCII letters", error)
            self.assertEqual(animator, "")
        self.assertEqual(result["made"], {"name": "Script"})
        self.assertTrue(result["saved"])
        # Each call moves the clock ten seconds at most, and says how many ticks ran.
        self.assertEqual((result["far"], result["farNow"]), (10000, 10000))
        self.assertEqual((result["huge"], result["now"]), (10000, 20000))
        self.assertEqual(result["none"], [0, 0])
        self.assertLess(result["seconds"], 20)
        load_file(HERE / "board.json")

    def test_a_colour_reads_alike_in_every_form(self):
        # The page takes what a description and dotlume-render --set take.
        frames = []
        for value in ("clLime", "#00FF00", "0x0000FF00", "65280"):
            box = DRIVER.find_element(By.ID, "prop-PixelOff")
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys(value + Keys.TAB)
            self.assertEqual(message(), "", value)
            frames.append(canvas())
        self.assertTrue(all(f == frames[0] for f in frames))

    def test_size_controls_resize_the_display(self):
        for name, value in (("Width", "240"), ("Height", "40")):
            box = DRIVER.find_element(By.ID, f"prop-{name}")
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys(value + Keys.TAB)
        # Fitted to whole dots, as any size is.
        width, height = DRIVER.execute_script(
            "return [window.playground.getProp('Board', 'Width'), window.playground.getProp('Board', 'Height')]")
        self.assertEqual(canvas()[:2], (width, height))
        self.assertTrue(230 < width <= 240 and 30 < height <= 40, (width, height))

    def test_export_writes_the_canvas_as_png(self):
        load_file(HERE / "board.json")
        for old in DOWNLOADS.glob("*"):
            old.unlink()
        click("export")
        WebDriverWait(DRIVER, 10).until(lambda d: list(DOWNLOADS.glob("Board.png")))
        self.assertEqual(read_png(DOWNLOADS / "Board.png"), canvas())

    def test_zoom_enlarges_without_smoothing(self):
        width, height, _ = canvas()
        DRIVER.find_element(By.ID, "zoom").send_keys("4")
        shown = DRIVER.execute_script(
            "const r = document.getElementById('display').shadowRoot.querySelector('canvas').getBoundingClientRect();"
            "return [r.width, r.height]")
        self.assertEqual(shown, [width * 4, height * 4])
        self.assertEqual(DRIVER.execute_script(
            "return getComputedStyle(document.getElementById('display').shadowRoot.querySelector('canvas'))"
            ".imageRendering"), "pixelated")


def choose_board(text, display):
    Select(DRIVER.find_element(By.ID, "board")).select_by_visible_text(text)
    WebDriverWait(DRIVER, 10).until(lambda d: d.execute_script("return window.playground.display === arguments[0]", display))


def set_text(element_id, text):
    """Replaces a box's text at once and tells the page, as a paste does."""
    DRIVER.execute_script("""
        const box = document.getElementById(arguments[0]);
        box.value = arguments[1];
        box.dispatchEvent(new Event(box.tagName === 'TEXTAREA' ? 'input' : 'change'));""", element_id, text)


def advance(ms):
    """Moves the page's clock on as playing for ms would, and draws."""
    DRIVER.execute_script("window.playground.element.advance(arguments[0])", ms)


def write_picture_png(path, columns, rows, dots, lit=(0, 0, 0), unlit=(255, 255, 255)):
    rgb = b"".join(bytes(lit if dots[y * columns + x] else unlit) for y in range(rows) for x in range(columns))
    write_png(path, columns, rows, rgb)


def lcd_text():
    return [row.rstrip() for row in DRIVER.find_element(By.ID, "lcd-text").text.split("\n")]


def picture():
    p = DRIVER.execute_script("return JSON.parse(window.playground.pg.picture())")
    return p["columns"], p["rows"], p["dots"]


def ascii_dots(columns, dots, width, height):
    """The top-left width x height dots as rows of '#' and '.'."""
    return ["".join("#" if dots[y * columns + x] else "." for x in range(width)) for y in range(height)]


class StartBoard(PixelTest):
    def test_what_the_page_shows_first_is_the_renderers_frame(self):
        # The page plays from the moment it is ready; paused, it has run some ticks of its board.
        open_page()
        ticks = DRIVER.execute_script("return window.playground.stats.ticks")
        shown = canvas()
        board = Path(ARGS.work) / "start.json"
        board.write_text(DRIVER.execute_script("return JSON.stringify(window.playground.presets.start)"))
        code, err, frames = render(board, ticks, Path(ARGS.work) / "start-frames")
        self.assertEqual(code, 0, err)
        self.assertSameFrame(shown, frames[-1], f"start board after {ticks} ticks")
        # Chosen again from the menu, it starts at its first frame.
        choose_board("Demo window", "Dotlume1")
        choose_board("Start", "Board")
        self.assertSameFrame(canvas(), frames[0], "start board chosen again")
        self.assertEqual(message(), "")


# Looks of the glass, each on a board whose script scrolls the text faster than its dots follow.
GLASS_LOOKS = {
    "slow passive LCD, shaded backlight": {
        "Response": "rtPassiveLCD", "RiseTime": 150, "FallTime": 400, "Contrast": 70,
        "BacklightEdge": "beTop", "BacklightFalloff": 40,
    },
    "afterglow in bloom, backlight off": {
        "Response": "rtVFD", "FallTime": 90, "Contrast": 35, "Backlight": False, "DotStyle": "dsBloom",
        "PixelShape": "psRound",
    },
}


def glass_board(look):
    props = {"Width": 200, "Height": 40, "PixelSize": "pix2x2", "Font": {"Name": "Dotlume 5x7", "Height": -7},
             "Lines": ["Glass <b>trail</b>", "  second line"], "VEDIridozav": "Script", "AnimationDelay": 70,
             "AnimationRepeating": True, **look}
    script = {"name": "Script", "class": "TVEDIridozav",
              "properties": {"Code": ["[HorzScroll(-3); ]", "[HorzScroll(-3); VertScroll(1); ]", "[VertScroll(-1); ]"]}}
    return {"components": [{"name": "Glass", "class": "TDotlume", "properties": props}, script]}


class Glass(PixelTest):
    def test_the_glass_looks_play_as_the_renderer_plays_them(self):
        open_page()
        for i, (name, look) in enumerate(GLASS_LOOKS.items()):
            with self.subTest(name):
                text = json.dumps(glass_board(look))
                by_tick, by_rate = Path(ARGS.work) / f"glass{i}.json", Path(ARGS.work) / f"glass{i}-rate.json"
                by_tick.write_text(text)
                by_rate.write_text(text)
                # A frame at each tick: the clock stands at the tick's time.
                load_file(by_tick)
                self.assertEqual(message(), "")
                self.assertFramesEqual(by_tick, self.steps(5), f"glass {i} ticks")
                # Fifty frames a second, ticks between them: the dots move on between ticks too.
                code, err, reference = render(by_rate, 4, Path(ARGS.work) / f"glass{i}-rate-frames", "--fps", "50")
                self.assertEqual(code, 0, err)
                load_file(by_rate)
                DRIVER.execute_script("window.playground.setProp('Glass', 'AnimationEnabled', true)")
                frames = [canvas()]
                for _ in range(len(reference) - 1):
                    advance(20)
                    frames.append(canvas())
                self.assertEqual(DRIVER.execute_script("return window.playground.pg.now()"), 20 * (len(frames) - 1))
                # 80 and 100 ms lie between the ticks at 70 and 140: only the glass moved.
                self.assertTrue(frames[4] != frames[5], "the dots on their way stood still between ticks")
                for k, (page, ref) in enumerate(zip(frames, reference)):
                    self.assertSameFrame(page, ref, f"glass {i} at {20 * k} ms")


class CharacterLcd(PixelTest):
    def setUp(self):
        open_page()
        choose_board("Character LCD 16x2", "Panel")

    def test_typed_text_and_custom_characters_show_as_the_renderer_shows_them(self):
        set_text("lcd-Lines", "Typed [c0][c1]\nin the page")
        set_text("lcd-CustomChars", "..... .#.#. ##### ##### .###. ..#.. ..... .....\n"
                                    "##### #...# #...# #...# #...# #...# ##### .....")
        DRIVER.find_element(By.ID, "lcd-Rom").send_keys("A02")
        self.assertEqual(message(), "")
        self.assertEqual(lcd_text(),
                         ["Typed [c0][c1]", "in the page"])
        saved = save("lcd.json")
        lcd = json.loads(saved.read_text())["components"][1]["properties"]
        self.assertEqual((lcd["Lines"], lcd["Rom"]), (["Typed [c0][c1]", "in the page"], "A02"))
        small = canvas()
        self.assertFramesEqual(saved, [small], "lcd typed")
        # Loaded again, it is the same board, its controls filled from it.
        choose_board("Start", "Board")
        self.assertTrue(DRIVER.find_element(By.ID, "lcd").get_attribute("hidden"))
        load_file(saved)
        self.assertEqual(canvas(), small)
        self.assertEqual(DRIVER.find_element(By.ID, "lcd-Rom").get_attribute("value"), "A02")
        self.assertFalse(DRIVER.find_element(By.ID, "lcd").get_attribute("hidden"))

        # Another panel sizes the display to its dots; the look and the text stay.
        DRIVER.find_element(By.ID, "lcd-Panel").send_keys("20x4")
        bigger = canvas()
        self.assertTrue(bigger[0] > small[0] and bigger[1] > small[1], (bigger[:2], small[:2]))
        self.assertFramesEqual(save("lcd20.json"), [bigger], "lcd 20x4")

    def test_a_trace_plays_on_the_page_clock_to_the_renderers_last_frame(self):
        trace = Path(ARGS.work) / "hello.trace"
        # Each byte given the controller's time for it, as firmware waits.
        chars = lambda text: "".join(f"+50us text \"{c}\"\n" for c in text)
        trace.write_text("@1ms cmd 0x01\n+2ms cmd 0x0C\n+50us cmd 0x80\n" + chars("From a") +
                         "+1ms cmd 0xC0\n" + chars("trace file"))
        DRIVER.find_element(By.ID, "trace-load").send_keys(str(trace))
        WebDriverWait(DRIVER, 10).until(lambda d: d.find_element(By.ID, "trace-text").get_attribute("value").startswith("@1ms"))
        # Nothing has played while the page stands still; then the clock moves past the end.
        self.assertEqual(lcd_text()[0], "Hello, [c0] world")
        self.assertEqual(message(), "")
        advance(10)
        self.assertEqual(message(), "")
        self.assertEqual(lcd_text(), ["From a", "trace file"])
        described = json.loads(DRIVER.execute_script("return JSON.stringify(window.playground.presets.lcd('16x2'))"))
        described["components"][1]["properties"]["Trace"] = "hello.trace"
        board = Path(ARGS.work) / "traced.json"
        board.write_text(json.dumps(described))
        code, err, frames = render(board, 0, Path(ARGS.work) / "traced-frames")
        self.assertEqual(code, 0, err)
        self.assertSameFrame(canvas(), frames[-1], "lcd trace end")

        # A trace dropped on the box plays as one loaded.
        DRIVER.execute_script("""
            const files = new DataTransfer();
            files.items.add(new File(['+1ms cmd 0x80\\n+50us text "D"'], 'dropped.trace'));
            document.getElementById('trace').dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true}));""")
        WebDriverWait(DRIVER, 10).until(lambda d: d.find_element(By.ID, "trace-text").get_attribute("value").startswith("+1ms"))
        advance(10)
        self.assertEqual(lcd_text(), ["Dello, [c0] world", "from Dotlume"])

    def test_a_sketch_sends_its_calls_as_a_trace_the_renderer_plays_alike(self):
        set_text("lcd-sketch", "lcd.begin(16, 2);\n"
                               "lcd.createChar(3, [0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0]);\n"
                               "lcd.setCursor(2, 0);  // a comment\n"
                               "lcd.print(\"Sketch\");\n"
                               "lcd.write(3);\n"
                               "lcd.setCursor(0, 1);\n"
                               "lcd.print(-42);\n"
                               "lcd.rightToLeft();\n"
                               "lcd.print(\"ab\");\n"
                               "delay(5);\n"
                               "lcd.scrollDisplayLeft();")
        click("lcd-run")
        self.assertEqual(message(), "")
        advance(100)
        self.assertEqual(message(), "")
        # "ab" written right to left over the "2" of "-42", then the panel one cell to the left.
        self.assertEqual(lcd_text(), [" Sketch[c3]", "4ba"])
        trace = Path(ARGS.work) / "sketch.trace"
        trace.write_text(DRIVER.find_element(By.ID, "trace-text").get_attribute("value"))
        described = json.loads(DRIVER.execute_script("return JSON.stringify(window.playground.presets.lcd('16x2'))"))
        described["components"][1]["properties"]["Trace"] = "sketch.trace"
        board = Path(ARGS.work) / "sketched.json"
        board.write_text(json.dumps(described))
        code, err, frames = render(board, 0, Path(ARGS.work) / "sketched-frames")
        self.assertEqual(code, 0, err)
        self.assertSameFrame(canvas(), frames[-1], "lcd sketch end")

    def test_bad_sketch_lines_are_named_and_nothing_is_sent(self):
        before = (canvas(), DRIVER.find_element(By.ID, "trace-text").get_attribute("value"))
        for sketch, expected in (("lcd.begin(16, 2);\nlcd.prnt(\"x\");", "sketch line 2: prnt() is no LiquidCrystal call"),
                                 ("lcd.setCursor(16, 0);", "sketch line 1: setCursor(16, 0) is outside the 16x2"),
                                 ("lcd.write(256);", "sketch line 1: write's code is a byte"),
                                 ("lcd.print(\"\u00e9\");", "sketch line 1: print writes printable ASCII"),
                                 ("lcd.createChar(8, [1, 2]);", "sketch line 1: createChar takes a location 0 to 7"),
                                 ("lcd.print(x);", "sketch line 1: the arguments of print() are not"),
                                 ("lcd.clear", "sketch line 1: 'lcd.clear' is not a call")):
            set_text("lcd-sketch", sketch)
            click("lcd-run")
            self.assertIn(expected, message(), sketch)
            advance(10)
            self.assertEqual((canvas(), DRIVER.find_element(By.ID, "trace-text").get_attribute("value")), before, sketch)

    def test_bad_trace_and_values_show_a_message_and_change_nothing(self):
        before = canvas()
        for text, expected in (("cmd 0x01\n+1ms pins E=2", "trace:2:"), ("@5ms text \"open", "trace:1:")):
            set_text("trace-text", text)
            click("trace-play")
            self.assertIn(expected, message())
            advance(20)
            self.assertEqual(canvas(), before, text)
        set_text("lcd-CustomChars", "##### ###")
        self.assertIn("Lcd.CustomChars", message())
        self.assertEqual(canvas(), before)
        # A trace that sends faster than the controller takes is played, with a warning shown.
        set_text("trace-text", "cmd 0x01\ncmd 0x80")
        click("trace-play")
        advance(20)
        self.assertRegex(message(), r"^Lcd: .*busy")


class Oled(PixelTest):
    def setUp(self):
        open_page()
        choose_board("OLED 128x64", "Oled")

    def test_drawing_reaches_the_panel_as_the_renderer_draws_its_picture(self):
        set_text("oled-draw", "fillrect 0 0 3 2\npixel 5 1\nline 0 3 4 5\nink invert\nfillrect 1 0 1 4")
        self.assertEqual(message(), "")
        columns, rows, dots = picture()
        self.assertEqual((columns, rows), (128, 64))
        self.assertEqual(ascii_dots(columns, dots, 7, 6), [
            "#.#....",
            "#.#..#.",
            ".#.....",
            "##.....",
            ".##....",
            "...##..",
        ])
        self.assertEqual(sum(dots), 12)
        # The controller's dots in the panel's looks are the core's own frame of that picture.
        set_text("oled-draw", DRIVER.execute_script("return window.playground.presets.drawing"))
        columns, rows, dots = picture()
        write_picture_png(Path(ARGS.work) / "oled.png", columns, rows, dots)
        saved = save("oled.json")
        run = subprocess.run([ARGS.render, "--bitmap", str(Path(ARGS.work) / "oled.png"), "--dither", "threshold",
                              "--frames", str(Path(ARGS.work) / "oled-frames"), str(saved)],
                             capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        first = sorted((Path(ARGS.work) / "oled-frames").glob("frame-*.png"))[0]
        self.assertSameFrame(canvas(), read_png(first), "oled drawing")

    def test_bad_drawing_shows_its_line_and_keeps_the_picture(self):
        before = canvas()
        for program, expected in (("circle 10 10 4\ncircl 3 3 3", "line 2: 'circl' is no drawing call"),
                                  ("text 0 0 \"open", "line 1: the text has no closing quote"),
                                  ("pixel 1 x", "line 1: 'x' is not a whole number"),
                                  ("pixel 1 99999999999", "line 1: '99999999999' is not a whole number"),
                                  ("ink grey", "line 1: ink is lit, unlit or invert"),
                                  ("rect 0 0 5 5 5", "line 1: '5' is more than rect takes")):
            set_text("oled-draw", program)
            self.assertIn(expected, message(), program)
            self.assertEqual(canvas(), before, program)
        # Shapes far outside the panel are clipped, not refused.
        set_text("oled-draw", "fillcircle -2147483648 2147483647 2147483647\nline -99999 -5 99999 70")
        self.assertEqual(message(), "")

    def test_images_import_by_dither_and_broken_ones_are_refused(self):
        # Left half white, right half mid grey, at the panel's size.
        image = Path(ARGS.work) / "halves.png"
        write_png(image, 128, 64, b"".join(bytes((255, 255, 255) if x < 64 else (128, 128, 128))
                                          for _ in range(64) for x in range(128)))
        set_text("oled-draw", "")
        lit = {}
        for dither in ("threshold", "floyd-steinberg", "ordered"):
            Select(DRIVER.find_element(By.ID, "oled-dither")).select_by_value(dither)
            imports = DRIVER.execute_script("return window.playground.imports")
            DRIVER.find_element(By.ID, "oled-image").send_keys(str(image))
            WebDriverWait(DRIVER, 10).until(lambda d: d.execute_script("return window.playground.imports") > imports)
            self.assertEqual(message(), "")
            columns, rows, dots = picture()
            self.assertTrue(all(dots[y * columns + x] for y in range(rows) for x in range(64)), dither)
            lit[dither] = sum(dots[y * columns + x] for y in range(rows) for x in range(64, 128))
        # Mid grey lit from bright: all lit by the threshold, about half by either dither.
        self.assertEqual(lit["threshold"], 64 * 64)
        for dither in ("floyd-steinberg", "ordered"):
            self.assertTrue(0.4 * 64 * 64 < lit[dither] < 0.6 * 64 * 64, (dither, lit[dither]))
        before = canvas()
        broken = Path(ARGS.work) / "broken.png"
        broken.write_bytes(image.read_bytes()[:100])
        DRIVER.find_element(By.ID, "oled-image").send_keys(str(broken))
        WebDriverWait(DRIVER, 10).until(lambda d: "broken.png" in message())
        self.assertIn("cannot read", message())
        self.assertEqual(canvas(), before)

    def test_framebuffer_layouts_of_one_picture_show_alike(self):
        # 16 x 8 dots: a diagonal and a bar, in each layout its drawing code keeps.
        lit = lambda x, y: x == y or (y == 6 and 8 <= x < 14)
        msb = [sum(lit(b * 8 + k, y) << (7 - k) for k in range(8)) for y in range(8) for b in range(2)]
        lsb = [sum(lit(b * 8 + k, y) << k for k in range(8)) for y in range(8) for b in range(2)]
        pages = [sum(lit(x, k) << k for k in range(8)) for x in range(16)]
        grey4 = [(15 * lit(2 * i, y) << 4) | (15 * lit(2 * i + 1, y)) for y in range(8) for i in range(8)]
        frames = []
        for layout, data in (("mono1-msb", msb), ("mono1-lsb", lsb), ("mono1-pages", pages), ("grey4", grey4)):
            ok = DRIVER.execute_script(
                "return window.playground.showFramebuffer(new Uint8Array(arguments[0]), 16, 8, arguments[1])", data, layout)
            self.assertTrue(ok, (layout, message()))
            frames.append(canvas())
        self.assertTrue(all(f == frames[0] for f in frames))
        for args, expected in (([msb[:5], 16, 8, "mono1-msb"], "Framebuffer: "),
                               ([msb, 16, 8, "rgb565"], "the layout is one of mono1-msb"),
                               ([msb, -1, 8, "mono1-msb"], "Framebuffer: ")):
            self.assertFalse(DRIVER.execute_script(
                "return window.playground.showFramebuffer(new Uint8Array(arguments[0]), arguments[1], arguments[2], arguments[3])",
                *args), args)
            self.assertIn(expected, message())
            self.assertEqual(canvas(), frames[0])

    def test_an_i2c_trace_writes_the_controllers_ram(self):
        set_text("oled-draw", "")
        set_text("trace-text", "@0ms i2c 0x3C 0x00 0x21 0 7 0x22 0 0\n+1ms i2c 0x3C 0x40 0x01 0x02 0x04 0x08\n"
                               "+1ms i2c 0x3D 0x40 0xFF")
        click("trace-play")
        advance(5)
        self.assertIn("OLED: ", message())  # the transfer to 0x3D is another device's
        columns, rows, _ = picture()
        # Its dots are what the panel shows: read them off the canvas at each dot's centre.
        dot = DRIVER.execute_script("return window.playground.getProp('Oled', 'PixelWidth')")
        spacing = DRIVER.execute_script("return window.playground.getProp('Oled', 'PixelSpacing')")
        border = DRIVER.execute_script("return window.playground.getProp('Oled', 'BorderSpace')")
        width, _, rgb = canvas()
        def shown(x, y):
            cx, cy = border + x * (dot + spacing) + dot // 2, border + y * (dot + spacing) + dot // 2
            return rgb[(cy * width + cx) * 3] > 128
        self.assertEqual(["".join("#" if shown(x, y) else "." for x in range(6)) for y in range(5)], [
            "#.....",
            ".#....",
            "..#...",
            "...#..",
            "......",
        ])

        # A continuous scroll moves the picture on the board's clock, a step at a time.
        set_text("trace-text", "cmd 0x26 0x00 0x00 0x00 0x07 0x00 0xFF 0x2F")
        click("trace-play")
        frames = [canvas()]
        for _ in range(2):
            advance(300)
            frames.append(canvas())
        self.assertEqual(message(), "")
        self.assertTrue(frames[0] != frames[1] != frames[2] != frames[0])


# The OLED boards beside the SSD1306: their menu entry, and a trace that starts the controller as
# its driver does, then writes a corner of its RAM.
OLED_BOARDS = {
    "sh1106": ("OLED 128x64 SH1106", "sh1106-128x64", [
        "@0ms i2c 0x3C 0x00 0xAE 0xA8 0x3F 0xDA 0x12 0xA1 0xC8 0x81 0xFF 0xAD 0x8B 0xAF",
        "+1ms i2c 0x3C 0x00 0xB1 0x02 0x10",
        "+1ms i2c 0x3C 0x40 0x01 0x02 0x04 0x08",
    ], ["......", "......", "......", "......", "......", "......", "......", "......",
        "#.....", ".#....", "..#...", "...#..", "......"]),
    "ssd1327": ("Grey OLED 128x128 SSD1327", "ssd1327-128x128", [
        "@0ms i2c 0x3C 0x00 0xAE 0xA0 0x51 0xA8 0x7F 0x81 0xFF 0xAF",
        "+1ms i2c 0x3C 0x00 0x15 0 1 0x75 1 2",
        "+1ms i2c 0x3C 0x40 0xF0 0x08 0x0F 0x80",
    ], ["......", "#..:..", ".#:...", "......"]),
}


class OtherOleds(PixelTest):
    def test_drawings_and_traces_reach_each_panel_as_the_renderer_shows_them(self):
        open_page()
        for kind, (menu, panel, trace, corner) in OLED_BOARDS.items():
            with self.subTest(kind):
                choose_board(menu, "Oled")
                self.assertEqual(DRIVER.execute_script("return window.playground.pg.deviceKind()"), kind)
                self.assertEqual(DRIVER.find_element(By.ID, "oled-panel").get_attribute("value"), panel)
                set_text("oled-draw", "fillrect 0 0 3 2\npixel 5 1\nink invert\nfillrect 1 0 1 3")
                self.assertEqual(message(), "")
                columns, rows, dots = picture()
                self.assertEqual(ascii_dots(columns, dots, 7, 3), ["#.#....", "#.#..#.", ".#....."])
                # The controller's dots of the board's own drawing, in the panel's looks, are the
                # core's frame of that picture.
                set_text("oled-draw", DRIVER.execute_script("return window.playground.presets.drawings[arguments[0]]", kind))
                self.assertEqual(message(), "")
                columns, rows, dots = picture()
                write_picture_png(Path(ARGS.work) / f"{kind}.png", columns, rows, dots)
                saved = save(f"{kind}.json")
                run = subprocess.run([ARGS.render, "--bitmap", str(Path(ARGS.work) / f"{kind}.png"), "--dither",
                                      "threshold", "--png", str(Path(ARGS.work) / f"{kind}-drawn.png"), str(saved)],
                                     capture_output=True, text=True, check=False)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertSameFrame(canvas(), read_png(Path(ARGS.work) / f"{kind}-drawn.png"), f"{kind} drawing")

                # A trace from the controller's start-up on: the renderer plays it into the same panel.
                set_text("oled-draw", "")
                text = "\n".join(trace)
                set_text("trace-text", text)
                click("trace-play")
                advance(5)
                self.assertEqual(message(), "")
                shown = [".:#"[min(2, level // 100)] for level in shown_dots("Oled")]
                self.assertEqual(["".join(shown[y * columns:y * columns + 6]) for y in range(len(corner))], corner)
                path = Path(ARGS.work) / f"{kind}.trace"
                path.write_text(text + "\n")
                run = subprocess.run([ARGS.render, "--trace", str(path), "--panel", panel,
                                      "--png", str(Path(ARGS.work) / f"{kind}-traced.png")],
                                     capture_output=True, text=True, check=False)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertSameFrame(canvas(), read_png(Path(ARGS.work) / f"{kind}-traced.png"), f"{kind} trace")

    def test_a_grey_panel_takes_a_picture_in_sixteen_levels(self):
        open_page()
        choose_board("Grey OLED 128x128 SSD1327", "Oled")
        # Left half white, right half mid grey; lit from bright pixels.
        image = Path(ARGS.work) / "grey-halves.png"
        write_png(image, 128, 128, b"".join(bytes((255, 255, 255) if x < 64 else (128, 128, 128))
                                            for _ in range(128) for x in range(128)))
        set_text("oled-draw", "ink unlit\nfillrect 0 0 8 8")
        Select(DRIVER.find_element(By.ID, "oled-dither")).select_by_value("grey")
        imports = DRIVER.execute_script("return window.playground.imports")
        DRIVER.find_element(By.ID, "oled-image").send_keys(str(image))
        WebDriverWait(DRIVER, 10).until(lambda d: d.execute_script("return window.playground.imports") > imports)
        self.assertEqual(message(), "")
        p = DRIVER.execute_script("return JSON.parse(window.playground.pg.picture())")
        levels = p["levels"]
        # The drawing stays on top of the picture: its unlit square, then the picture's two greys.
        self.assertEqual({levels[y * 128 + x] for y in range(8) for x in range(8)}, {0})
        self.assertEqual({levels[y * 128 + x] for y in range(8, 128) for x in range(64)}, {15})
        self.assertEqual({levels[y * 128 + x] for y in range(128) for x in range(64, 128)}, {8})
        shown = shown_dots("Oled")
        self.assertTrue(shown[20 * 128 + 100] < shown[20 * 128 + 10], "mid grey not dimmer than white")
        # A framebuffer in four bits a dot shows its sixteen levels as the renderer shows it.
        data = bytes(((x // 8) << 4 | (x // 8 + 1) % 16) for _ in range(128) for x in range(0, 128, 2))
        self.assertTrue(DRIVER.execute_script(
            "return window.playground.showFramebuffer(new Uint8Array(arguments[0]), 128, 128, 'grey4')", list(data)),
            message())
        fb = Path(ARGS.work) / "grey4.bin"
        fb.write_bytes(data)
        run = subprocess.run([ARGS.render, "--framebuffer", str(fb), "--panel", "ssd1327-128x128", "--layout", "grey4",
                              "--png", str(Path(ARGS.work) / "grey4.png")], capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertSameFrame(canvas(), read_png(Path(ARGS.work) / "grey4.png"), "grey4 framebuffer")
        # A one-bit panel has no grey levels to show: the option is not offered there.
        choose_board("OLED 128x64 SH1106", "Oled")
        grey = DRIVER.find_element(By.CSS_SELECTOR, "#oled-dither option[value=grey]")
        self.assertFalse(grey.is_enabled())
        self.assertNotEqual(DRIVER.find_element(By.ID, "oled-dither").get_attribute("value"), "grey")


def shown_dots(name):
    """Each dot of the graphic board's canvas as its red level at the dot's centre."""
    get = lambda prop: DRIVER.execute_script("return window.playground.getProp(arguments[0], arguments[1])", name, prop)
    dot, spacing, border = get("PixelWidth"), get("PixelSpacing"), get("BorderSpace")
    width, _, rgb = canvas()
    columns, rows, _ = picture()
    at = lambda x, y: ((border + y * (dot + spacing) + dot // 2) * width + border + x * (dot + spacing) + dot // 2) * 3
    return [rgb[at(x, y)] for y in range(rows) for x in range(columns)]


class LedMatrix(PixelTest):
    def setUp(self):
        open_page()
        choose_board("LED matrix 32x8", "Matrix")

    def test_drawing_reaches_every_module_through_its_digit_registers(self):
        set_text("oled-draw", "fillrect 0 0 2 8\npixel 31 0\nline 8 7 15 0\ntext 17 0 \"A\"")
        self.assertEqual(message(), "")
        columns, rows, dots = picture()
        self.assertEqual((columns, rows), (32, 8))
        self.assertEqual(ascii_dots(columns, dots, 32, 2), [
            "##.............#..###..........#",
            "##............#..#...#..........",
        ])
        levels = shown_dots("Matrix")
        self.assertEqual([level > 128 for level in levels], [bool(d) for d in dots])

    def test_a_trace_of_register_words_lights_its_modules_at_their_intensity(self):
        set_text("oled-draw", "")
        click("trace-play")
        advance(0.5)
        first = shown_dots("Matrix")
        advance(5)
        self.assertEqual(message(), "")
        dimmed = shown_dots("Matrix")
        lit = [i for i, level in enumerate(first) if level > 128]
        # Two dots of one digit line lit in each module, then dimmed together.
        self.assertEqual(sorted(i % 32 // 8 for i in lit), [0, 0, 1, 1, 2, 2, 3, 3])
        self.assertTrue(all(50 < dimmed[i] < first[i] for i in lit), [(first[i], dimmed[i]) for i in lit])
        # A word the chain cannot take is warned of, and the matrix keeps what it showed.
        set_text("trace-text", "spi16 0x0901 0x0000 0x0000 0x0000 load")
        click("trace-play")
        advance(5)
        self.assertRegex(message(), r"^LED matrix: .*decode")


class DeviceCalls(unittest.TestCase):
    def test_the_device_calls_refuse_what_they_cannot_take_and_change_nothing(self):
        open_page()
        result = DRIVER.execute_script("""
            const pg = window.playground.pg;
            const on = (what) => [what, pg.deviceKind()];
            const start = [pg.draw('pixel 0 0'), pg.playTrace('cmd 0x01', 't'),
                           pg.importImage(new Uint8Array(4), 1, 1, 'threshold', 128, 'dark'),
                           pg.framebuffer(new Uint8Array(8), 8, 8, 'mono1-msb', 0), pg.picture()];
            const oled = [pg.loadGraphic('16x2'), pg.loadGraphic('no-such-panel'), pg.deviceKind()];
            pg.loadGraphic('ssd1306-128x64');
            const picture = pg.picture();
            const bad = [
                pg.importImage(new Uint8Array(10), 128, 64, 'threshold', 128, 'dark'),
                pg.importImage(new Uint8Array(128 * 64 * 4), 128, 64, 'blur', 128, 'dark'),
                pg.importImage(new Uint8Array(128 * 64 * 4), 128, 64, 'ordered', 300, 'dark'),
                pg.importImage(new Uint8Array(128 * 64 * 4), 128, 64, 'ordered', 128, 'grey'),
                pg.importImage(new Uint8Array(128 * 64 * 4), 128, 64, 'grey', 128, 'bright'),
                pg.framebuffer(new Uint8Array(8), 8, 8, 'mono1-msb', -5),
                pg.framebuffer(new Uint8Array(8), 5000, 1, 'grey8', 0),
                pg.framebuffer(new Uint8Array(0), 0, 0, 'grey8', 0),
                pg.draw('x'.repeat(2 * 1024 * 1024)),
                pg.playTrace('@1s cmd 0x01\\n@0s cmd 0x01', 'back.trace'),
            ];
            return {start, oled, bad, same: pg.picture() === picture};""")
        self.assertEqual(result["start"][:4], [
            "drawing needs an OLED or LED matrix board",
            "this board has no device to play a trace into: choose a character LCD, an OLED or an LED matrix board",
            "an image is imported on an OLED or LED matrix board",
            "a framebuffer is shown on an OLED or LED matrix board"])
        self.assertEqual(result["start"][4], "null")
        self.assertEqual(result["oled"][:2], ['no graphic panel named "16x2"', 'no graphic panel named "no-such-panel"'])
        self.assertEqual(result["oled"][2], "")
        expected = ["the picture must be 128 x 64 RGBA pixels", "the dither is threshold, floyd-steinberg, ordered or grey",
                    "the threshold is 0 to 255", "dots are lit from dark or bright pixels",
                    "grey levels are for a panel that shows them",
                    "needs a stride of at least 1 bytes, not -5", "at most 4096 x 4096",
                    "", "longer than", "back.trace:2:"]
        for got, want in zip(result["bad"], expected):
            self.assertIn(want, got)
        # An empty framebuffer is one of no dots, and taken.
        self.assertEqual(result["bad"][7], "")
        self.assertTrue(result["same"])


class Keyboard(unittest.TestCase):
    def test_tab_reaches_every_control_and_each_has_a_name(self):
        open_page()
        for board, display in (("Start", "Board"), ("Character LCD 16x2", "Panel"), ("OLED 128x64", "Oled"),
                               ("OLED 128x64 SH1106", "Oled"), ("Grey OLED 128x128 SSD1327", "Oled"),
                               ("LED matrix 32x8", "Matrix")):
            choose_board(board, display)
            controls = DRIVER.execute_script("""
                return [...document.querySelectorAll('button, select, input, textarea')]
                    .filter(e => e.offsetParent !== null || e.closest('label.file')?.offsetParent)
                    .filter(e => !e.closest('[hidden]'));""")
            DRIVER.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
            reached = []
            for _ in range(len(controls) * 2 + 10):
                ActionChains(DRIVER).send_keys(Keys.TAB).perform()
                active = DRIVER.switch_to.active_element
                if reached and active == reached[0]:
                    break
                reached.append(active)
            missed = [c.get_attribute("id") or c.get_attribute("outerHTML")[:80] for c in controls if c not in reached]
            self.assertEqual(missed, [], board)
            unnamed = [c.get_attribute("id") or c.get_attribute("outerHTML")[:80] for c in controls
                       if not c.accessible_name.strip()]
            self.assertEqual(unnamed, [], board)
        # Keys alone play and pause the board.
        play = DRIVER.find_element(By.ID, "play")
        DRIVER.execute_script("arguments[0].focus()", play)
        ActionChains(DRIVER).send_keys(Keys.ENTER).perform()
        self.assertEqual(play.get_attribute("aria-pressed"), "true")
        ActionChains(DRIVER).send_keys(Keys.TAB, " ").perform()
        self.assertEqual(play.get_attribute("aria-pressed"), "false")
        self.assertIn("LED matrix", DRIVER.execute_script(
            "return document.getElementById('display').shadowRoot.querySelector('canvas').getAttribute('aria-label')"))


class PageClock(unittest.TestCase):
    def test_demo_plays_on_the_page_clock_well_within_its_period(self):
        open_page()
        DRIVER.find_element(By.ID, "board").send_keys("Demo window")
        WebDriverWait(DRIVER, 10).until(lambda d: d.execute_script("return window.playground.display === 'Dotlume1'"))
        click("play")
        time.sleep(3)
        click("pause")
        stats = DRIVER.execute_script("return window.playground.stats")
        clock = DRIVER.execute_script("return window.playground.pg.now()")
        # The page's clock drove the display's timer: about one tick per 51 ms that passed.
        self.assertGreater(clock, 2000)
        self.assertGreaterEqual(stats["ticks"], clock // 51 - 2)
        per_tick = stats["totalMs"] / stats["ticks"]
        self.assertLess(per_tick, 51 / 4)
        if ARGS.results:
            site = Path(ARGS.site)
            Path(ARGS.results).write_text(json.dumps({
                "wasm_bytes": (site / "dotlume-display-core.wasm").stat().st_size,
                "wasm_gzip_bytes": len(zlib.compress((site / "dotlume-display-core.wasm").read_bytes(), 9)),
                "js_bytes": (site / "dotlume-display-core.js").stat().st_size,
                "demo_ticks": stats["ticks"], "demo_ms_per_tick": per_tick, "demo_longest_ms": stats["maxMs"],
                "demo_module_ms_per_tick": stats["moduleMs"] / stats["ticks"],
            }, indent=2) + "\n")

    def test_screenshot(self):
        # The start board as it plays, then stopped by a script line that fails.
        open_page()
        click("play")
        time.sleep(1.5)
        click("pause")
        type_into("script", "[HorzScroll(-1); ]\n[HorzScroll(-1); ]\n[SetIntensity(full); ]")
        click("play")
        WebDriverWait(DRIVER, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#script-errors .line-error"))
        shot = Path(ARGS.screenshot or Path(ARGS.work) / "web.png")
        DRIVER.save_screenshot(str(shot))
        self.assertEqual(read_png(shot)[:2], (1280, DRIVER.execute_script("return window.innerHeight")))


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--screenshot", help="where the page's screenshot goes (default: WORK/web.png)")
    parser.add_argument("--results", help="a JSON file for the bundle size and the paint time per tick")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
