// <dotlume-display>: a dot-matrix display as a custom element.
//
// Every element of a page runs on the one WebAssembly module imported here, each with a board
// and a clock of its own. Its attributes and properties are the display's property table read
// from the module: an attribute is the property's name in kebab case (pixel-size for PixelSize)
// and its value the text a page writes; a property is the name in camel case (pixelSize) and
// its value the one a description writes. Every value goes through the core's own setters, so
// a value the display refuses fires "error" and changes nothing.
import DotlumeDisplayCore from "./dotlume-display-core.js";

const core = await DotlumeDisplayCore();
// The module behind every element, for a page that runs an element on a core of its own.
export const coreModule = core;

const ANNOUNCE_EVERY_MS = 500; // a screen reader hears at most one change of text in this time
const MAX_CATCH_UP_MS = 1000; // a page that was hidden does not run a backlog of ticks
const FALLBACK_LABEL = "Dot-matrix display";
// Attributes of the element itself; a property of the table that would take one of these names
// (or a name HTMLElement already has) is reachable through setProperty only.
const OWN_ATTRIBUTES = ["src", "label", "description", "controls", "autoplay", "script"];
const BOUNDS = ["Left", "Top", "Width", "Height"];

const kebab = (name) => name.replace(/([a-z0-9])([A-Z])/g, "$1-$2").replace(/([A-Z])([A-Z][a-z])/g, "$1-$2").toLowerCase();
const camel = (name) => name[0].toLowerCase() + name.slice(1);

// The table's rows that the element shows as attributes and properties, by attribute name.
function tableRows() {
  const rows = new Map();
  for (const row of JSON.parse(rowsOf("TDotlume"))) {
    const attribute = kebab(row.name), property = camel(row.name);
    if (row.kind === "Reference" || !row.stored || OWN_ATTRIBUTES.includes(attribute) || property in HTMLElement.prototype)
      continue;
    rows.set(attribute, { ...row, attribute, property });
  }
  return rows;
}

function rowsOf(className) {
  const probe = new core.DisplayCore();
  try {
    return probe.rows(className);
  } finally {
    probe.delete();
  }
}

const ROWS = tableRows();
const SCRIPT_ROW = JSON.parse(rowsOf("TVEDIridozav")).find((row) => row.name === "Code");

// "#rrggbb" as the display's colour number 0x00BBGGRR.
function cssColour(text) {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  return m ? parseInt(m[3] + m[2] + m[1], 16) : null;
}

// An attribute's text as the value a description writes; what does not convert is passed on as
// it is, for the core to refuse with its own message.
function fromText(row, text) {
  switch (row.kind) {
    case "Integer":
      return /^[+-]?\d+$/.test(text.trim()) ? Number(text) : text;
    case "Boolean":
      return text === "" || text === "true" ? true : text === "false" ? false : text;
    case "Set":
      return text.split(/[\s,]+/).filter((w) => w);
    case "Color": {
      const t = text.trim();
      return cssColour(t) ?? (/^(0x[0-9a-f]+|\d+)$/i.test(t) ? Number(t) : t);
    }
    case "Strings":
      return text.split(/\r?\n/);
    case "Font":
    case "Bitmap":
      return JSON.parse(text);
    default:
      return text;
  }
}

const cores = new FinalizationRegistry((c) => c.delete());

export class DotlumeDisplay extends HTMLElement {
  static get observedAttributes() { return [...ROWS.keys(), ...OWN_ATTRIBUTES]; }

  // The property rows behind the attributes: {name, kind, attribute, property, default, ...}.
  static get properties() { return [...ROWS.values()]; }

  constructor() {
    super();
    this._core = new core.DisplayCore();
    cores.register(this, this._core, this);
    this._playing = false;
    this._frameRequest = 0;
    this._lastTime = null;
    this._carryMs = 0;
    this._ready = Promise.resolve();
    this._text = null;
    this._speaking = false; // text set while the element is made is its start, not a change
    this._announced = null;
    this._lastAnnounce = -Infinity;
    this._announceTimer = 0;
    const root = this.attachShadow({ mode: "open" });
    root.innerHTML = `<style>
      :host { display: inline-block; line-height: 0; }
      :host([hidden]) { display: none; }
      canvas { image-rendering: pixelated; }
      .live { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; border: 0;
              overflow: hidden; clip: rect(0 0 0 0); clip-path: inset(50%); white-space: pre; }
    </style><canvas part="canvas" role="img"></canvas><div class="live" role="status" aria-live="polite" aria-atomic="true"></div>`;
    this._canvas = root.querySelector("canvas");
    this._context = this._canvas.getContext("2d");
    this._live = root.querySelector(".live");
    this.addEventListener("keydown", (e) => this._key(e));
    // Properties a page set before the element was defined.
    for (const name of [...[...ROWS.values()].map((r) => r.property), "script"]) {
      if (Object.prototype.hasOwnProperty.call(this, name)) {
        const value = this[name];
        delete this[name];
        this[name] = value;
      }
    }
    this._draw();
  }

  connectedCallback() {
    this._watchResolution();
    this._draw();
    if (!this._speaking) {
      this._live.textContent = this._text;
      this._announced = this._text;
      this._speaking = true;
    }
    if (this.hasAttribute("autoplay") && !matchMedia("(prefers-reduced-motion: reduce)").matches)
      this.play();
  }

  disconnectedCallback() {
    this.pause();
    this._resolution?.abort();
    clearTimeout(this._announceTimer);
    this._announceTimer = 0;
  }

  attributeChangedCallback(name, old, value) {
    if (name === "src") {
      if (value !== null)
        this._fetch(value);
      return;
    }
    if (name === "label") {
      this._label();
      return;
    }
    if (name === "description") {
      if (value === null)
        this._canvas.removeAttribute("aria-description");
      else
        this._canvas.setAttribute("aria-description", value);
      return;
    }
    if (name === "controls") {
      if (value !== null && !this.hasAttribute("tabindex"))
        this.tabIndex = 0;
      return;
    }
    if (name === "autoplay")
      return;
    this._applyAttribute(name, value);
  }

  // Runs the element on a core of the page's own: an object with the calls the element makes of
  // its own core (load, get, set, advance, step, now, takeEvents, text, width, height, frame),
  // which the page keeps and deletes. The element's own board is dropped.
  attachCore(other) {
    this.pause();
    if (cores.unregister(this))
      this._core.delete();
    this._core = other;
    this._text = null;
    this._draw();
  }

  // Draws the frame again, after its core was changed from outside the element.
  refresh() { this._draw(); }

  // A promise settled when the description src names is loaded (at once without src).
  get ready() { return this._ready; }
  get playing() { return this._playing; }
  // The element's clock in ms.
  get time() { return this._core.now(); }
  // The text the display shows, without markup, one line a line: what a screen reader hears.
  get text() { return this._core.text(); }

  // The frame as it stands, a copy at the display's own pixels.
  get frame() {
    return new ImageData(new Uint8ClampedArray(this._core.frame()), this._core.width(), this._core.height());
  }

  // The frame as an image file (PNG unless type says otherwise), at the display's own pixels.
  toBlob(type = "image/png", quality) {
    return new Promise((resolve) => this._canvas.toBlob(resolve, type, quality));
  }

  play() {
    if (this._playing)
      return;
    this._playing = true;
    this._set("AnimationEnabled", true, false);
    this._lastTime = null;
    this._frameRequest = requestAnimationFrame((t) => this._tick(t));
  }

  pause() {
    this._playing = false;
    cancelAnimationFrame(this._frameRequest);
    this._frameRequest = 0;
  }

  // One tick of the display's timer; false when it cannot tick (an AnimationDelay of 0).
  step() {
    const ticked = this._core.step();
    this._afterTicks();
    return ticked;
  }

  // Moves the element's clock on by ms, as playing for that long does; the ticks that ran.
  advance(ms) {
    const ticks = this._core.advance(ms);
    this._afterTicks();
    return ticks;
  }

  // A property of the table by its own name (PixelSize), with a description's value; false,
  // after an "error" event, when the display refuses it.
  setProperty(name, value) { return this._set(name, value, false); }
  getProperty(name) { return JSON.parse(this._core.get(name, false)); }

  // The animator's script, one line a line.
  get script() { return JSON.parse(this._core.get("Code", true)) ?? []; }
  set script(value) { this._set("Code", typeof value === "string" ? value.split(/\r?\n/) : value, true); }

  _set(name, value, animator, attribute) {
    const error = this._core.set(name, JSON.stringify(value), animator);
    if (!error && !animator && !BOUNDS.includes(name))
      this._keepBounds();
    this._draw();
    if (!error)
      return true;
    const { message, place } = JSON.parse(error);
    this._fail(message, attribute ? { ...place, attribute } : place);
    return false;
  }

  // A paint fits the size to the dot grid of the moment; the size an attribute asks for stays
  // asked for, as a description's is applied once more after its other properties.
  _keepBounds() {
    for (const name of BOUNDS) {
      const row = ROWS.get(name.toLowerCase()), text = this.getAttribute(row.attribute);
      if (text !== null)
        this._core.set(name, JSON.stringify(fromText(row, text)), false);
    }
  }

  _applyAttribute(name, value) {
    const row = name === "script" ? SCRIPT_ROW : ROWS.get(name);
    if (value === null)
      this._set(row.name, row.default, name === "script", name);
    else
      this._setText(row, value, name === "script", name);
  }

  _setText(row, text, animator = false, attribute) {
    let value;
    try {
      value = fromText(row, text);
    } catch (e) {
      const place = { property: row.name };
      this._fail(`${attribute ?? row.property}: ${e.message}`, attribute ? { ...place, attribute } : place);
      return false;
    }
    return this._set(row.name, value, animator, attribute);
  }

  _applyAttributes() {
    for (const { name, value } of [...this.attributes])
      if (name === "script" || ROWS.has(name))
        this._applyAttribute(name, value);
  }

  _fetch(src) {
    const url = new URL(src, document.baseURI);
    this._ready = fetch(url)
      .then((response) => {
        if (!response.ok)
          throw new Error(`${response.status} ${response.statusText}`);
        return response.text();
      })
      .then((text) => {
        if (this.getAttribute("src") !== src)
          return; // a later src took over
        const error = this._core.load(text);
        if (error) {
          const { message, place } = JSON.parse(error);
          this._fail(`${src}: ${message}`, { ...place, src });
          return;
        }
        this._draw();
        this._applyAttributes();
        if (this._playing)
          this._set("AnimationEnabled", true, false);
        this.dispatchEvent(new Event("load"));
      })
      .catch((e) => this._fail(`${src}: ${e.message}`, { src }));
  }

  _tick(time) {
    if (!this._playing)
      return;
    if (this._lastTime !== null) {
      const ms = Math.min(time - this._lastTime, MAX_CATCH_UP_MS) + this._carryMs;
      const whole = Math.floor(ms);
      this._carryMs = ms - whole;
      if (this._core.advance(whole) > 0)
        this._afterTicks();
    }
    this._lastTime = time;
    if (this._playing)
      this._frameRequest = requestAnimationFrame((t) => this._tick(t));
  }

  _afterTicks() {
    this._draw();
    for (const event of JSON.parse(this._core.takeEvents())) {
      if (event.type === "line")
        this.dispatchEvent(new CustomEvent("line", { detail: { line: event.line } }));
      else if (event.type === "end")
        this.dispatchEvent(new CustomEvent("end"));
      else
        this._fail(event.message, event.place);
    }
  }

  _fail(message, place) {
    if (place && place.stopped)
      this.pause();
    // As with a page's own errors, one that no listener cancels is reported on the console:
    // an attribute of the page's markup is applied before its script can listen.
    if (this.dispatchEvent(new CustomEvent("error", { detail: { message, place }, cancelable: true })))
      console.warn(`<dotlume-display${this.id ? ` id="${this.id}"` : ""}>: ${message}`);
  }

  _draw() {
    const w = this._core.width(), h = this._core.height();
    const resized = this._canvas.width !== w || this._canvas.height !== h;
    if (resized) {
      this._canvas.width = w;
      this._canvas.height = h;
    }
    // Each pixel of the display a whole number of device pixels, however the page is zoomed.
    const scale = Math.max(1, Math.round(devicePixelRatio)) / devicePixelRatio;
    this._canvas.style.width = `${w * scale}px`;
    this._canvas.style.height = `${h * scale}px`;
    // Only what changed since the last put; all of it when the canvas was sized again.
    const damage = this._core.damage();
    const [dx, dy, dw, dh] = resized ? [0, 0, w, h] : damage;
    if (w > 0 && h > 0 && dw > 0 && dh > 0) {
      // A view into the module's memory, put at once: the next call may move it.
      const view = this._core.frame();
      this._context.putImageData(new ImageData(new Uint8ClampedArray(view.buffer, view.byteOffset, view.length), w, h),
                                 0, 0, dx, dy, dw, dh);
    }
    this._textChanged();
  }

  // A page zoomed or moved to another screen has another device pixel ratio: size again.
  _watchResolution() {
    this._resolution?.abort();
    this._resolution = new AbortController();
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener("change", () => {
      this._draw();
      this._watchResolution();
    }, { once: true, signal: this._resolution.signal });
  }

  _label() {
    const first = (this._text ?? "").split("\n")[0].trim();
    this._canvas.setAttribute("aria-label", this.getAttribute("label") || first || FALLBACK_LABEL);
  }

  // The label follows the text at once; the live region at most once in ANNOUNCE_EVERY_MS,
  // always ending on the latest text. A scroll leaves the text as it is: nothing is read.
  _textChanged() {
    const text = this._core.text();
    if (text === this._text)
      return;
    this._text = text;
    this._label();
    if (!this._speaking) {
      this._live.textContent = text;
      this._announced = text;
      return;
    }
    if (!this._announceTimer)
      this._announce();
  }

  _announce() {
    this._announceTimer = 0;
    if (this._text === this._announced)
      return;
    // A timer may fire a little early: the rest of the time is waited out.
    const wait = this._lastAnnounce + ANNOUNCE_EVERY_MS - performance.now();
    if (wait > 0) {
      this._announceTimer = setTimeout(() => this._announce(), wait);
      return;
    }
    this._live.textContent = this._text;
    this._announced = this._text;
    this._lastAnnounce = performance.now();
  }

  _key(event) {
    if (!this.hasAttribute("controls") || event.key !== " " || event.target !== this)
      return;
    event.preventDefault();
    if (this._playing)
      this.pause();
    else
      this.play();
  }
}

for (const row of ROWS.values()) {
  Object.defineProperty(DotlumeDisplay.prototype, row.property, {
    get() { return this.getProperty(row.name); },
    set(value) {
      if (typeof value !== "string")
        this._set(row.name, value, false);
      else
        this._setText(row, value);
    },
    configurable: true,
    enumerable: true,
  });
}

if (!customElements.get("dotlume-display"))
  customElements.define("dotlume-display", DotlumeDisplay);
