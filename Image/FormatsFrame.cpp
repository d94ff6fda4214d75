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
    out.resize(static_cast<std::size_t>(width) * height);
    FrameArgb(frame, width, height, TRect{0, 0, width, height}, out.data(), static_cast<std::size_t>(width));
}

void FrameArgb(const TBitmap& frame, int width, int height, const TRect& rect, std::uint32_t* out,
               std::size_t stride)
{
    const TRect r = rect.Intersected({0, 0, width, height});
    if (r.IsEmpty())
        return;
    const int right = std::clamp(frame.Width(), r.Left, r.Right);
    const bool words = frame.PixelFormat() == pf32bit && frame.SurfaceFormat() != sfRgba8;
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * stride;
        if (y >= frame.Height()) {
            std::fill(dst + r.Left, dst + r.Right, kOpaque);
            continue;
        }
        if (words) {
            const std::uint32_t* src = frame.Row32(y);
            for (int x = r.Left; x < right; ++x)
                dst[x] = kOpaque | (src[x] & 0xFFFFFF);
        } else {
            for (int x = r.Left; x < right; ++x)
                dst[x] = ArgbOf(frame.Pixel(x, y));
        }
        std::fill(dst + right, dst + r.Right, kOpaque);
    }
}

TRect RefreshOf(const std::optional<TRect>& changed, int width, int height)
{
    const TRect all{0, 0, width, height};
    if (!changed)
        return all;
    const TRect r = changed->Intersected(all);
    return r.IsEmpty() ? TRect{} : r;
}

} // namespace dotlume::formats
