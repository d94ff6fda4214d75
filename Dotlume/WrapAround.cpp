// The wrap-around stage: scroll offsets brought back into reach of the grid.

#include "Dotlume/Stages.h"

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

// Both tests strict: an offset exactly at an edge stays.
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

} // namespace

TScroll WrapAround(TScroll scroll, const TSources& in, const TBitmap& text, const TBitmap& picture,
                   std::uint16_t columns, std::uint16_t rows)
{
    // Compared as raw values: a mode beyond the named ones wraps as dmBoth does.
    const auto mode = static_cast<std::uint8_t>(in.Mode);
    if (mode == static_cast<std::uint8_t>(dmText))
        return {WrapAxis(scroll.X, {in.LinesX}, text.Width(), columns),
                WrapAxis(scroll.Y, {in.LinesY}, text.Height(), rows)};
    if (mode == static_cast<std::uint8_t>(dmBitmap))
        return {WrapAxis(scroll.X, {in.BitmapX}, picture.Width(), columns),
                WrapAxis(scroll.Y, {in.BitmapY}, picture.Height(), rows)};
    const Wide mw = std::max(text.Width(), picture.Width());
    const Wide mh = std::max(text.Height(), picture.Height());
    return {WrapAxis(scroll.X, {in.LinesX, in.BitmapX}, mw, columns),
            WrapAxis(scroll.Y, {in.LinesY, in.BitmapY}, mh, rows)};
}

} // namespace dotlume
