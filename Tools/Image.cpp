/*
 * Converts surfaces to packed RGB pictures, reads and writes them as PNG through libpng's
 * simplified interface, and compares two of them. All share RgbImage's layout, so a pixel's bytes
 * start at (y * Width + x) * 3. PNG failures are thrown as ToolError with the path and libpng's
 * own message. Compare counts the pixels that differ and paints a picture of where they are.
 */
#include "Tools/Image.h"

#include <algorithm>

#include <png.h>

namespace dotlume::render {

RgbImage RgbImage::Of(const TBitmap& bitmap)
{
    RgbImage image{bitmap.Width(), bitmap.Height(), {}};
    image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height * 3);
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

// The caller keeps x and y inside the picture, as Compare does with its inside test. With Width
// 10, pixel (3, 2) starts at byte 69.
std::uint32_t RgbImage::At(int x, int y) const
{
    const std::uint8_t* p = Pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

void WritePng(const std::string& path, const RgbImage& image)
{
    if (image.Width <= 0 || image.Height <= 0)
        throw ToolError(path + ": the frame is empty (" + std::to_string(image.Width) + "x" +
                        std::to_string(image.Height) + "), nothing to write");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width);
    png.height = static_cast<png_uint_32>(image.Height);
    png.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows follow each other without padding.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.Pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw ToolError(path + ": cannot write the PNG: " + why);
    }
}

RgbImage ReadPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    const auto fail = [&](const std::string& what) -> ToolError {
        const std::string why = png.message;
        png_image_free(&png);
        return ToolError(path + ": " + what + (why.empty() ? "" : ": " + why));
    };
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw fail("cannot read the PNG");
    // Only the header has been read so far, so an oversized picture is refused before memory for
    // its pixels is taken. 8192 by 8192 is exactly the limit and passes.
    if (static_cast<long long>(png.width) * png.height > kMaxReadPixels)
        throw fail("the picture is too large (" + std::to_string(png.width) + "x" + std::to_string(png.height) + ")");
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: three bytes a
    // pixel.
    png.format = PNG_FORMAT_RGB;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.Pixels.resize(PNG_IMAGE_SIZE(png));
    // Transparent pixels are composited onto black.
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, image.Pixels.data(), 0, nullptr))
        throw fail("cannot read the PNG");
    return image;
}

Comparison Compare(const RgbImage& frame, const RgbImage& reference)
{
    Comparison result;
    RgbImage& m = result.Marked;
    m.Width = std::max(frame.Width, reference.Width);
    m.Height = std::max(frame.Height, reference.Height);
    m.Pixels.assign(static_cast<std::size_t>(m.Width) * m.Height * 3, 0);
    const auto inside = [](const RgbImage& i, int x, int y) { return x < i.Width && y < i.Height; };
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x) {
            std::uint8_t* out = m.Pixels.data() + (static_cast<std::size_t>(y) * m.Width + x) * 3;
            // The marked picture spans the larger width and the larger height; a position outside
            // either image counts as differing.
            const bool both = inside(frame, x, y) && inside(reference, x, y);
            if (both && frame.At(x, y) == reference.At(x, y)) {
                // Faded toward white, so the red marks stand out on any display colour.
                const std::uint8_t* in = frame.Pixels.data() + (static_cast<std::size_t>(y) * frame.Width + x) * 3;
                // Each channel keeps a third of its distance from white: 0 becomes 170, 100
                // becomes 204 and 255 stays.
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<std::uint8_t>(255 - (255 - in[k]) / 3);
                continue;
            }
            ++result.Differing;
            // Green and blue are already 0 from the assign above.
            out[0] = 255;
        }
    return result;
}

} // namespace dotlume::render
