#pragma once
// Internal: dots lit at a level, 0 unlit to 255 lit, for the dot raster and the glow. A level's
// colour is the unlit one blended toward the lit one, channel by channel:
//   c(l) = (off * (255 - l) + on * l + 127) / 255      (integer division)
// so that level 0 is exactly the unlit colour and 255 exactly the lit one. A level's cell is the
// lit cell with its dot colour replaced by c(l): each cell pixel covers its base (the unlit
// colour of a flat cell, the background of a smooth one) by a share t of 256, exactly as the
// lit cell's pixel does, and becomes Mix(base, c(l), t).

#include <array>
#include <cstdint>
#include <vector>

#include "Dotlume/DotSource.h"
#include "Dotlume/Dotlume.h"

namespace dotlume {

struct TDotLook;

// The 256 colours of the levels from off to on, words of the format off and on are in.
std::array<std::uint32_t, 256> LevelRamp(std::uint32_t off, std::uint32_t on);

// Pixel value a share t / 256 of the way from a to b, channel by channel: what the smooth and
// glowing dots blend with.
inline std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, unsigned t)
{
    const unsigned s = 256 - t;
    const std::uint32_t rb = (((a & 0xFF00FFu) * s + (b & 0xFF00FFu) * t + 0x800080u) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0xFF00u) * s + (b & 0xFF00u) * t + 0x8000u) >> 8) & 0xFF00u;
    return rb | g | (a & 0xFF000000u);
}

// The cells of every level of one look and dot size, each made when first asked for in a paint.
class TLevelCells {
public:
    // For a paint: the ramp, and each cell pixel's base and share of the dot.
    void Prepare(const TDotLook& look, int pixelWidth, int pixelHeight, TSurfaceFormat format = sfXrgb32);
    // pixelWidth * pixelHeight pixels, row by row.
    const std::uint32_t* Cell(std::uint8_t level);
    std::uint32_t Color(std::uint8_t level) const { return ramp_[level]; }
    int Width() const { return width_; }

private:
    std::array<std::uint32_t, 256> ramp_{};
    std::array<std::int32_t, 256> slot_{};
    std::vector<std::uint32_t> base_;
    std::vector<std::uint16_t> share_;
    std::vector<std::uint32_t> cells_;
    int width_ = 0, height_ = 0;
};

} // namespace dotlume
