#pragma once
// A display's surface as the RGBA bytes of an ImageData, for both WebAssembly modules.

#include <emscripten/val.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "Platform/Graphics.h"

namespace dotlume::web {

// The view lives in rgba: valid until its next use, or the next call into the module.
inline emscripten::val RgbaFrame(const TBitmap& s, std::vector<std::uint32_t>& rgba)
{
    static_assert(std::endian::native == std::endian::little);
    const std::size_t w = static_cast<std::size_t>(s.Width());
    rgba.resize(w * static_cast<std::size_t>(s.Height()));
    std::uint32_t* out = rgba.data();
    for (int y = 0; y < s.Height(); ++y, out += w) {
        if (s.PixelFormat() == pf32bit) {
            // Rows of 0x00RRGGBB words; an ImageData wants the bytes R, G, B, A, which a
            // little-endian word holds as 0xAABBGGRR.
            const std::uint32_t* row = s.Row32(y);
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t p = row[x];
                out[x] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            }
        } else {
            // A TColor is 0x00BBGGRR already.
            for (std::size_t x = 0; x < w; ++x)
                out[x] = s.Pixel(static_cast<int>(x), y) | 0xFF000000u;
        }
    }
    return emscripten::val(emscripten::typed_memory_view(rgba.size() * sizeof(std::uint32_t),
                                                         reinterpret_cast<const std::uint8_t*>(rgba.data())));
}

} // namespace dotlume::web
