#include "Image/FormatsFrame.h"

#include <algorithm>

namespace dotlume::formats {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000;

// TColor is 0x00BBGGRR.
std::uint32_t ArgbOf(TColor c)
{
    return kOpaque | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

} // namespace

void FrameArgb(const TBitmap& frame, int width, int height, std::vector<std::uint32_t>& out)
{
    out.assign(static_cast<std::size_t>(width) * height, kOpaque);
    const int w = std::min(width, frame.Width());
    const int h = std::min(height, frame.Height());
    for (int y = 0; y < h; ++y) {
        std::uint32_t* dst = out.data() + static_cast<std::size_t>(y) * width;
        if (frame.PixelFormat() == pf32bit && frame.SurfaceFormat() != sfRgba8) {
            const std::uint32_t* src = frame.Row32(y);
            for (int x = 0; x < w; ++x)
                dst[x] = kOpaque | (src[x] & 0xFFFFFF);
        } else {
            for (int x = 0; x < w; ++x)
                dst[x] = ArgbOf(frame.Pixel(x, y));
        }
    }
}

} // namespace dotlume::formats
