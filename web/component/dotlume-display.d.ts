// <dotlume-display>: a dot-matrix display as a custom element.
//
// Properties carry the values a component description writes; attributes are the same names in
// kebab case (pixel-size="pix3x3") with text values: integers, "true"/"false" (or present),
// enumeration names, sets as names apart by spaces, colours as "#rrggbb", a colour name
// ("clLime") or a number 0x00BBGGRR, lines one a line, Font and Bitmap as JSON.

/** A colour: a name ("clLime", "clNone"), a number 0x00BBGGRR, or (when set) "#rrggbb". */
export type DotlumeColor = string | number;

export interface DotlumeFont {
  Name?: string;
  Height?: number;
  Color?: DotlumeColor;
  Style?: Array<"fsBold" | "fsItalic" | "fsUnderline" | "fsStrikeOut">;
  Charset?: string;
  Pitch?: string;
}

export interface DotlumeBitmap {
  /** One string a row, "#" for a lit dot and "." for an unlit one. */
  Rows: string[];
}

/** Where an error stands: the component and property, or the script line; the attribute or src. */
export interface DotlumeErrorPlace {
  component?: string;
  property?: string;
  pointer?: string;
  animator?: string;
  line?: number;
  column?: number;
  stopped?: boolean;
  attribute?: string;
  src?: string;
}

export interface DotlumeErrorDetail {
  message: string;
  place: DotlumeErrorPlace;
}

/** A row of the display's property table, as the element maps it. */
export interface DotlumePropertyRow {
  name: string;
  kind: "Integer" | "Boolean" | "Enumeration" | "Set" | "Color" | "Font" | "Strings" | "Bitmap" | "Text";
  attribute: string;
  property: string;
  min?: number;
  max?: number;
  values?: string[];
  stored: boolean;
  default: unknown;
}

export interface DotlumeDisplayEventMap extends Omit<HTMLElementEventMap, "error" | "load"> {
  /** A script line ran; line counts from 0, as GotoLine does. */
  line: CustomEvent<{ line: number }>;
  /** The script reached its end. */
  end: CustomEvent<undefined>;
  /** A value was refused, src did not load, or a script line failed; reported on the console unless cancelled. */
  error: CustomEvent<DotlumeErrorDetail>;
  /** The description src names was loaded. */
  load: Event;
}

/** The calls an element makes of its core; values and errors as JSON text. */
export interface DotlumeCore {
  load(text: string): string;
  get(property: string, animator: boolean): string;
  set(property: string, json: string, animator: boolean): string;
  advance(ms: number): number;
  step(): boolean;
  now(): number;
  takeEvents(): string;
  text(): string;
  width(): number;
  height(): number;
  frame(): Uint8Array;
  /** [left, top, width, height] of the pixels changed since the last call. */
  damage(): number[];
}

/** The WebAssembly module behind every element. */
export const coreModule: unknown;

export class DotlumeDisplay extends HTMLElement {
  /** The rows of the property table behind the attributes and properties. */
  static readonly properties: DotlumePropertyRow[];

  /** Settled once the description src names is loaded. */
  readonly ready: Promise<void>;
  readonly playing: boolean;
  /** The element's own clock, in ms. */
  readonly time: number;
  /** The text the display shows, without markup, one line a line. */
  readonly text: string;
  /** A copy of the frame at the display's own pixels. */
  readonly frame: ImageData;

  /** The animator's script, one command line a line; a string is split at its line breaks. */
  script: string[] | string;

  left: number;
  top: number;
  width: number;
  height: number;
  theme: "classic" | "lcd-green" | "lcd-blue" | "led-amber" | "led-red" | "led-green" | "oled-white" | "oled-blue" | "vfd-cyan";
  animationDelay: number;
  animationEnabled: boolean;
  animationRepeating: boolean;
  backlight: boolean;
  backlightEdge: "beLeft" | "beTop" | "beRight" | "beBottom";
  backlightFalloff: number;
  bitmap: DotlumeBitmap;
  bitmapCopyMode: "cmNotTransparent" | "cmTransparent";
  bitmapAnimMode: "amDynamic" | "amStatic";
  bitmapXOffset: number;
  bitmapYOffset: number;
  borderSpace: number;
  borderStyle: "bsLowered" | "bsNone" | "bsRaised";
  characterCells: boolean;
  color: DotlumeColor;
  contrast: number;
  displayMode: "dmText" | "dmBitmap" | "dmBoth";
  dotStyle: "dsFlat" | "dsSmooth" | "dsGlow" | "dsBloom";
  font: DotlumeFont;
  intensity: number;
  /** The display's lines with their markup; a string is split at its line breaks. */
  lines: string[] | string;
  linesAnimMode: "amDynamic" | "amStatic";
  linesXOffset: number;
  linesYOffset: number;
  pixelHeight: number;
  pixelOff: DotlumeColor;
  pixelOn: DotlumeColor;
  pixelShape: "psSquare" | "psRound";
  pixelSize:
    | "pixCustom" | "pix1x1" | "pix2x2" | "pix3x3" | "pix4x4" | "pix5x5"
    | "pix6x6" | "pix7x7" | "pix8x8" | "pix9x9" | "pix10x10" | "pix11x11"
    | "pix12x12" | "pix13x13" | "pix14x14" | "pix15x15" | "pix16x16";
  pixelSpacing: number;
  pixelWidth: number;
  response: "rtInstant" | "rtPassiveLCD" | "rtActiveLCD" | "rtLED" | "rtOLED" | "rtVFD";
  riseTime: number;
  fallTime: number;
  specialEffects: Array<"spBlink" | "spBold" | "spInverse" | "spItalic" | "spUnderline" | "spStrike">;
  enabled: boolean;
  visible: boolean;
  showHint: boolean;
  hint: string;
  tag: number;

  /** Runs the display's timer on the element's clock, moved by requestAnimationFrame. */
  play(): void;
  pause(): void;
  /** One tick of the display's timer; false when it cannot tick (an AnimationDelay of 0). */
  step(): boolean;
  /** Moves the element's clock on by ms, as playing that long does; the ticks that ran (1 when
   * none ran but dots on their way to their level were drawn again). */
  advance(ms: number): number;
  /** A property of the table by its own name (PixelSize); false, after an error event, when refused. */
  setProperty(name: string, value: unknown): boolean;
  getProperty(name: string): unknown;
  /** The frame as an image file, PNG unless type says otherwise. */
  toBlob(type?: string, quality?: number): Promise<Blob | null>;
  /** Runs the element on a core of the page's own, which the page keeps; the element's own is dropped. */
  attachCore(core: DotlumeCore): void;
  /** Draws the frame again, after its core was changed from outside the element. */
  refresh(): void;

  addEventListener<K extends keyof DotlumeDisplayEventMap>(type: K,
    listener: (this: DotlumeDisplay, ev: DotlumeDisplayEventMap[K]) => unknown,
    options?: boolean | AddEventListenerOptions): void;
  addEventListener(type: string, listener: EventListenerOrEventListenerObject,
    options?: boolean | AddEventListenerOptions): void;
  removeEventListener<K extends keyof DotlumeDisplayEventMap>(type: K,
    listener: (this: DotlumeDisplay, ev: DotlumeDisplayEventMap[K]) => unknown,
    options?: boolean | EventListenerOptions): void;
  removeEventListener(type: string, listener: EventListenerOrEventListenerObject,
    options?: boolean | EventListenerOptions): void;
}

declare global {
  interface HTMLElementTagNameMap {
    "dotlume-display": DotlumeDisplay;
  }
}
