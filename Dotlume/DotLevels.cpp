// The colours and cells of dots lit at a level.

#include "Dotlume/DotLevels.h"

#include <cmath>

#include "Dotlume/DotStyles.h"
#include "Dotlume/Stages.h"

namespace dotlume {

std::array<std::uint32_t, 256> LevelRamp(std::uint32_t off, std::uint32_t on)
{
    std::array<std::uint32_t, 256> ramp{};
    for (unsigned l = 0; l < 256; ++l) {
        std::uint32_t px = on & 0xFF000000u;
        for (unsigned shift = 0; shift <= 16; shift += 8) {
            const unsigned o = (off >> shift) & 0xFFu, n = (on >> shift) & 0xFFu;
            px |= ((o * (255 - l) + n * l + 127) / 255) << shift;
        }
        ramp[l] = px;
    }
    return ramp;
}

void TLevelCells::Prepare(const TDotLook& look, int pixelWidth, int pixelHeight, TSurfaceFormat format)
{
    width_ = pixelWidth;
    height_ = pixelHeight;
    const std::uint32_t off = ToPixel(ColorToRGB(look.Colors.Off), format),
                        on = ToPixel(ColorToRGB(look.Colors.On), format);
    ramp_ = LevelRamp(off, on);
    slot_.fill(-1);
    cells_.clear();
    const auto n = static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight);
    base_.assign(n, off);
    share_.assign(n, 0);
    if (look.Style == dsFlat) {
        // The flat shape as the lit cell has it: drawn in white on black.
        TBitmap mask(pixelWidth, pixelHeight, pf32bit);
        DrawDotCell(mask, look.Shape, clWhite, clBlack);
        for (int y = 0; y < pixelHeight; ++y)
            for (int x = 0; x < pixelWidth; ++x)
                share_[static_cast<std::size_t>(y) * pixelWidth + x] = (mask.Row32(y)[x] & 0xFFFFFFu) ? 256 : 0;
        return;
    }
    base_.assign(n, ToPixel(ColorToRGB(look.Background), format));
    for (int y = 0; y < pixelHeight; ++y)
        for (int x = 0; x < pixelWidth; ++x)
            share_[static_cast<std::size_t>(y) * pixelWidth + x] =
                static_cast<std::uint16_t>(SmoothShare(pixelWidth, pixelHeight, x, y));
}

const std::uint32_t* TLevelCells::Cell(std::uint8_t level)
{
    const std::size_t n = share_.size();
    if (slot_[level] < 0) {
        slot_[level] = static_cast<std::int32_t>(cells_.size() / (n ? n : 1));
        const std::uint32_t color = ramp_[level];
        for (std::size_t i = 0; i < n; ++i)
            cells_.push_back(MixPixel(base_[i], color, share_[i]));
    }
    return cells_.data() + static_cast<std::size_t>(slot_[level]) * n;
}

} // namespace dotlume
