// TDotlume: the dot grid that fits the control, and the lit and unlit dot colours.

#include "Dotlume/Dotlume.h"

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

void TDotlume::CalcGrid()
{
    if (FPixelSize != pixCustom) {
        FPixelWidth = static_cast<std::int8_t>(FPixelSize);
        FPixelHeight = static_cast<std::int8_t>(FPixelSize);
    }
    // In 64 bits: a control may be as wide as an int holds, in either direction.
    FDotColumns = DotCount(static_cast<long long>(Width()) - 2 * FBorderSpace, FPixelWidth, FPixelSpacing);
    FDotRows = DotCount(static_cast<long long>(Height()) - 2 * FBorderSpace, FPixelHeight, FPixelSpacing);
    FFitWidth = FitSize(FDotColumns, FPixelWidth, FPixelSpacing, FBorderSpace);
    FFitHeight = FitSize(FDotRows, FPixelHeight, FPixelSpacing, FBorderSpace);
    SetWidth(FFitWidth);
    SetHeight(FFitHeight);
}

void TDotlume::CalcDotColors()
{
    const TServicesScope scope(*this);
    const TColor off = ColorToRGB(FPixelOff);
    const TColor font = ColorToRGB(FFont->Color());
    const int k = 255 - std::abs(static_cast<int>(FIntensity));
    const auto channel = [k](int o, int f) -> TColor {
        const int v = MulDiv(k, o - f, 255);
        return static_cast<TColor>(v) & 0xFF;
    };
    const TColor blend = channel(GetRValue(off), GetRValue(font)) |
                         (channel(GetGValue(off), GetGValue(font)) << 8) |
                         (channel(GetBValue(off), GetBValue(font)) << 16);
    if (FIntensity >= 0) {
        FDotOnColor = blend;
        FDotOffColor = FPixelOff;
    } else {
        FDotOnColor = FPixelOff;
        FDotOffColor = blend;
    }
}

} // namespace dotlume
