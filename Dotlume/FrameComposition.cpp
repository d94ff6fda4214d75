// TDotlume: composing the text image and the bitmap into the dot-state image.

#include "Dotlume/Dotlume.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace dotlume {

namespace {

// Scroll offsets can be anything a long unpainted run left behind, so the sums are taken in
// 64 bits.
using Wide = std::int64_t;

std::int32_t ToInt32(Wide v)
{
    return static_cast<std::int32_t>(std::clamp<Wide>(v, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// Brings the scroll offset of one axis back by one cycle (size + dots) when any of the offsets
// has left the grid: first beyond the near edge, then beyond the far one. Both tests strict.
std::int32_t WrapAxis(std::int32_t scroll, std::initializer_list<int> offsets, Wide size, Wide dots)
{
    Wide s = scroll;
    const Wide cycle = size + dots;
    if (std::any_of(offsets.begin(), offsets.end(), [&](int o) { return o + s < -size; }))
        s += cycle;
    if (std::any_of(offsets.begin(), offsets.end(), [&](int o) { return o + s > dots; }))
        s -= cycle;
    return ToInt32(s);
}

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

void TDotlume::ComposeDotState(TBitmap& dotState)
{
    // The dot-state image may hold only the dots the surface shows; the wrap counts the grid.
    const Wide columns = FDotColumns, rows = FDotRows;
    const TBitmap& text = *FTextImage;
    const TBitmap& picture = *FBitmap;
    const auto mode = static_cast<std::uint8_t>(FDisplayMode);
    const bool transparent = static_cast<std::uint8_t>(FBitmapCopyMode) == 1;
    TCanvas& canvas = dotState.Canvas();

    if (mode == static_cast<std::uint8_t>(dmText)) {
        FScrollX = WrapAxis(FScrollX, {FLinesXOffset}, text.Width(), columns);
        FScrollY = WrapAxis(FScrollY, {FLinesYOffset}, text.Height(), rows);
    } else if (mode == static_cast<std::uint8_t>(dmBitmap)) {
        FScrollX = WrapAxis(FScrollX, {FBitmapXOffset}, picture.Width(), columns);
        FScrollY = WrapAxis(FScrollY, {FBitmapYOffset}, picture.Height(), rows);
    } else {
        const Wide mw = std::max(text.Width(), picture.Width());
        const Wide mh = std::max(text.Height(), picture.Height());
        FScrollX = WrapAxis(FScrollX, {FLinesXOffset, FBitmapXOffset}, mw, columns);
        FScrollY = WrapAxis(FScrollY, {FLinesYOffset, FBitmapYOffset}, mh, rows);
    }

    canvas.SetCopyMode(SRCCOPY);
    if (mode != static_cast<std::uint8_t>(dmBitmap)) {
        const bool moves = IsDynamic(FLinesAnimMode);
        Place(dotState, text, Wide{FLinesXOffset} + (moves ? FScrollX : 0),
              Wide{FLinesYOffset} + (moves ? FScrollY : 0));
    }
    if (mode != static_cast<std::uint8_t>(dmText)) {
        if (mode != static_cast<std::uint8_t>(dmBitmap) && transparent)
            canvas.SetCopyMode(SRCAND);
        const bool moves = IsDynamic(FBitmapAnimMode);
        Place(dotState, picture, Wide{FBitmapXOffset} + (moves ? FScrollX : 0),
              Wide{FBitmapYOffset} + (moves ? FScrollY : 0));
    }
    canvas.SetCopyMode(SRCCOPY);
}

} // namespace dotlume
