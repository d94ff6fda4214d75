// A page's script typed against the installed package: what compiles, and what must not.
import { DotlumeDisplay, type DotlumeErrorDetail } from "dotlume-display";

const made = document.createElement("dotlume-display");
const found: DotlumeDisplay | null = document.querySelector("dotlume-display");
made.pixelSize = "pix3x3";
made.theme = "led-amber";
made.dotStyle = "dsGlow";
made.lines = ["  Hello", "<b>bold</b>"];
made.lines = "one\ntwo";
made.script = ["[HorzScroll(-1); ]"];
made.pixelOn = "#ff8000";
made.specialEffects = ["spBold"];
made.font = { Name: "Dotlume 5x7", Height: -7 };
made.addEventListener("line", (e) => console.log(e.detail.line.toFixed(0)));
made.addEventListener("end", () => made.pause());
made.addEventListener("error", (e) => {
  const detail: DotlumeErrorDetail = e.detail;
  console.log(detail.message, detail.place.line ?? detail.place.property);
});
const ticked: boolean = made.step();
const ticks: number = made.advance(100);
const frame: ImageData = made.frame;
made.toBlob().then((blob) => console.log(blob?.size, ticked, ticks, frame.width, found?.time));
for (const row of DotlumeDisplay.properties)
  console.log(row.attribute, row.property, row.kind);
made.play();

// @ts-expect-error: no such theme
made.theme = "neon";
// @ts-expect-error: a line number, not a text
made.addEventListener("line", (e) => e.detail.line.toUpperCase());
// @ts-expect-error: step takes no argument
made.step(3);
