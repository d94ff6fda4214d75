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
from selenium.webdriver.support.ui import WebDriverWait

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


def render(description, ticks, frames_dir):
    """The renderer's frames of a description: (exit code, stderr, [(w, h, rgb)...])."""
    shutil.rmtree(frames_dir, ignore_errors=True)
    run = subprocess.run([ARGS.render, "--ticks", str(ticks), "--frames", str(frames_dir), str(description)],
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
        const c = document.getElementById('display');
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
        shown = DRIVER.find_element(By.ID, "display").size
        self.assertEqual((shown["width"], shown["height"]), (width * 4, height * 4))
        self.assertEqual(DRIVER.execute_script(
            "return getComputedStyle(document.getElementById('display')).imageRendering"), "pixelated")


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
                "wasm_bytes": (site / "dotlume.wasm").stat().st_size,
                "wasm_gzip_bytes": len(zlib.compress((site / "dotlume.wasm").read_bytes(), 9)),
                "js_bytes": (site / "dotlume.js").stat().st_size,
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
