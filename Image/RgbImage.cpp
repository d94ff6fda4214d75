#include "Image/Image.h"

#include <algorithm>

namespace dotlume {

RgbImage RgbImage::Of(const TBitmap& bitmap)
{
    RgbImage image = Black(bitmap.Width(), bitmap.Height());
    std::uint8_t* out = image.Pixels.data();
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            // Pixel gives 0x00BBGGRR for either pixel format.
            const TColor c = bitmap.Pixel(x, y);
            *out++ = static_cast<std::uint8_t>(c & 0xFF);
            *out++ = static_cast<std::uint8_t>((c >> 8) & 0xFF);
            *out++ = static_cast<std::uint8_t>((c >> 16) & 0xFF);
        }
    return image;
}

RgbImage RgbImage::Black(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
}

RgbImage RgbImage::Filled(int width, int height, TColor color)
{
    RgbImage image = Black(width, height);
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
                                 static_cast<std::uint8_t>((color >> 16) & 0xFF)};
    for (std::size_t i = 0; i < image.Pixels.size(); ++i)
        image.Pixels[i] = rgb[i % 3];
    return image;
}

void RgbImage::Place(const RgbImage& picture, long long left, long long top)
{
    const long long x0 = std::max(0LL, -left), y0 = std::max(0LL, -top);
    const long long x1 = std::min<long long>(picture.Width, Width - left);
    const long long y1 = std::min<long long>(picture.Height, Height - top);
    for (long long y = y0; x0 < x1 && y < y1; ++y) {
        const std::uint8_t* from = &picture.Pixels[static_cast<std::size_t>((y * picture.Width + x0) * 3)];
        std::uint8_t* to = &Pixels[static_cast<std::size_t>(((y + top) * Width + x0 + left) * 3)];
        std::copy(from, from + (x1 - x0) * 3, to);
    }
}

std::uint32_t RgbImage::At(int x, int y) const
{
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

Comparison Compare(const RgbImage& frame, const RgbImage& reference)
{
    Comparison result;
    result.SizesDiffer = frame.Width != reference.Width || frame.Height != reference.Height;
    RgbImage& m = result.Marked;
    m = RgbImage::Black(std::min(frame.Width, reference.Width), std::min(frame.Height, reference.Height));
    result.Compared = static_cast<long long>(m.Width) * m.Height;
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x) {
            std::uint8_t* out = m.Row(y) + static_cast<std::size_t>(x) * 3;
            if (frame.At(x, y) == reference.At(x, y)) {
                // Faded toward white, so the red marks stand out on any display colour.
                const std::uint8_t* in = frame.Row(y) + static_cast<std::size_t>(x) * 3;
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<std::uint8_t>(255 - (255 - in[k]) / 3);
                continue;
            }
            ++result.Differing;
            out[0] = 255;
        }
    return result;
}

} // namespace dotlume
