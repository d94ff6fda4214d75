// The playground page: the display of one description on a canvas, its lines and script in two
// editors, its main properties as controls. Every change goes through the property table by
// name with a JSON value (Playground.set), as a description would write it.
"use strict";

const START_BOARD = {
  components: [
    {
      name: "Board", class: "TDotlume", properties: {
        Width: 480, Height: 80, PixelSize: "pix3x3", Theme: "led-amber",
        Font: { Name: "Dotlume 5x7", Height: -7, Color: "clYellow" },
        // Inverse, not bold: a bold 5x7 "m" lights its whole cell.
        Lines: ["  Hello from <inv> Dotlume </inv>", "  <u>type</u> your own lines"],
        SpecialEffects: ["spInverse", "spUnderline"],
        VEDIridozav: "Script", AnimationDelay: 60, AnimationRepeating: true,
      },
    },
    { name: "Script", class: "TVEDIridozav", properties: { Code: ["[HorzScroll(-1); ]"] } },
  ],
};

// The controls, in the order shown; each is built from its row of the property table.
const CONTROLS = [
  "Width", "Height", "Theme", "PixelSize", "PixelWidth", "PixelHeight", "PixelSpacing", "PixelShape", "DotStyle",
  "SpecialEffects", "Font", "LinesXOffset", "LinesYOffset", "BitmapXOffset", "BitmapYOffset",
  "LinesAnimMode", "BitmapAnimMode", "DisplayMode", "CharacterCells", "AnimationDelay",
  "AnimationRepeating", "Intensity", "BorderStyle", "BorderSpace", "Color", "PixelOff", "PixelOn",
  "Response", "RiseTime", "FallTime", "Contrast", "Backlight", "BacklightEdge", "BacklightFalloff",
];
const DOT_FONTS = ["Dotlume 5x7", "Dotlume 5x8"];
const MAX_CATCH_UP_MS = 1000; // a page that was hidden does not run a backlog of ticks

const $ = (id) => document.getElementById(id);

class Page {
  constructor(module) {
    this.module = module;
    this.pg = new module.Playground();
    this.canvas = $("display");
    this.ctx = this.canvas.getContext("2d");
    this.playing = true;
    this.lastTime = null;
    this.carryMs = 0;
    this.errors = [];
    this.resetStats();
    this.table = new Map(JSON.parse(this.pg.classInfo("TDotlume")).map((p) => [p.name, p]));
    this.controls = new Map();
    this.buildControls();
    this.wire();
    this.loadText(JSON.stringify(START_BOARD), "Board.json");
    requestAnimationFrame((t) => this.frame(t));
  }

  // Properties by name, values as JSON.
  get display() { return this.pg.displayName(); }
  getProp(component, name) { return JSON.parse(this.pg.get(component, name)); }
  setProp(component, name, value) {
    const error = this.pg.set(component, name, JSON.stringify(value));
    // The core's errors name the place already; others get it once.
    const place = `${component}.${name}: `;
    this.showMessage(error ? (error.startsWith(place) ? error : place + error) : "");
    this.draw();
    return !error;
  }

  loadText(text, fileName) {
    const error = this.pg.load(text);
    if (error) {
      this.showMessage(`${fileName}: ${error}`);
      return false;
    }
    this.fileName = fileName;
    this.resetStats();
    this.clearErrors();
    this.showMessage("");
    $("lines").value = this.getProp(this.display, "Lines").join("\n");
    const animator = this.pg.animatorName();
    $("script").value = animator ? this.getProp(animator, "Code").join("\n") : "";
    this.updateGutter();
    this.refreshControls();
    const w = this.pg.width();
    $("zoom").value = String(w <= 300 ? 3 : w <= 500 ? 2 : 1);
    if (this.playing)
      this.pg.set(this.display, "AnimationEnabled", "true");
    this.draw();
    return true;
  }

  // The page's clock moves the display's manual clock on; its timer ticks when due.
  frame(time) {
    if (this.playing && this.lastTime !== null) {
      const elapsed = Math.min(time - this.lastTime, MAX_CATCH_UP_MS) + this.carryMs;
      const whole = Math.floor(elapsed);
      this.carryMs = elapsed - whole;
      const start = performance.now();
      const ticks = this.pg.advance(whole);
      if (ticks > 0) {
        const ticked = performance.now();
        this.draw();
        this.count(start, ticked, ticks);
      }
      this.collectErrors();
    }
    this.lastTime = time;
    this.showStatus();
    requestAnimationFrame((t) => this.frame(t));
  }

  step() {
    this.setPlaying(false);
    const start = performance.now();
    if (!this.pg.step()) {
      this.showMessage("The display does not tick: its AnimationDelay is 0.");
      return;
    }
    const ticked = performance.now();
    this.draw();
    this.count(start, ticked, 1);
    this.collectErrors();
    this.refreshControls();
    this.showStatus();
  }

  // Paint time per tick: the module's tick (script line and paint), then the canvas copy.
  resetStats() { this.stats = { ticks: 0, totalMs: 0, moduleMs: 0, maxMs: 0 }; }

  count(start, ticked, ticks) {
    const ms = performance.now() - start;
    this.stats.ticks += ticks;
    this.stats.totalMs += ms;
    this.stats.moduleMs += ticked - start;
    this.stats.maxMs = Math.max(this.stats.maxMs, ms / ticks);
  }

  setPlaying(on) {
    this.playing = on;
    this.lastTime = null;
    this.carryMs = 0;
    if (on)
      this.pg.set(this.display, "AnimationEnabled", "true");
    $("play").classList.toggle("active", on);
    $("pause").classList.toggle("active", !on);
    this.refreshControls();
  }

  // The surface at its own size; the zoom is CSS only, without smoothing.
  draw() {
    const w = this.pg.width(), h = this.pg.height();
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    const zoom = Number($("zoom").value);
    this.canvas.style.width = `${w * zoom}px`;
    this.canvas.style.height = `${h * zoom}px`;
    if (w === 0 || h === 0)
      return;
    // A view into the module's memory, used at once: the next call may move it.
    const view = this.pg.frame();
    const pixels = new Uint8ClampedArray(view.buffer, view.byteOffset, view.length);
    this.ctx.putImageData(new ImageData(pixels, w, h), 0, 0);
  }

  showStatus() {
    const s = this.stats;
    const perTick = s.ticks ? (s.totalMs / s.ticks).toFixed(3) : "-";
    const running = this.getProp(this.display, "AnimationEnabled");
    const state = !running ? "stopped" : this.playing ? "playing" : "paused";
    $("status").textContent =
      `${this.display}: ${state}, clock ${this.pg.now()} ms, ${s.ticks} ticks, ${perTick} ms a tick ` +
      `(longest ${s.maxMs.toFixed(3)} ms), ${this.canvas.width}×${this.canvas.height} pixels`;
  }

  showMessage(text) { $("message").textContent = text; }

  // Script errors of ticks, each beside the line that raised it, named as dotlume-render does.
  collectErrors() {
    const fresh = JSON.parse(this.pg.takeErrors());
    if (fresh.length === 0)
      return;
    this.errors.push(...fresh);
    const last = fresh[fresh.length - 1];
    const where = last.animator ? `${last.display}: ${last.animator} line ${last.line}` : last.display;
    this.showMessage(`${where}: ${last.text}`);
    this.showLineErrors();
    // An error that stopped the board stops the page's play too, so Play is not left lit.
    if (this.playing && !this.getProp(this.display, "AnimationEnabled"))
      this.setPlaying(false);
    else
      this.refreshControls();
  }

  clearErrors() {
    this.errors = [];
    this.showLineErrors();
  }

  showLineErrors() {
    const box = $("script-errors");
    box.replaceChildren();
    const script = $("script");
    const top = script.offsetTop + script.clientTop + parseFloat(getComputedStyle(script).paddingTop);
    const lineHeight = parseFloat(getComputedStyle(script).lineHeight);
    const byLine = new Map();
    for (const e of this.errors)
      if (e.line >= 0)
        byLine.set(e.line, e);
    for (const [line, e] of byLine) {
      const mark = document.createElement("div");
      mark.className = "line-error";
      mark.dataset.line = String(line);
      mark.textContent = e.text;
      mark.title = `${e.display}: ${e.animator} line ${line}: ${e.text}`;
      mark.style.top = `${top + line * lineHeight - script.scrollTop}px`;
      box.append(mark);
    }
    this.updateGutter();
  }

  updateGutter() {
    const count = $("script").value.split("\n").length;
    const errorLines = new Set(this.errors.map((e) => e.line));
    const gutter = $("script-gutter");
    gutter.replaceChildren(...Array.from({ length: count }, (_, i) => {
      const d = document.createElement("div");
      d.textContent = String(i);
      if (errorLines.has(i))
        d.className = "error";
      return d;
    }));
    gutter.scrollTop = $("script").scrollTop;
  }

  linesEdited() { this.setProp(this.display, "Lines", $("lines").value.split("\n")); }

  scriptEdited() {
    const text = $("script").value;
    let animator = this.pg.animatorName();
    if (!animator && text === "")
      return;
    if (!animator)
      animator = JSON.parse(this.pg.ensureAnimator("Script")).name;
    this.clearErrors();
    if (this.setProp(animator, "Code", text.split("\n")) && this.playing)
      this.pg.set(this.display, "AnimationEnabled", "true");
  }

  buildControls() {
    const box = $("controls");
    for (const name of CONTROLS) {
      const p = this.table.get(name);
      if (!p)
        continue;
      const label = document.createElement("label");
      label.className = "control";
      const caption = document.createElement("span");
      caption.textContent = name;
      label.append(caption);
      const control = this.makeControl(p);
      label.append(control.element);
      box.append(label);
      this.controls.set(name, control);
    }
  }

  // One input per kind of property; show(value) puts a value in, and a change sets it.
  makeControl(p) {
    const set = (value) => this.setProp(this.display, p.name, value) && this.refreshControls();
    const el = (tag, props) => Object.assign(document.createElement(tag), props);
    switch (p.kind) {
    case "Enumeration": {
      const select = el("select", { id: `prop-${p.name}` });
      for (const v of p.values)
        select.append(el("option", { value: v, textContent: v }));
      select.addEventListener("change", () => set(select.value));
      return { element: select, show: (v) => { select.value = v; } };
    }
    case "Set": {
      const box = el("div", { className: "set", id: `prop-${p.name}` });
      const boxes = p.values.map((v) => {
        const check = el("input", { type: "checkbox", value: v });
        const l = el("label");
        l.append(check, v);
        box.append(l);
        return check;
      });
      const changed = () => set(boxes.filter((b) => b.checked).map((b) => b.value));
      boxes.forEach((b) => b.addEventListener("change", changed));
      return { element: box, show: (v) => boxes.forEach((b) => { b.checked = v.includes(b.value); }) };
    }
    case "Integer": {
      const input = el("input", { type: "number", min: p.min, max: p.max, step: 1, id: `prop-${p.name}` });
      input.addEventListener("change", () => {
        if (input.value !== "" && !set(Number(input.value)))
          this.refreshControls();
      });
      return { element: input, show: (v) => { input.value = v; } };
    }
    case "Boolean": {
      const input = el("input", { type: "checkbox", id: `prop-${p.name}` });
      input.addEventListener("change", () => set(input.checked));
      return { element: input, show: (v) => { input.checked = v; } };
    }
    case "Color": {
      // A name (clLime), #RRGGBB or a number 0x00BBGGRR, as a description writes it.
      const input = el("input", { type: "text", id: `prop-${p.name}`, placeholder: "clLime, #RRGGBB or 0x00BBGGRR" });
      const show = (v) => {
        input.value = typeof v === "number" ? `0x${v.toString(16).toUpperCase().padStart(8, "0")}` : v;
      };
      input.addEventListener("change", () => {
        const t = input.value.trim();
        const value = /^(0x[0-9a-f]+|\d+)$/i.test(t) ? Number(t) : t;
        if (!set(value))
          this.refreshControls();
      });
      return { element: input, show };
    }
    case "Font": {
      const box = el("div", { className: "set", id: `prop-${p.name}` });
      const family = el("select");
      for (const f of DOT_FONTS)
        family.append(el("option", { value: f, textContent: f }));
      const height = el("input", { type: "number", step: 1, title: "Height: negative for the capital's height" });
      box.append(family, height);
      family.addEventListener("change", () => set({ Name: family.value }));
      height.addEventListener("change", () => set({ Height: Number(height.value) }));
      return {
        element: box,
        show: (v) => {
          // A family the page has no face for is drawn in the first dot face.
          if (!DOT_FONTS.includes(v.Name))
            family.append(el("option", { value: v.Name, textContent: `${v.Name} (as ${DOT_FONTS[0]})` }));
          family.value = v.Name;
          height.value = v.Height;
        },
      };
    }
    default:
      return { element: el("span", { textContent: p.kind }), show: () => {} };
    }
  }

  refreshControls() {
    for (const [name, control] of this.controls)
      control.show(this.getProp(this.display, name));
    return true;
  }

  save() {
    const saved = JSON.parse(this.pg.save());
    if (saved.error) {
      this.showMessage(`Save: ${saved.error}`);
      return null;
    }
    download(new Blob([saved.text], { type: "application/json" }), this.fileName || "board.json");
    return saved.text;
  }

  exportPng() {
    this.canvas.toBlob((blob) => download(blob, `${this.display}.png`), "image/png");
  }

  async loadBoard(which) {
    if (which === "start")
      return this.loadText(JSON.stringify(START_BOARD), "Board.json");
    const response = await fetch(`boards/${which}.json`);
    return this.loadText(await response.text(), `${which}.json`);
  }

  wire() {
    $("play").addEventListener("click", () => this.setPlaying(true));
    $("pause").addEventListener("click", () => this.setPlaying(false));
    $("step").addEventListener("click", () => this.step());
    $("save").addEventListener("click", () => this.save());
    $("export").addEventListener("click", () => this.exportPng());
    $("zoom").addEventListener("change", () => this.draw());
    $("board").addEventListener("change", () => this.loadBoard($("board").value));
    $("load").addEventListener("change", async (e) => {
      const file = e.target.files[0];
      if (file)
        this.loadText(await file.text(), file.name);
      e.target.value = "";
    });
    $("lines").addEventListener("input", () => this.linesEdited());
    const script = $("script");
    script.addEventListener("input", () => { this.updateGutter(); this.scriptEdited(); });
    script.addEventListener("scroll", () => this.showLineErrors());
    this.setPlaying(true);
  }
}

function download(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

DotlumeModule().then((module) => {
  window.playground = new Page(module);
  document.body.dataset.ready = "true";
});
