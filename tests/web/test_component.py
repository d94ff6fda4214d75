#!/usr/bin/python3
"""<dotlume-display> in headless Chromium, against dotlume-render.

    test_component.py --site DIR --render PATH --work DIR

DIR is the built package (build-web/web/component). Serves it from 127.0.0.1 beside pages of
the test's own, drives the elements from page script, and compares their canvases with the
renderer's frames of the same description, pixel for pixel.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import shutil
import sys
import threading
import time
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

import test_playground as playground

HERE = Path(__file__).resolve().parent
ARGS = None
SERVER = None
DRIVER = None

# Two elements on one page: one from a description file, one from attributes alone.
PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>two displays</title>
<script type="module">
  import { DotlumeDisplay } from "./dotlume-display.js";
  window.DotlumeDisplay = DotlumeDisplay;
  window.seen = { file: [], attrs: [] };
  for (const id of ["file", "attrs"])
    for (const type of ["line", "end", "error"])
      document.getElementById(id).addEventListener(type, (e) => window.seen[id].push({ type, detail: e.detail }));
  window.spoken = [];
  const live = document.getElementById("attrs").shadowRoot.querySelector("[aria-live]");
  new MutationObserver(() => window.spoken.push([performance.now(), live.textContent]))
    .observe(live, { childList: true, characterData: true, subtree: true });
  Promise.all([...document.querySelectorAll("dotlume-display")].map((e) => e.ready))
    .then(() => { document.body.dataset.ready = "true"; });
</script></head>
<body>
<dotlume-display id="file" src="board.json"></dotlume-display>
<dotlume-display id="attrs" width="120" height="24" pixel-size="pix2x2" theme="led-red"
  font='{"Name": "Dotlume 5x7", "Height": -7}'
  lines="  Two lines&#10;second" script="[HorzScroll(-1); ]&#10;[HorzScroll(-1); ]&#10;[GotoLine(0); ]"
  animation-delay="40"></dotlume-display>
</body></html>
"""

# What the attributes of #attrs say, as a description writes it, in the same order.
ATTRS = {"Width": 120, "Height": 24, "PixelSize": "pix2x2", "Theme": "led-red",
         "Font": {"Name": "Dotlume 5x7", "Height": -7},
         "Lines": ["  Two lines", "second"], "VEDIridozav": "Script", "AnimationDelay": 40}
SCRIPT = ["[HorzScroll(-1); ]", "[HorzScroll(-1); ]", "[GotoLine(0); ]"]


def described(properties, code):
    return {"components": [
        {"name": "Display", "class": "TDotlume", "properties": properties},
        {"name": "Script", "class": "TVEDIridozav", "properties": {"Code": code}}]}


def setUpModule():
    global SERVER, DRIVER
    work = Path(ARGS.work)
    shutil.rmtree(work, ignore_errors=True)
    site = work / "site"
    site.mkdir(parents=True)
    for entry in Path(ARGS.site).iterdir():
        (site / entry.name).symlink_to(entry.resolve())
    shutil.copy(HERE / "board.json", site / "board.json")
    (site / "two.html").write_text(PAGE)
    handler = functools.partial(playground.QuietHandler, directory=str(site))
    SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()
    options = webdriver.ChromeOptions()
    options.binary_location = ARGS.chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--force-device-scale-factor=1", f"--user-data-dir={work / 'profile'}", "--window-size=1280,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    DRIVER = webdriver.Chrome(service=Service(ARGS.chromedriver), options=options)


def tearDownModule():
    if DRIVER:
        DRIVER.quit()
    if SERVER:
        SERVER.shutdown()


def open_page(name="two.html"):
    DRIVER.get(f"http://127.0.0.1:{SERVER.server_address[1]}/{name}")
    WebDriverWait(DRIVER, 30).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))


def js(script, *args):
    return DRIVER.execute_script(script, *args)


def canvas(element_id):
    width, height, b64 = js("""
        const c = document.getElementById(arguments[0]).shadowRoot.querySelector('canvas');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4)
            s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return [c.width, c.height, btoa(s)];""", element_id)
    return width, height, base64.b64decode(b64)


def steps(element_id, ticks):
    """The element's canvas now and after each of ticks calls of step()."""
    frames = [canvas(element_id)]
    for _ in range(ticks):
        js("document.getElementById(arguments[0]).step()", element_id)
        frames.append(canvas(element_id))
    return frames


def write(name, description):
    path = Path(ARGS.work) / name
    path.write_text(json.dumps(description))
    return path


class Frames(playground.PixelTest):
    def setUp(self):
        open_page()

    def test_element_from_a_file_runs_as_the_renderer_runs_it(self):
        self.assertFramesEqual(HERE / "board.json", steps("file", 14), "file")
        # The frame snapshot is the canvas.
        w, h, rgba = js("const f = document.getElementById('file').frame; return [f.width, f.height, Array.from(f.data)];")
        self.assertEqual((w, h, bytes(v for i, v in enumerate(rgba) if i % 4 != 3)), canvas("file"))
        png = js("""return document.getElementById('file').toBlob()
            .then((b) => b.arrayBuffer()).then((a) => btoa(String.fromCharCode(...new Uint8Array(a))));""")
        (Path(ARGS.work) / "blob.png").write_bytes(base64.b64decode(png))
        self.assertEqual(playground.read_png(Path(ARGS.work) / "blob.png"), canvas("file"))

    def test_two_elements_keep_their_own_clocks(self):
        attrs_before, file_before = canvas("attrs"), canvas("file")
        steps("file", 3)
        self.assertEqual(canvas("attrs"), attrs_before)
        self.assertEqual(js("return document.getElementById('attrs').time"), 0)
        file_after = canvas("file")
        self.assertNotEqual(file_after, file_before)
        steps("attrs", 2)
        self.assertEqual(canvas("file"), file_after)
        self.assertEqual(js("return [document.getElementById('file').time, document.getElementById('attrs').time]"),
                         [3 * 40, 2 * 40])
        # Playing one moves its clock alone.
        js("document.getElementById('attrs').play()")
        WebDriverWait(DRIVER, 5).until(lambda d: js("return document.getElementById('attrs').time") > 400)
        js("document.getElementById('attrs').pause()")
        self.assertEqual(js("return document.getElementById('file').time"), 3 * 40)
        self.assertEqual(canvas("file"), file_after)

    def test_attributes_and_properties_set_the_display_as_a_description_does(self):
        self.assertFramesEqual(write("attrs.json", described(ATTRS, SCRIPT)), steps("attrs", 4), "attrs")
        open_page()
        js("""const e = document.getElementById('attrs');
              e.setAttribute('theme', 'lcd-blue');
              e.setAttribute('lines', 'Changed\\n<b>bold</b> line');
              e.setAttribute('special-effects', 'spBold spUnderline');
              e.setAttribute('pixel-on', '#ff8000');
              e.pixelShape = 'psSquare';
              e.linesYOffset = 1;""")
        changed = dict(ATTRS, Theme="lcd-blue", Lines=["Changed", "<b>bold</b> line"],
                       SpecialEffects=["spBold", "spUnderline"], PixelOn=0x0080FF, PixelShape="psSquare",
                       LinesYOffset=1)
        self.assertEqual(js("return window.seen.attrs"), [])
        self.assertFramesEqual(write("changed.json", described(changed, SCRIPT)), steps("attrs", 3), "changed")
        self.assertEqual(js("return [document.getElementById('attrs').theme, document.getElementById('attrs').lines]"),
                         ["lcd-blue", ["Changed", "<b>bold</b> line"]])

    def test_a_refused_value_fires_error_and_changes_nothing(self):
        DRIVER.get_log("browser")
        before = canvas("attrs")
        for attribute, value in (("pixel-size", "pix99x99"), ("width", "wide"), ("lines-x-offset", "300"),
                                 ("font", "{not json")):
            js("document.getElementById('attrs').setAttribute(arguments[0], arguments[1])", attribute, value)
            errors = js("return window.seen.attrs.splice(0)")
            self.assertEqual([e["type"] for e in errors], ["error"], attribute)
            self.assertEqual(errors[0]["detail"]["place"]["attribute"], attribute)
            self.assertEqual(canvas("attrs"), before, attribute)
        # An error no listener cancels is reported on the console, with its element.
        js("document.getElementById('file').addEventListener('error', (e) => e.preventDefault());"
           "document.getElementById('file').setAttribute('dot-style', 'dsNone')")
        warned = [e["message"] for e in DRIVER.get_log("browser") if "dotlume-display.js" in e["message"]]
        self.assertEqual(len(warned), 4, warned)
        self.assertIn('dotlume-display id=\\"attrs\\">: Display.PixelSize: unknown value', warned[0])
        self.assertEqual(js("return document.getElementById('attrs').pixelSize"), "pix2x2")

    def test_attributes_are_the_property_table(self):
        # Every row of the table but references is an attribute and a property, and the
        # declarations name each one.
        rows = js("return DotlumeDisplay.properties.map((r) => [r.name, r.attribute, r.property, r.kind, r.values])")
        names = [r[0] for r in rows]
        for expected in ("Theme", "Lines", "Width", "Height", "PixelSize", "DotStyle", "PixelOn", "PixelOff",
                         "LinesXOffset", "SpecialEffects", "Font"):
            self.assertIn(expected, names)
        self.assertNotIn("VEDIridozav", names)
        self.assertNotIn("About", names)
        self.assertIn(["LinesXOffset", "lines-x-offset", "linesXOffset", "Integer", []], rows)
        declared = (Path(ARGS.site) / "dotlume-display.d.ts").read_text()
        for name, _, prop, kind, values in rows:
            found = re.search(rf"^  {prop}:([^;]*);", declared, re.M)
            self.assertTrue(found, f"the declarations do not name {prop}")
            if kind in ("Enumeration", "Set"):
                self.assertEqual(re.findall(r'"([^"]+)"', found.group(1)), values, f"the values of {prop}")
        # The guide's table names every attribute with its property, and no other.
        guide = (HERE.parent.parent / "docs" / "user-guide.md").read_text()
        table = guide[guide.index("| Attribute | Property | Value |"):]
        table = table[:table.index("\n\n")]
        documented = {}
        for line in table.split("\n")[2:]:
            attributes, properties = (re.findall(r"`([^`]+)`", cell) for cell in line.split("|")[1:3])
            self.assertEqual(len(attributes), len(properties), line)
            documented.update(zip(attributes, properties))
        self.assertEqual(documented, {attribute: prop for _, attribute, prop, _, _ in rows})


    def test_dots_on_their_way_move_on_between_ticks_as_the_renderers_frames_do(self):
        glass = {"Response": "rtPassiveLCD", "RiseTime": 120, "FallTime": 300, "Contrast": 60}
        for name, value in glass.items():
            self.assertTrue(js("return document.getElementById('attrs').setProperty(arguments[0], arguments[1])",
                               name, value), name)
        code, err, reference = playground.render(write("glass.json", described({**ATTRS, **glass}, SCRIPT)), 3,
                                                 Path(ARGS.work) / "glass-frames", "--fps", "50")
        self.assertEqual(code, 0, err)
        # Started as playing starts it, then moved on by hand, 20 ms a frame.
        js("const e = document.getElementById('attrs'); e.play(); e.pause();")
        frames = [canvas("attrs")]
        for _ in range(len(reference) - 1):
            js("document.getElementById('attrs').advance(20)")
            frames.append(canvas("attrs"))
        # No tick falls between 40 and 60 ms: what changed there was the glass alone.
        self.assertTrue(frames[2] != frames[3], "the dots on their way stood still between ticks")
        for k, (page, ref) in enumerate(zip(frames, reference)):
            self.assertSameFrame(page, ref, f"glass at {20 * k} ms")


class Page(unittest.TestCase):
    def test_example_page_runs_its_two_displays(self):
        DRIVER.get(f"http://127.0.0.1:{SERVER.server_address[1]}/example.html")
        WebDriverWait(DRIVER, 30).until(lambda d: js("return document.getElementById('board').time > 200"))
        board, sign = js("""return ['board', 'sign'].map((id) => {
            const e = document.getElementById(id);
            return [e.width, e.playing, e.shadowRoot.querySelector('canvas').getAttribute('aria-label')];
        });""")
        self.assertEqual(board[1:], [True, "Departures"])
        self.assertEqual(sign[1:], [False, "Welcome"])
        self.assertEqual(js("return document.getElementById('sign').time"), 0)

    def test_each_pixel_covers_whole_device_pixels(self):
        open_page()
        size = "const c = document.getElementById('attrs').shadowRoot.querySelector('canvas');" \
               "const r = c.getBoundingClientRect(); return [c.width, Math.round(r.width * devicePixelRatio)];"
        width, shown = js(size)
        self.assertEqual(shown, width)
        try:
            DRIVER.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 1280, "height": 1000, "deviceScaleFactor": 1.5, "mobile": False})
            js("document.getElementById('attrs').step()")
            self.assertEqual(js(size), [width, width * 2])
        finally:
            DRIVER.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_space_plays_and_pauses_only_with_controls(self):
        open_page()
        for element_id, focusable in (("attrs", True), ("file", False)):
            if focusable:
                js("document.getElementById(arguments[0]).setAttribute('controls', '')", element_id)
            self.assertEqual(js("const e = document.getElementById(arguments[0]); e.focus(); "
                                "return document.activeElement === e", element_id), focusable)
            key = "document.getElementById(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', {key: ' '}));" \
                  "return document.getElementById(arguments[0]).playing"
            self.assertEqual(js(key, element_id), focusable, element_id)
            self.assertFalse(js(key, element_id), element_id)

    def test_a_src_that_does_not_load_fires_error_and_keeps_the_board(self):
        open_page()
        before = canvas("file")
        for src in ("missing.json", "two.html"):
            js("window.seen.file = []; document.getElementById('file').setAttribute('src', arguments[0])", src)
            WebDriverWait(DRIVER, 5).until(lambda d: js("return window.seen.file.length > 0"))
            error = js("return window.seen.file[0]")
            self.assertEqual((error["type"], error["detail"]["place"]["src"]), ("error", src))
            self.assertTrue(error["detail"]["message"].startswith(src + ": "), error["detail"]["message"])
            self.assertEqual(canvas("file"), before)


class Events(unittest.TestCase):
    def setUp(self):
        open_page()

    def test_script_lines_and_end_fire_in_order(self):
        js("""const e = document.getElementById('attrs');
              e.script = '[HorzScroll(-1); ]\\n[VertScroll(1); ]\\n[HorzScroll(1); ]';
              for (let i = 0; i < 4; ++i) e.step();""")
        seen = [(e["type"], (e["detail"] or {}).get("line")) for e in js("return window.seen.attrs")]
        self.assertEqual(seen[:4], [("line", 0), ("line", 1), ("line", 2), ("end", None)])

    def test_a_failing_line_fires_error_with_its_place_as_the_renderer_names_it(self):
        js("""const e = document.getElementById('attrs');
              e.script = ['[HorzScroll(-1); ]', '[HorzScroll(1); ]', '[VertScroll(two); ]'];
              e.play();
              for (let i = 0; i < 3; ++i) e.step();""")
        errors = [e["detail"] for e in js("return window.seen.attrs") if e["type"] == "error"]
        self.assertEqual(len(errors), 1)
        self.assertEqual(errors[0]["place"]["line"], 2)
        self.assertEqual(errors[0]["place"]["animator"], "Script")
        self.assertFalse(js("return document.getElementById('attrs').playing"), "a stopped script pauses the element")
        code, err, _ = playground.render(write("bad.json", described(ATTRS, js("return document.getElementById('attrs').script"))),
                                         3, Path(ARGS.work) / "bad-frames")
        self.assertEqual(code, 0, err)
        self.assertIn(errors[0]["message"].split(": ", 1)[1], err)


class Accessibility(unittest.TestCase):
    def setUp(self):
        open_page()

    def tree(self):
        nodes = DRIVER.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        return [(n.get("role", {}).get("value"), n.get("name", {}).get("value")) for n in nodes
                if not n.get("ignored")]

    def test_canvas_is_an_image_named_by_its_text_or_label(self):
        tree = self.tree()
        self.assertIn(("image", "Two lines"), tree)
        self.assertIn(("image", "Blink bold inv gyp"), tree)
        js("document.getElementById('attrs').setAttribute('label', 'Arrivals')")
        js("document.getElementById('attrs').setAttribute('lines', 'Now boarding')")
        self.assertIn(("image", "Arrivals"), self.tree())
        js("document.getElementById('attrs').removeAttribute('label')")
        self.assertIn(("image", "Now boarding"), self.tree())
        # A picture says nothing to a reader: its description does.
        js("document.getElementById('file').setAttribute('description', 'a cross beside the text')")
        nodes = DRIVER.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        described = [n["description"]["value"] for n in nodes if n.get("description", {}).get("value")]
        self.assertEqual(described, ["a cross beside the text"])

    def test_live_region_reads_changes_of_text_at_most_twice_a_second(self):
        live = "return document.getElementById('attrs').shadowRoot.querySelector('[aria-live=polite]').textContent"
        self.assertEqual(js(live), "  Two lines\nsecond")
        self.assertIn("status", [r for r, _ in self.tree()])
        # Scrolling changes no text: nothing is read.
        js("for (let i = 0; i < 5; ++i) document.getElementById('attrs').step()")
        self.assertEqual(js("return window.spoken"), [])
        # A burst of changes: the first is read at once, the last when the half second is over.
        start = js("""const e = document.getElementById('attrs'), start = performance.now();
                      for (const t of ['One', 'Two', 'Three', 'Four']) e.lines = [t];
                      return start;""")
        WebDriverWait(DRIVER, 3).until(lambda d: len(js("return window.spoken")) >= 2)
        time.sleep(0.7)
        spoken = js("return window.spoken")
        self.assertEqual([t for _, t in spoken], ["One", "Four"])
        # The first was read after start, so the last not before half a second from then.
        self.assertGreaterEqual(spoken[1][0] - start, 499)
        texts = [n for r, n in self.tree() if r == "StaticText"]
        self.assertIn("Four", texts)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    ARGS, rest = parser.parse_known_args()
    playground.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
