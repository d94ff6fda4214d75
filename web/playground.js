// The playground page: the display of one description in a <dotlume-display>, its lines and
// script in two editors, its main properties as controls. The element runs the page's board
// (PlaygroundCore): its clock, its frames and its text for screen readers are the element's.
// Every change goes through the property table by name with a JSON value (Playground.set), as a
// description would write it.
import { coreModule } from "./dotlume-display.js";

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

// The device boards of the menu: a character panel as a description, an OLED by its panel.
const HEART = ".#.#. ##### ##### ##### .###. ..#.. ..... .....";
const LCD_LINES = {
  "16x2": ["Hello, [c0] world", "from Dotlume"],
  "20x4": ["Hello, [c0] world!", "A 20x4 panel on its", "HD44780 controller,", "typed in the page."],
};
const lcdBoard = (panel) => ({
  components: [
    { name: "Panel", class: "TDotlume", properties: { Theme: "lcd-green", PixelSize: "pix3x3" } },
    {
      name: "Lcd", class: "TLcdController", properties: {
        Display: "Panel", Panel: panel, Lines: LCD_LINES[panel], CustomChars: [HEART], Cursor: true, Blink: true,
      },
    },
  ],
});
const GRAPHIC_PANELS = { oled: "ssd1306-128x64", sh1106: "sh1106-128x64", ssd1327: "ssd1327-128x128", matrix: "max7219-32x8" };
const OLED_DRAWING = [
  "roundrect 0 0 128 64 6",
  "text 8 6 \"Dotlume OLED\"",
  "fillcircle 24 38 12",
  "circle 56 38 12",
  "filltriangle 76 50 100 26 124 50",
  "line 8 56 120 56",
].join("\n");
const DRAWINGS = {
  oled: OLED_DRAWING,
  sh1106: OLED_DRAWING,
  ssd1327: [
    "roundrect 0 0 128 128 10",
    "text 10 8 \"Dotlume SSD1327\"",
    "fillcircle 40 60 20",
    "circle 88 60 20",
    "filltriangle 14 118 64 84 114 118",
    "line 8 24 120 24",
  ].join("\n"),
  matrix: ["text 1 0 \"Hi!\"", "fillcircle 27 3 3", "ink invert", "fillrect 0 7 32 1"].join("\n"),
};
const TRACES = {
  lcd: [
    "# the panel cleared, then text at the start of each row",
    "@1ms   cmd 0x01",
    "+2ms   cmd 0x80",
    "+50us  text \"Traced!\"",
    "+1ms   cmd 0xC0",
    "+50us  text \"line two\"",
  ].join("\n"),
  oled: [
    "# I2C at 0x3C: a window of 8 columns on page 0, then its bytes",
    "@0ms  i2c 0x3C 0x00 0x21 0 7 0x22 0 0",
    "+1ms  i2c 0x3C 0x40 0xFF 0x81 0xBD 0xA5 0xA5 0xBD 0x81 0xFF",
  ].join("\n"),
  sh1106: [
    "# I2C at 0x3C: page 0 from column 2 (the glass's first), then its bytes",
    "@0ms  i2c 0x3C 0x00 0xB0 0x02 0x10",
    "+1ms  i2c 0x3C 0x40 0xFF 0x81 0xBD 0xA5 0xA5 0xBD 0x81 0xFF",
  ].join("\n"),
  ssd1327: [
    "# I2C at 0x3C: a window of 8 dots (4 column bytes) by 4 rows, then 16 grey levels",
    "@0ms  i2c 0x3C 0x00 0x15 0 3 0x75 0 3",
    "+1ms  i2c 0x3C 0x40 0x01 0x23 0x45 0x67 0x89 0xAB 0xCD 0xEF 0xFE 0xDC 0xBA 0x98 0x76 0x54 0x32 0x10",
  ].join("\n"),
  matrix: [
    "# digit 1 of each of the four modules, the word for the furthest module first, then LOAD",
    "@0ms  spi16 0x0181 0x0142 0x0124 0x0118 load",
    "+1ms  spi16 0x0A03 0x0A03 0x0A03 0x0A03 load   # a quarter of the intensity",
  ].join("\n"),
};
const isGraphic = (kind) => Object.hasOwn(GRAPHIC_PANELS, kind);
const LCD_CONTROLS = ["Panel", "Rom", "Cursor", "Blink", "Backlight", "Lines", "CustomChars"];
const $ = (id) => document.getElementById(id);

// A sketch's display calls in the LiquidCrystal style, as the trace of the instructions and data
// they send: each call 50 us after the one before, clear and home 2 ms, begin 50 ms, delay(ms) a
// wait. The calls: begin(cols, rows), clear(), home(), setCursor(col, row), print("text" or a number),
// write(code), createChar(n, [8 rows]), cursor(), noCursor(), blink(), noBlink(), display(),
// noDisplay(), scrollDisplayLeft(), scrollDisplayRight(), leftToRight(), rightToLeft(),
// autoscroll(), noAutoscroll(), command(byte), delay(ms); "lcd." before them and ";" after are
// optional. Throws an Error naming the sketch line for anything else.
function sketchToTrace(text, panel) {
  const hex = (b) => `0x${b.toString(16).toUpperCase().padStart(2, "0")}`;
  const out = [];
  // The panel was set up at the moment the sketch starts: its first call waits for that.
  let wait = "+2ms ", control = 0x0C, entry = 0x06;
  const emit = (statement, after = "+50us") => { out.push(`${wait}${statement}`.trim()); wait = `${after} `; };
  const byte = (v, what) => {
    if (!Number.isInteger(v) || v < 0 || v > 255)
      throw new Error(`${what} is a byte, 0 to 255, not ${v}`);
    return v;
  };
  const calls = {
    // The library waits 50 ms for the supply to settle before it starts.
    begin: () => { wait = "+50ms "; emit("cmd 0x38"); emit("cmd 0x0C"); emit("cmd 0x01", "+2ms"); emit("cmd 0x06"); control = 0x0C; entry = 0x06; },
    clear: () => emit("cmd 0x01", "+2ms"),
    home: () => emit("cmd 0x02", "+2ms"),
    setCursor: (col, row) => {
      const cell = panel.cells[row]?.[col];
      if (!cell)
        throw new Error(`setCursor(${col}, ${row}) is outside the ${panel.name} panel`);
      if (cell.controller !== 0)
        throw new Error(`row ${row} of the ${panel.name} panel is on its second controller, which a sketch here does not reach`);
      emit(`cmd ${hex(0x80 | cell.address)}`);
    },
    print: (v) => {
      const t = typeof v === "number" ? String(v) : v;
      if (typeof t !== "string")
        throw new Error("print takes a text in double quotes or a number");
      for (const c of t) {
        const code = c.codePointAt(0);
        if (code < 0x20 || code > 0x7E)
          throw new Error(`print writes printable ASCII; write(${code}) sends another code`);
        emit(`data ${hex(code)}`);
      }
    },
    write: (v) => emit(`data ${hex(byte(v, "write's code"))}`),
    createChar: (n, rows) => {
      if (!Number.isInteger(n) || n < 0 || n > 7 || !Array.isArray(rows) || rows.length !== 8)
        throw new Error("createChar takes a location 0 to 7 and a list of 8 rows");
      emit(`cmd ${hex(0x40 | (n << 3))}`);
      for (const r of rows)
        emit(`data ${hex(byte(r, "a row") & 0x1F)}`);
    },
    command: (v) => emit(`cmd ${hex(byte(v, "command's byte"))}`),
    delay: (ms) => {
      if (!Number.isInteger(ms) || ms < 0 || ms > 3600000)
        throw new Error("delay takes whole milliseconds, 0 to an hour");
      wait = `+${ms}ms `;
    },
  };
  const flag = (bit, on, isEntry = false) => () => {
    if (isEntry)
      entry = on ? entry | bit : entry & ~bit;
    else
      control = on ? control | bit : control & ~bit;
    emit(`cmd ${hex(isEntry ? entry : control)}`);
  };
  Object.assign(calls, {
    display: flag(0x04, true), noDisplay: flag(0x04, false), cursor: flag(0x02, true), noCursor: flag(0x02, false),
    blink: flag(0x01, true), noBlink: flag(0x01, false), leftToRight: flag(0x02, true, true),
    rightToLeft: flag(0x02, false, true), autoscroll: flag(0x01, true, true), noAutoscroll: flag(0x01, false, true),
    scrollDisplayLeft: () => emit("cmd 0x18"), scrollDisplayRight: () => emit("cmd 0x1C"),
  });
  text.split("\n").forEach((line, i) => {
    const code = line.replace(/\/\/.*$/, "").trim();
    if (code === "")
      return;
    const m = /^(?:lcd\.)?([A-Za-z]+)\s*\((.*)\)\s*;?$/.exec(code);
    if (!m || !Object.hasOwn(calls, m[1]))
      throw new Error(`sketch line ${i + 1}: ${m ? `${m[1]}() is no LiquidCrystal call here` : `'${code}' is not a call`}`);
    let args;
    try {
      args = JSON.parse(`[${m[2].replace(/\b0x[0-9a-f]+\b|\b0b[01]+\b/gi, (n) => String(Number(n)))}]`);
    } catch {
      throw new Error(`sketch line ${i + 1}: the arguments of ${m[1]}() are not numbers, lists and double-quoted texts`);
    }
    try {
      calls[m[1]](...args);
    } catch (e) {
      throw new Error(`sketch line ${i + 1}: ${e.message}`);
    }
  });
  return out.join("\n");
}

const SKETCH = [
  "lcd.begin(16, 2);",
  "lcd.createChar(0, [0b00000, 0b01010, 0b11111, 0b11111, 0b01110, 0b00100, 0b00000, 0b00000]);",
  "lcd.setCursor(0, 0);",
  "lcd.print(\"Sketch \");",
  "lcd.write(0);",
  "lcd.setCursor(0, 1);",
  "lcd.print(42);",
  "lcd.blink();",
].join("\n");

// The element's core over the page's board: the display the board chose, its animator for the
// element's script, ticks counted for the status line, and script errors as the element's
// error events, named as dotlume-render names them.
class PlaygroundCore {
  constructor(page) { this.page = page; this.pg = page.pg; }

  component(animator) { return animator ? this.pg.animatorName() : this.pg.displayName(); }
  load(text) {
    const error = this.pg.load(text);
    return error ? JSON.stringify({ message: error, place: {} }) : "";
  }
  get(name, animator) {
    const c = this.component(animator);
    const value = c ? this.pg.get(c, name) : "null";
    return JSON.parse(value)?.error ? "null" : value;
  }
  set(name, json, animator) {
    let c = this.component(animator);
    if (!c)
      c = JSON.parse(this.pg.ensureAnimator("Script")).name;
    const error = this.pg.set(c, name, json);
    return error ? JSON.stringify({ message: error, place: { component: c, property: name } }) : "";
  }
  advance(ms) {
    this.start = performance.now();
    const ticks = this.pg.advance(ms);
    this.ticked = performance.now();
    this.ticks = ticks;
    if (ticks === 0)
      this.page.afterTicks();
    return ticks;
  }
  step() {
    this.start = performance.now();
    const ticked = this.pg.step();
    this.ticked = performance.now();
    this.ticks = ticked ? 1 : 0;
    return ticked;
  }
  now() { return this.pg.now(); }
  // Called by the element once it has drawn the ticks' frame.
  takeEvents() {
    if (this.ticks > 0)
      this.page.count(this.start, this.ticked, this.ticks);
    this.ticks = 0;
    const events = JSON.parse(this.pg.takeErrors()).map((e) => ({
      type: "error",
      message: `${e.animator ? `${e.display}: ${e.animator} line ${e.line}` : e.display}: ${e.text}`,
      place: { component: e.display, animator: e.animator, line: e.line, text: e.text,
               stopped: !JSON.parse(this.pg.get(e.display, "AnimationEnabled")) },
    }));
    this.page.afterTicks();
    return JSON.stringify(events);
  }
  text() { return this.pg.text(); }
  width() { return this.pg.width(); }
  height() { return this.pg.height(); }
  frame() { return this.pg.frame(); }
  damage() { return this.pg.damage(); }
}

class Page {
  constructor(module) {
    this.module = module;
    this.pg = new module.Playground();
    this.element = $("display");
    this.element.attachCore(new PlaygroundCore(this));
    this.element.addEventListener("error", (e) => this.elementError(e));
    this.playing = true;
    this.errors = [];
    this.imports = 0; // pictures taken, or refused, by the graphic board
    this.resetStats();
    this.table = new Map(JSON.parse(this.pg.classInfo("TDotlume")).map((p) => [p.name, p]));
    this.controls = new Map();
    this.buildControls();
    this.wire();
    this.loadText(JSON.stringify(START_BOARD), "Board.json");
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
    this.showDevice();
    this.draw();
    return true;
  }

  step() {
    this.setPlaying(false);
    if (!this.element.step()) {
      this.showMessage("The display does not tick: its AnimationDelay is 0.");
      return;
    }
    this.refreshControls();
    this.showStatus();
  }

  // After the element's ticks (or a move of the clock without one): the device's warnings,
  // the panel's text, the status line.
  afterTicks() {
    this.collectWarnings();
    this.describe();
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
    if (on)
      this.element.play();
    else
      this.element.pause();
    $("play").classList.toggle("active", on);
    $("pause").classList.toggle("active", !on);
    $("play").setAttribute("aria-pressed", String(on));
    $("pause").setAttribute("aria-pressed", String(!on));
    this.refreshControls();
  }

  // The element draws the surface at its own size; the zoom enlarges it without smoothing.
  draw() {
    this.element.refresh();
    this.element.style.zoom = $("zoom").value;
    this.describe();
    this.showStatus();
  }

  // The element names its picture by the text it shows; a graphic panel shows none, so it is
  // named. The character panel's rows are read back below it.
  describe() {
    const kind = this.pg.deviceKind();
    const label = { oled: "OLED panel", sh1106: "OLED panel", ssd1327: "grey OLED panel", matrix: "LED matrix" }[kind];
    if (label ? this.element.getAttribute("label") !== label : this.element.hasAttribute("label")) {
      if (label)
        this.element.setAttribute("label", label);
      else
        this.element.removeAttribute("label");
    }
    const text = kind === "lcd" ? this.pg.deviceText() : "";
    if (kind === "lcd" && $("lcd-text").textContent !== text)
      $("lcd-text").textContent = text;
  }

  showStatus() {
    const s = this.stats;
    const perTick = s.ticks ? (s.totalMs / s.ticks).toFixed(3) : "-";
    const running = this.getProp(this.display, "AnimationEnabled");
    const state = !running ? "stopped" : this.playing ? "playing" : "paused";
    $("status").textContent =
      `${this.display}: ${state}, clock ${this.pg.now()} ms, ${s.ticks} ticks, ${perTick} ms a tick ` +
      `(longest ${s.maxMs.toFixed(3)} ms), ${this.pg.width()}×${this.pg.height()} pixels`;
  }

  showMessage(text) { $("message").textContent = text; }

  collectWarnings() {
    const warnings = JSON.parse(this.pg.takeWarnings());
    if (warnings.length > 0)
      this.showMessage(`${this.deviceName()}: ${warnings[warnings.length - 1]}`);
  }

  // What happened in the page's own calls, the device's warnings and any script errors, as
  // the element takes them after its ticks.
  collectErrors() { this.element.advance(0); }

  // A script error of a tick, shown beside the line that raised it, named as dotlume-render does.
  elementError(event) {
    event.preventDefault();
    const { message, place } = event.detail;
    this.showMessage(message);
    if (place.text === undefined)
      return;
    this.errors.push({ display: place.component, animator: place.animator, line: place.line, text: place.text });
    this.showLineErrors();
    // An error that stopped the board stops the page's play too, so Play is not left lit.
    if (place.stopped && this.playing)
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
      // A control of several inputs is a group named by its legend; one input, by its label.
      const group = p.kind === "Set" || p.kind === "Font";
      const label = document.createElement(group ? "fieldset" : "label");
      label.className = "control";
      const caption = document.createElement(group ? "legend" : "span");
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
      const height = el("input", {
        type: "number", step: 1, title: "Height: negative for the capital's height",
      });
      height.setAttribute("aria-label", "Font height");
      family.setAttribute("aria-label", "Font family");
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
    this.element.toBlob().then((blob) => download(blob, `${this.display}.png`));
  }

  async loadBoard(which) {
    if (which === "start")
      return this.loadText(JSON.stringify(START_BOARD), "Board.json");
    if (which.startsWith("lcd-"))
      return this.loadText(JSON.stringify(lcdBoard(which.slice(4))), `Lcd${which.slice(4)}.json`);
    if (isGraphic(which))
      return this.loadGraphic(GRAPHIC_PANELS[which]);
    const response = await fetch(`boards/${which}.json`);
    return this.loadText(await response.text(), `${which}.json`);
  }

  // --- device boards ---

  deviceName() { return { lcd: "Lcd", oled: "OLED", sh1106: "OLED", ssd1327: "OLED", matrix: "LED matrix" }[this.pg.deviceKind()]; }

  loadGraphic(panel) {
    const error = this.pg.loadGraphic(panel);
    if (error) {
      this.showMessage(`${panel}: ${error}`);
      return false;
    }
    this.fileName = `${this.display}.json`;
    this.resetStats();
    this.clearErrors();
    this.showMessage("");
    $("lines").value = "";
    $("script").value = "";
    this.updateGutter();
    this.refreshControls();
    $("zoom").value = "1";
    if (this.playing)
      this.pg.set(this.display, "AnimationEnabled", "true");
    this.showDevice();
    $("oled-panel").value = panel;
    this.drawingEdited();
    return true;
  }

  // Shows the sections of the board's device, filled from its state.
  showDevice() {
    const kind = this.pg.deviceKind();
    $("lcd").hidden = kind !== "lcd";
    $("oled").hidden = !isGraphic(kind);
    $("trace").hidden = kind === "";
    if (kind !== "" && this.traceKind !== kind) {
      $("trace-text").value = TRACES[kind];
      this.traceKind = kind;
    }
    if (kind === "lcd")
      this.refreshLcd();
    if (isGraphic(kind) && this.drawingKind !== kind) {
      $("oled-draw").value = DRAWINGS[kind];
      this.drawingKind = kind;
    }
    // Sixteen grey levels where the panel shows them; a one-bit panel dithers.
    const grey = $("oled-dither").querySelector("option[value=grey]");
    grey.hidden = grey.disabled = kind !== "ssd1327";
    if (grey.disabled && $("oled-dither").value === "grey")
      $("oled-dither").value = "floyd-steinberg";
  }

  refreshLcd() {
    for (const name of LCD_CONTROLS) {
      const value = this.getProp("Lcd", name);
      const input = $(`lcd-${name}`);
      if (input.type === "checkbox")
        input.checked = value;
      else if (Array.isArray(value))
        input.value = value.join("\n");
      else
        input.value = value;
    }
  }

  lcdEdited(name) {
    const input = $(`lcd-${name}`);
    const value = input.type === "checkbox" ? input.checked
      : input.tagName === "TEXTAREA" ? (input.value === "" ? [] : input.value.split("\n")) : input.value;
    // A panel of another size sizes the display again.
    if (this.setProp("Lcd", name, value) && input.tagName !== "TEXTAREA")
      this.refreshLcd();
    this.refreshControls();
  }

  drawingEdited() {
    if (!isGraphic(this.pg.deviceKind()))
      return;
    const error = this.pg.draw($("oled-draw").value);
    this.showMessage(error ? `Drawing: ${error.replace(/^drawing /, "")}` : "");
    this.draw();
  }

  playTrace(text, name) {
    const error = this.pg.playTrace(text, name);
    this.showMessage(error);
    this.collectErrors();
    this.draw();
    return !error;
  }

  // The browser decodes the picture and fits it to the panel, centred with its aspect kept;
  // the module dithers it to the panel's dots.
  async importImage(file) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(file);
    } catch (e) {
      this.showMessage(`${file.name}: the browser cannot read this picture (${e.message})`);
      this.imports = (this.imports ?? 0) + 1;
      return false;
    }
    const picture = JSON.parse(this.pg.picture());
    const fit = new OffscreenCanvas(picture.columns, picture.rows).getContext("2d");
    const scale = Math.min(picture.columns / bitmap.width, picture.rows / bitmap.height);
    const w = Math.max(1, Math.round(bitmap.width * scale)), h = Math.max(1, Math.round(bitmap.height * scale));
    fit.drawImage(bitmap, Math.floor((picture.columns - w) / 2), Math.floor((picture.rows - h) / 2), w, h);
    const rgba = fit.getImageData(0, 0, picture.columns, picture.rows).data;
    const error = this.pg.importImage(rgba, picture.columns, picture.rows, $("oled-dither").value,
      Number($("oled-threshold").value), $("oled-lit").value);
    this.imports = (this.imports ?? 0) + 1;
    if (error) {
      this.showMessage(`${file.name}: ${error}`);
      return false;
    }
    this.drawingEdited();
    return true;
  }

  // A framebuffer laid out as its code keeps it (mono1-msb, mono1-lsb, mono1-pages, grey2, grey4,
  // grey8), shown on the graphic board until the next drawing, picture or trace.
  showFramebuffer(bytes, width, height, layout, stride = 0) {
    const error = this.pg.framebuffer(bytes, width, height, layout, stride);
    this.showMessage(error ? `Framebuffer: ${error}` : "");
    this.draw();
    return !error;
  }

  runSketch() {
    const panel = this.panels.get(this.getProp("Lcd", "Panel"));
    let trace;
    try {
      trace = sketchToTrace($("lcd-sketch").value, panel);
    } catch (e) {
      this.showMessage(e.message);
      return false;
    }
    $("trace-text").value = trace;
    return this.playTrace(trace, "sketch");
  }

  wireDevices() {
    const panels = $("lcd-Panel");
    this.panels = new Map(JSON.parse(this.module.characterPanels()).map((p) => [p.name, p]));
    for (const p of this.panels.values())
      panels.append(Object.assign(document.createElement("option"), { value: p.name, textContent: p.name }));
    $("lcd-sketch").value = SKETCH;
    $("lcd-run").addEventListener("click", () => this.runSketch());
    const oleds = $("oled-panel");
    for (const p of JSON.parse(this.module.graphicPanels()))
      oleds.append(Object.assign(document.createElement("option"), { value: p.name, textContent: p.summary }));
    for (const name of LCD_CONTROLS)
      $(`lcd-${name}`).addEventListener(name === "Lines" || name === "CustomChars" ? "input" : "change", () => this.lcdEdited(name));
    oleds.addEventListener("change", () => this.loadGraphic(oleds.value));
    $("oled-draw").addEventListener("input", () => this.drawingEdited());
    $("oled-image").addEventListener("change", async (e) => {
      const file = e.target.files[0];
      if (file)
        await this.importImage(file);
      e.target.value = "";
    });
    $("trace-play").addEventListener("click", () => this.playTrace($("trace-text").value, "trace"));
    const readTrace = async (file) => {
      $("trace-text").value = await file.text();
      this.playTrace($("trace-text").value, file.name);
    };
    $("trace-load").addEventListener("change", async (e) => {
      const file = e.target.files[0];
      if (file)
        await readTrace(file);
      e.target.value = "";
    });
    const zone = $("trace");
    zone.addEventListener("dragover", (e) => { e.preventDefault(); zone.classList.add("dropping"); });
    zone.addEventListener("dragleave", () => zone.classList.remove("dropping"));
    zone.addEventListener("drop", async (e) => {
      e.preventDefault();
      zone.classList.remove("dropping");
      const file = e.dataTransfer.files[0];
      if (file)
        await readTrace(file);
    });
  }

  wire() {
    this.wireDevices();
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

window.playground = new Page(coreModule);
// The page's boards, for scripts and tests that build on them.
window.playground.presets = { start: START_BOARD, lcd: lcdBoard, drawing: OLED_DRAWING, drawings: DRAWINGS, sketch: SKETCH };
document.body.dataset.ready = "true";
