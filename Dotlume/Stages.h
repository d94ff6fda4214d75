#pragma once
// The stages of a paint, each a function of its inputs, in the order the display runs them:
// markup (lines -> cells), text image (cells -> one-bit image), grid fit and dot colours,
// wrap-around (scroll offsets -> wrapped offsets), composition (sources -> dot states) and the
// dot raster (dot states -> pixels). A display given a TDotSource (Dotlume/DotSource.h) reads
// its dot states from it in place of the composition. Internal: not installed.

#include <cstdint>
#include <vector>

#include "Dotlume/DotLevels.h"
#include "Dotlume/DotSource.h"
#include "Dotlume/DotStyles.h"
#include "Dotlume/Dotlume.h"
#include "Platform/BitRow.h"

namespace dotlume {

// Markup: every line (at most kMaxLines) into its cells (at most kMaxLineCells each). Open tags
// carry over from line to line; a NUL ends a line.
TCellLines ParseMarkup(const TStrings& lines);

// Text image: the cells rasterised line under line in font through engine, each cell styled by
// the effects that are on; in character cells, each character in a cell with an unlit gap after
// it and under its line. Lines that would not fit are left out. image becomes one bit.
void BuildTextImage(const TCellLines& cells, const TFont& font, IFontEngine& engine, TSpecialEffects effects,
                    bool blinkPhase, bool characterCells, TBitmap& image);

// Grid fit: whole dots of the pitch inside the border space, and the size that holds them.
struct TDotGrid {
    int PixelWidth = 0;
    int PixelHeight = 0;
    int Spacing = 0;
    int BorderSpace = 0;
    std::uint16_t Columns = 0;
    std::uint16_t Rows = 0;
    std::int32_t FitWidth = 0;
    std::int32_t FitHeight = 0;
    bool operator==(const TDotGrid&) const = default;
};
TDotGrid FitGrid(int width, int height, int pixelWidth, int pixelHeight, int spacing, int borderSpace);

// Dot colours: the lit colour is the unlit one blended toward the font colour by the intensity;
// a negative intensity swaps the two.
struct TDotColors {
    TColor On = 0;
    TColor Off = 0;
};
TDotColors BlendDotColors(TColor pixelOff, TColor fontColor, std::int8_t intensity);
// The blend when pixelOn is clNone; else pixelOn and pixelOff as they are, swapped by a negative
// intensity.
TDotColors DotColorsOf(TColor pixelOff, TColor pixelOn, TColor fontColor, std::int8_t intensity);

// Where the text image and the bitmap stand before scrolling, and what shows.
struct TSources {
    TDisplayMode Mode = dmText;
    int LinesX = 0, LinesY = 0;
    int BitmapX = 0, BitmapY = 0;
    TAnimMode LinesAnim = amDynamic;
    TAnimMode BitmapAnim = amDynamic;
    TBitmapCopyMode CopyMode = cmNotTransparent;
};

struct TScroll {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TScroll&) const = default;
};

// Wrap-around: brings each scroll axis back by one cycle (source size + dots) when an offset has
// left the grid, first beyond the near edge, then beyond the far one.
TScroll WrapAround(TScroll scroll, const TSources& sources, const TBitmap& text, const TBitmap& picture,
                   std::uint16_t columns, std::uint16_t rows);

// Composition: columns by rows dot states (1 unlit, 0 lit: see IsLit) with the sources placed at
// their offsets, the dynamic ones moved by scroll. ClearDotState, then PlaceSources.
void ComposeDotState(const TSources& sources, const TBitmap& text, const TBitmap& picture, TScroll scroll,
                     int columns, int rows, TBitmap& dotState);
// A one-bit dot state of columns by rows, every dot unlit: what a source reads its dots into.
void ClearDotState(int columns, int rows, TBitmap& dotState);
// The text image and the bitmap into a cleared dot state.
void PlaceSources(const TSources& sources, const TBitmap& text, const TBitmap& picture, TScroll scroll,
                  TBitmap& dotState);

// Damage: the dots a paint must draw again. States of one paint: the one-bit dot state and,
// for a source of levels, its levels (at least the dot state's size).
struct TDotStates {
    const TBitmap* Bits = nullptr;
    const TDotLevels* Levels = nullptr;
};
// The smallest rectangle of dots inside within where was and now differ; empty when none do.
// States that cannot be compared (other sizes, levels in one only) give within.
TRect ChangedDots(const TDotStates& was, const TDotStates& now, const TRect& within);

// Dot raster: how dots look. Style dsFlat draws Shape; the other styles draw round dots.
struct TDotLook {
    TPixelShape Shape = psSquare;
    TDotColors Colors;
    TColor Background = 0;
    TLCDBorder Border = bsLowered;
    TDotStyle Style = dsFlat;
};

// What the cells and the strip of unlit cells were drawn for: while it stays, they are kept.
struct TCellsKey {
    int PixelWidth = 0, PixelHeight = 0, Spacing = 0, StripWidth = 0;
    TPixelShape Shape = psSquare;
    TDotStyle Style = dsFlat;
    std::uint32_t On = 0, Off = 0, Background = 0; // pixel values
    TSurfaceFormat Format = sfXrgb32;
    bool operator==(const TCellsKey&) const = default;
};

// Images the raster reuses from paint to paint, so that their memory is not allocated again
// and, while the look stays, they are not drawn again.
struct TRasterScratch {
    TBitmap LitCell;
    TBitmap UnlitCell;
    TBitmap Strip;
    TGlowScratch Glow;
    TLevelCells Levels;
    TCellsKey CellsFor;
    bool CellsValid = false;
    bool LevelsValid = false; // Levels prepared for CellsFor
    // Flat square dots: the pixels of four dots a pitch each, for each nibble of dot states.
    std::vector<std::uint32_t> SquareNibbles;
    bool SquareNibblesValid = false; // made for CellsFor
};

// The whole frame into a 32-bit target of the grid's fitted size (or less, when the surface is
// cut): background, bevel, then every dot of dotState inside the border space. With levels
// (one byte a dot, at least dotState's size; see Dotlume/DotLevels.h) each dot is drawn at its
// level instead of lit or unlit; dotState then holds lit where the level is above 0.
void RenderFrame(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                 TRasterScratch& scratch, const TDotLevels* levels = nullptr);
// Over a frame that RenderFrame drew of the same grid and look into the same target, with the
// dot states changed only inside dots (columns and rows): draws again just the pixels those
// dots cover, with the halos that reach past them, as RenderFrame would draw them now. Returns
// those pixels of the target, empty when it drew none.
TRect RenderFramePart(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                      TRasterScratch& scratch, const TDotLevels* levels, const TRect& dots);
// A disabled display: background and bevel only.
void RenderBlankFrame(TBitmap& target, TColor background, TLCDBorder border);
// Only the dots, from the target's top-left corner, as far as the target reaches.
void RenderDots(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                TRasterScratch& scratch, const TDotLevels* levels = nullptr);

// Paints a cell image: background, then the dot shape over the whole cell.
void DrawDotCell(TBitmap& cell, TPixelShape shape, TColor dotColor, TColor backColor);

} // namespace dotlume
