#pragma once
// Themes: named looks of a display (background, unlit and lit colour, border, dot style and
// shape), as panels of a kind look. A theme sets those properties and nothing else: the text,
// the font, the intensity (whose sign still swaps the colours) and the dot size stay.

#include <span>
#include <string_view>

#include "Dotlume/Dotlume.h"

namespace dotlume {

struct TTheme {
    std::string_view Name;    // "led-amber": what a description and --theme call it
    std::string_view Summary; // one line, for lists
    TColor Background;        // Color
    TColor Unlit;             // PixelOff
    TColor Lit;               // PixelOn; clNone keeps the blend
    TLCDBorder Border;        // BorderStyle
    TDotStyle Style;          // DotStyle
    TPixelShape Shape;        // PixelShape
};

// Every theme, "classic" (the look of a new display) first.
std::span<const TTheme> Themes();
// Their names in the same order, as a property's value names.
TEnumNames ThemeNames();
// nullptr for a name that is none of them.
const TTheme* FindTheme(std::string_view name);

// Sets the theme's properties on the display, then paints once under the repaint rule.
void ApplyTheme(TDotlume& display, const TTheme& theme);

} // namespace dotlume
