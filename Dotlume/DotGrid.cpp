// The grid fit stage: the dots that fit a size, and the lit and unlit dot colours.

#include "Dotlume/Stages.h"

#include <cstdlib>

namespace dotlume {

namespace {

// Whole dots of the given pitch in a span; 0 when the pitch is not positive or the quotient is
// negative, at most what an unsigned 16-bit count holds.
std::uint16_t DotCount(long long span, int dotSize, int spacing)
{
    const long long pitch = static_cast<long long>(dotSize) + spacing;
    if (pitch <= 0)
        return 0;
    const long long n = (span + spacing) / pitch; // truncates toward zero
    if (n <= 0)
        return 0;
    return static_cast<std::uint16_t>(std::min<long long>(n, 65535));
}

std::int32_t FitSize(std::uint16_t count, int dotSize, int spacing, int border)
{
    return static_cast<std::int32_t>(count) * dotSize + 2 * border + (static_cast<std::int32_t>(count) - 1) * spacing;
}

} // namespace

TDotGrid FitGrid(int width, int height, int pixelWidth, int pixelHeight, int spacing, int borderSpace)
{
    TDotGrid g{pixelWidth, pixelHeight, spacing, borderSpace};
    // In 64 bits: a control may be as wide as an int holds, in either direction.
    g.Columns = DotCount(static_cast<long long>(width) - 2 * borderSpace, pixelWidth, spacing);
    g.Rows = DotCount(static_cast<long long>(height) - 2 * borderSpace, pixelHeight, spacing);
    g.FitWidth = FitSize(g.Columns, pixelWidth, spacing, borderSpace);
    g.FitHeight = FitSize(g.Rows, pixelHeight, spacing, borderSpace);
    return g;
}

TDotColors BlendDotColors(TColor pixelOff, TColor fontColor, std::int8_t intensity)
{
    const TColor off = ColorToRGB(pixelOff);
    const TColor font = ColorToRGB(fontColor);
    const int k = 255 - std::abs(static_cast<int>(intensity));
    const auto channel = [k](int o, int f) -> TColor {
        const int v = MulDiv(k, o - f, 255);
        return static_cast<TColor>(v) & 0xFF;
    };
    const TColor blend = channel(GetRValue(off), GetRValue(font)) |
                         (channel(GetGValue(off), GetGValue(font)) << 8) |
                         (channel(GetBValue(off), GetBValue(font)) << 16);
    if (intensity >= 0)
        return {blend, pixelOff};
    return {pixelOff, blend};
}

TDotColors DotColorsOf(TColor pixelOff, TColor pixelOn, TColor fontColor, std::int8_t intensity)
{
    if (pixelOn == clNone)
        return BlendDotColors(pixelOff, fontColor, intensity);
    if (intensity >= 0)
        return {pixelOn, pixelOff};
    return {pixelOff, pixelOn};
}

} // namespace dotlume
