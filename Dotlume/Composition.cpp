// The composition stage: the text image and the bitmap placed into the dot-state image, the
// display's own source.

#include "Dotlume/Stages.h"

#include <cstring>

namespace dotlume {

namespace {

using Wide = std::int64_t;

bool IsDynamic(TAnimMode m) { return m == amDynamic; }

// Copies the whole of source with its top-left corner at (x, y) in the current copy mode of
// dotState's canvas. A source that misses the image is left out before any int could overflow.
void Place(TBitmap& dotState, const TBitmap& source, Wide x, Wide y)
{
    const Wide w = source.Width(), h = source.Height();
    if (w <= 0 || h <= 0 || x >= dotState.Width() || y >= dotState.Height() || x + w <= 0 || y + h <= 0)
        return;
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    dotState.Canvas().CopyRect({left, top, static_cast<int>(x + w), static_cast<int>(y + h)}, source.Canvas(),
                               {0, 0, static_cast<int>(w), static_cast<int>(h)});
}

} // namespace

void ClearDotState(int columns, int rows, TBitmap& dotState)
{
    if (dotState.PixelFormat() != pf1bit)
        dotState.SetPixelFormat(pf1bit);
    dotState.Canvas().Brush().Color = clWhite;
    dotState.SetSize(columns, rows);
    // A grid without columns holds no bytes (and no data pointer) however many rows it has.
    for (int y = 0; dotState.Pitch() > 0 && y < dotState.Height(); ++y)
        std::memset(dotState.ScanLine(y), 0xFF, static_cast<std::size_t>(dotState.Pitch()));
}

void PlaceSources(const TSources& in, const TBitmap& text, const TBitmap& picture, TScroll scroll, TBitmap& dotState)
{
    TCanvas& canvas = dotState.Canvas();
    // Compared as raw values: a mode beyond the named ones shows both sources.
    const auto mode = static_cast<std::uint8_t>(in.Mode);
    const bool transparent = static_cast<std::uint8_t>(in.CopyMode) == 1;
    canvas.SetCopyMode(SRCCOPY);
    if (mode != static_cast<std::uint8_t>(dmBitmap)) {
        const bool moves = IsDynamic(in.LinesAnim);
        Place(dotState, text, Wide{in.LinesX} + (moves ? scroll.X : 0), Wide{in.LinesY} + (moves ? scroll.Y : 0));
    }
    if (mode != static_cast<std::uint8_t>(dmText)) {
        if (mode != static_cast<std::uint8_t>(dmBitmap) && transparent)
            canvas.SetCopyMode(SRCAND);
        const bool moves = IsDynamic(in.BitmapAnim);
        Place(dotState, picture, Wide{in.BitmapX} + (moves ? scroll.X : 0),
              Wide{in.BitmapY} + (moves ? scroll.Y : 0));
    }
    canvas.SetCopyMode(SRCCOPY);
}

void ComposeDotState(const TSources& in, const TBitmap& text, const TBitmap& picture, TScroll scroll, int columns,
                     int rows, TBitmap& dotState)
{
    ClearDotState(columns, rows, dotState);
    PlaceSources(in, text, picture, scroll, dotState);
}

} // namespace dotlume
