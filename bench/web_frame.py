#!/usr/bin/python3
"""A web frame in headless Chromium: the playground module's tick + frame + putImageData,
against putImageData alone, the tick alone and (at 4K) a plain JavaScript loop that writes the
same frame. Two displays: the demo window's (755x215, 2x2 dots) and 3840x2160 of 1x1 dots,
half lit. Every frame is checked equal, pixel for pixel, before it is timed: the module's to
dotlume-render's PNG (with --render), the canvas's to the module's, the loop's to the module's.
The ways are timed in turns, round after round; printed are the medians of the rounds.

    bench/web_frame.py [--site build/tests/web/bundle/web] [--render build/Tools/dotlume-render]
                       [--rounds 9] [--json FILE]
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[1]

# Runs in the page: loads the module, then times each way for one display. arguments[0] is the
# display's description, arguments[1] the rounds, arguments[2] whether to time the JS loop.
PAGE_SCRIPT = r"""
const [text, rounds, withLoop, done] = arguments;
(async () => {
  if (!window.dotlume)
    window.dotlume = await (await import("./dotlume-display-core.js")).default();
  const pg = new window.dotlume.Playground();
  const error = pg.load(text);
  if (error) throw new Error(error);
  const w = pg.width(), h = pg.height();
  const canvas = document.createElement("canvas");
  canvas.width = w; canvas.height = h;
  document.body.replaceChildren(canvas);
  const ctx = canvas.getContext("2d");
  const view = () => { const v = pg.frame(); return new Uint8ClampedArray(v.buffer, v.byteOffset, v.length); };
  const first = view().slice();
  ctx.putImageData(new ImageData(view(), w, h), 0, 0);
  const put = ctx.getImageData(0, 0, w, h).data;
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  const checks = {canvasEqualsModule: same(put, first)};

  // The plain loop: each pixel from the dot under it, lit or unlit (1x1 dots without a margin).
  const lit = new Uint8Array(w * h);
  let on = 0, off = 0;
  if (withLoop) {
    const words = new Uint32Array(first.buffer);
    on = words[0]; off = words[0];
    for (let i = 0; i < words.length; ++i) if (words[i] !== on) { off = words[i]; break; }
    for (let i = 0; i < words.length; ++i) lit[i] = words[i] === on ? 1 : 0;
  }
  const out = new ImageData(w, h), outWords = new Uint32Array(out.data.buffer);
  const loop = () => { for (let i = 0; i < lit.length; ++i) outWords[i] = lit[i] ? on : off; };
  if (withLoop) { loop(); checks.loopEqualsModule = same(out.data, first); }

  const still = new ImageData(first, w, h);
  const ways = {
    "put": () => ctx.putImageData(still, 0, 0),
    "tick": () => pg.step(),
    "tick+frame+put": () => { pg.step(); ctx.putImageData(new ImageData(view(), w, h), 0, 0); },
  };
  if (withLoop) ways["js loop+put"] = () => { loop(); ctx.putImageData(out, 0, 0); };
  const times = Object.fromEntries(Object.keys(ways).map(k => [k, []]));
  const budgetMs = 150;
  for (let r = 0; r < rounds; ++r)
    for (const [name, f] of Object.entries(ways)) {
      f();
      let n = 0;
      const start = performance.now();
      while (performance.now() - start < budgetMs) { f(); ++n; }
      // A read of the canvas waits for every put to finish.
      ctx.getImageData(0, 0, 1, 1);
      times[name].push((performance.now() - start) / n);
    }
  pg.delete();
  // Per row: the sum of each byte times its place in the row, exact in a double.
  const sums = [];
  for (let y = 0; y < h; ++y) {
    let sum = 0;
    for (let i = 0; i < 4 * w; ++i) sum += first[4 * w * y + i] * (i + 1);
    sums.push(sum);
  }
  return {width: w, height: h, checks, rowSums: sums, times};
})().then(done, e => done({error: String(e && e.stack || e)}));
"""


def large_description():
    """3840x2160 dots of 1x1 without a margin, half of them lit at random (a fixed seed)."""
    seed, rows = 1, []
    for _ in range(2160):
        row = []
        for _ in range(3840 // 8):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            byte = (seed >> 16) & 0xFF
            row.append("".join("#" if byte >> (7 - k) & 1 else "." for k in range(8)))
        rows.append("".join(row))
    props = {"Width": 3840, "Height": 2160, "BorderSpace": 0, "PixelSize": "pix1x1", "PixelSpacing": 0,
             "DisplayMode": "dmBitmap", "Color": "clBlack", "PixelOff": "clGreen", "Bitmap": {"Rows": rows},
             "BitmapAnimMode": "amDynamic", "AnimationDelay": 16, "AnimationRepeating": True, "VEDIridozav": "Move"}
    # Each tick moves the picture a dot, so that each paints a new frame.
    move = {"name": "Move", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}}
    return json.dumps({"components": [{"name": "Large", "class": "TDotlume", "properties": props}, move]})


def rendered_rgb(render, description, work):
    """dotlume-render's first frame of the description as RGB bytes."""
    # The browser tests' PNG reader, so that both read frames alike.
    sys.path.insert(0, str(ROOT / "tests" / "web"))
    import test_playground as web_test
    path = Path(work) / "description.json"
    path.write_text(description)
    subprocess.run([render, "--png", str(Path(work) / "ref.png"), str(path)], check=True)
    return web_test.read_png(Path(work) / "ref.png")


def row_sums(width, height, rgb):
    """The page's row sums of the RGBA bytes that the RGB bytes make, alpha 255."""
    import numpy as np
    rgba = np.full((height, width, 4), 255, dtype=np.uint64)
    rgba[..., :3] = np.frombuffer(rgb, dtype=np.uint8).reshape(height, width, 3)
    weights = np.arange(1, 4 * width + 1, dtype=np.uint64)
    return [int(v) for v in rgba.reshape(height, 4 * width) @ weights]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", default=str(ROOT / "build" / "tests" / "web" / "bundle" / "web"))
    parser.add_argument("--render", help="dotlume-render, to check the demo's frame against")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "chromedriver")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--json")
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="dotlume-web-bench-"))
    site = work / "site"
    shutil.copytree(args.site, site)
    (site / "bench.html").write_text("<!doctype html><meta charset=utf-8><title>bench</title><body></body>")
    handler = functools.partial(type("Quiet", (http.server.SimpleHTTPRequestHandler,),
                                     {"log_message": lambda *a: None}), directory=str(site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    options = webdriver.ChromeOptions()
    options.binary_location = args.chromium
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={work / 'profile'}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
    driver.set_script_timeout(600)
    results, failed, status = {}, False, ""
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/bench.html")
        demo = (ROOT / "Main" / "Form1.json").read_text()
        for name, text, with_loop in (("demo", demo, False), ("3840x2160 1x1", large_description(), True)):
            r = driver.execute_async_script(PAGE_SCRIPT, text, args.rounds, with_loop)
            if "error" in r:
                raise SystemExit(f"{name}: {r['error']}")
            # The demo's text is set in the system's fonts, which the module has not: only the
            # picture's frame is the renderer's.
            if args.render and name != "demo":
                r["checks"]["moduleEqualsRenderer"] = row_sums(*rendered_rgb(args.render, text, work)) == r["rowSums"]
            r.pop("rowSums")
            results[name] = r
        # The playground itself at 4K, played for a few seconds: what its status line says.
        large = work / "large.json"
        large.write_text(large_description())
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        driver.find_element(By.ID, "load").send_keys(str(large))
        WebDriverWait(driver, 120).until(
            lambda d: d.execute_script("return window.playground.fileName === 'large.json'"))
        driver.find_element(By.ID, "play").click()
        time.sleep(5)
        status = driver.find_element(By.ID, "status").text
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print(f"| {'display':<14} | {'way':<16} | {'median ms':>9} | {'/ put alone':>11} |")
    print(f"|{'-' * 16}|{'-' * 18}|{'-' * 11}|{'-' * 13}|")
    for name, r in results.items():
        med = {k: statistics.median(v) for k, v in r["times"].items()}
        for way, ms in med.items():
            print(f"| {name:<14} | {way:<16} | {ms:>9.4f} | {ms / med['put']:>11.2f} |")
        for check, ok in r["checks"].items():
            failed |= not ok
            print(f"  {name}: {check}: {'yes' if ok else 'NO'}")
    print(f"the playground at 4K, playing: {status}")
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
