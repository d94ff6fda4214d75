#pragma once
// PNG files of any colour type and depth, written with libpng, for reading tests.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

namespace dotlume::image::test {

struct PngLayout {
    int Width = 0;
    int Height = 0;
    int ColorType = PNG_COLOR_TYPE_RGB;
    int Depth = 8;
    std::vector<std::uint16_t> Samples{};    // every channel of every pixel, row by row, as stored
    std::vector<std::uint32_t> Palette{};    // 0x00RRGGBB
    std::vector<std::uint8_t> PaletteAlpha{}; // tRNS of a palette
    std::vector<std::uint16_t> Transparent{}; // tRNS colour of grey (one value) or RGB (three)
    bool Interlaced = false;
    bool LinearGamma = false;                // writes gAMA 1.0
};

inline int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

inline void PutBytes(png_structp png, png_bytep data, std::size_t size)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), size);
}
inline void NoFlush(png_structp) {}

// The file's bytes. A layout libpng refuses aborts the test.
inline std::string EncodePng(const PngLayout& s)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PutBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.Width), static_cast<png_uint_32>(s.Height), s.Depth,
                 s.ColorType, s.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::uint32_t c : s.Palette)
        palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!s.PaletteAlpha.empty())
        png_set_tRNS(png, info, s.PaletteAlpha.data(), static_cast<int>(s.PaletteAlpha.size()), nullptr);
    if (!s.Transparent.empty()) {
        png_color_16 c{};
        c.gray = s.Transparent[0];
        if (s.Transparent.size() == 3) {
            c.red = s.Transparent[0];
            c.green = s.Transparent[1];
            c.blue = s.Transparent[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    if (s.LinearGamma)
        png_set_gAMA(png, info, 1.0);
    png_write_info(png, info);
    // Samples packed as stored: most significant bits first, 16-bit ones big-endian.
    const int perRow = s.Width * Channels(s.ColorType);
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(s.Height));
    for (int y = 0; y < s.Height; ++y) {
        std::vector<png_byte>& row = rows[static_cast<std::size_t>(y)];
        row.assign(static_cast<std::size_t>((perRow * s.Depth + 7) / 8), 0);
        for (int i = 0; i < perRow; ++i) {
            const std::uint16_t v = s.Samples.at(static_cast<std::size_t>(y * perRow + i));
            if (s.Depth == 16) {
                row[static_cast<std::size_t>(i) * 2] = static_cast<png_byte>(v >> 8);
                row[static_cast<std::size_t>(i) * 2 + 1] = static_cast<png_byte>(v);
            } else {
                const int bit = i * s.Depth;
                row[static_cast<std::size_t>(bit / 8)] |= static_cast<png_byte>(v << (8 - s.Depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline void SaveFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace dotlume::image::test
