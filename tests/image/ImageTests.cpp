// Reading reference PNGs as the values they store, whatever their colour type and depth.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "PngFixtures.h"
#include "Image/Image.h"

namespace dotlume::image {
namespace {

using test::EncodePng;
using test::PngLayout;

PngLayout Layout(int width, int height, int colorType, int depth, std::vector<std::uint16_t> samples)
{
    return {.Width = width, .Height = height, .ColorType = colorType, .Depth = depth, .Samples = std::move(samples)};
}

RgbImage Decode(const std::string& bytes, long long maxPixels = kMaxReadPixels)
{
    return DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "ref.png", maxPixels);
}

std::vector<std::uint32_t> PixelsOf(const RgbImage& image)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            out.push_back(image.At(x, y));
    return out;
}

struct DecodeCase {
    const char* Name;
    PngLayout Layout;
    std::vector<std::uint32_t> Expected; // 0x00RRGGBB, row by row
};

TEST(ReadPng, StoredValuesOfEveryColourTypeAndDepth)
{
    const std::vector<std::uint32_t> colours = {0x0A141E, 0xFF0080, 0x000000, 0x010203};
    const std::vector<std::uint16_t> rgb8 = {10, 20, 30, 255, 0, 128, 0, 0, 0, 1, 2, 3};
    std::vector<std::uint16_t> rgb16;
    for (std::uint16_t v : rgb8)
        rgb16.push_back(static_cast<std::uint16_t>(v * 257));
    std::vector<std::uint16_t> rgba16;
    for (std::size_t i = 0; i < rgb16.size(); i += 3)
        rgba16.insert(rgba16.end(), {rgb16[i], rgb16[i + 1], rgb16[i + 2], 65535});

    const std::vector<DecodeCase> cases = {
        {"RGB 8", Layout(2, 2, PNG_COLOR_TYPE_RGB, 8, rgb8), colours},
        {"RGB 16, v x 257, no colour space", Layout(2, 2, PNG_COLOR_TYPE_RGB, 16, rgb16), colours},
        {"RGB 16 marked linear", {.Width = 2, .Height = 2, .Depth = 16, .Samples = rgb16, .LinearGamma = true}, colours},
        {"RGB 16 rounds to the nearest", Layout(2, 1, PNG_COLOR_TYPE_RGB, 16, {128, 129, 65535, 65406, 65407, 0}),
         {0x0001FF, 0xFEFF00}},
        {"RGBA 16 opaque", Layout(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, rgba16), colours},
        {"RGBA 8 composited onto black", Layout(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128}),
         {0xC86432, 0x000000, 0x643219}},
        {"grey 1", Layout(4, 1, PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 0}), {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}},
        {"grey 2", Layout(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}), {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}},
        {"grey 16", Layout(2, 1, PNG_COLOR_TYPE_GRAY, 16, {7 * 257, 65535}), {0x070707, 0xFFFFFF}},
        {"grey and alpha 8", Layout(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 255, 200, 128}), {0xC8C8C8, 0x646464}},
        {"grey 8, one grey transparent",
         {.Width = 2, .Height = 1, .ColorType = PNG_COLOR_TYPE_GRAY, .Samples = {200, 201}, .Transparent = {200}},
         {0x000000, 0xC9C9C9}},
        {"palette 4",
         {.Width = 3, .Height = 1, .ColorType = PNG_COLOR_TYPE_PALETTE, .Depth = 4, .Samples = {2, 0, 1},
          .Palette = {0x112233, 0x445566, 0x778899}},
         {0x778899, 0x112233, 0x445566}},
        {"palette 8 with alpha",
         {.Width = 3, .Height = 1, .ColorType = PNG_COLOR_TYPE_PALETTE, .Samples = {0, 1, 2},
          .Palette = {0x112233, 0x445566, 0x778899}, .PaletteAlpha = {0, 255}},
         {0x000000, 0x445566, 0x778899}},
        {"interlaced RGB 16", {.Width = 2, .Height = 2, .Depth = 16, .Samples = rgb16, .Interlaced = true}, colours},
    };
    for (const DecodeCase& c : cases) {
        const RgbImage image = Decode(EncodePng(c.Layout));
        EXPECT_EQ(image.Width, c.Layout.Width) << c.Name;
        EXPECT_EQ(image.Height, c.Layout.Height) << c.Name;
        EXPECT_EQ(PixelsOf(image), c.Expected) << c.Name;
    }

    // A larger interlaced picture, whose passes each hold part of every row.
    PngLayout ramp{.Width = 13, .Height = 11, .Depth = 8, .Interlaced = true};
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < ramp.Width * ramp.Height; ++i) {
        const auto v = static_cast<std::uint16_t>(i);
        ramp.Samples.insert(ramp.Samples.end(), {v, static_cast<std::uint16_t>(255 - v), static_cast<std::uint16_t>(v / 2)});
        expected.push_back((std::uint32_t{v} << 16) | (std::uint32_t(255 - v) << 8) | (v / 2));
    }
    EXPECT_EQ(PixelsOf(Decode(EncodePng(ramp))), expected);
}

TEST(ReadPng, BadBytesSayWhatIsWrong)
{
    const std::string good = EncodePng(Layout(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint16_t>(12, 9)));
    std::string badCrc = good;
    badCrc[30] ^= 1; // inside IHDR
    const struct {
        const char* Name;
        std::string Bytes;
        long long MaxPixels;
        std::string Says;
    } cases[] = {
        {"empty", "", kMaxReadPixels, "ref.png: not a PNG file"},
        {"text", "not a picture at all", kMaxReadPixels, "ref.png: not a PNG file"},
        {"half a signature", good.substr(0, 4), kMaxReadPixels, "ref.png: the PNG is truncated"},
        {"cut in the header", good.substr(0, 20), kMaxReadPixels, "ref.png: the PNG is truncated"},
        {"cut in the data", good.substr(0, good.size() - 20), kMaxReadPixels, "ref.png: the PNG is truncated"},
        {"bad checksum", badCrc, kMaxReadPixels, "ref.png: not a valid PNG: IHDR: CRC error"},
        {"more pixels than allowed", good, 3, "ref.png: the PNG declares 2x2 pixels, more than the 3"},
    };
    for (const auto& c : cases) {
        try {
            (void)Decode(c.Bytes, c.MaxPixels);
            ADD_FAILURE() << c.Name << ": read";
        } catch (const EImageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.Says, 0), 0u) << c.Name << ": " << e.what();
        }
    }

    // A header that declares a huge picture is refused before anything is decoded: its data
    // would be far too short to be read.
    std::string bomb = EncodePng(Layout(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}));
    // IHDR at 8: length, type, width, height; rewritten to 100000 by 100000 with its CRC.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bomb[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (24 - 8 * k));
    };
    put32(16, 100000);
    put32(20, 100000);
    put32(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bomb.data() + 12), 17)));
    try {
        (void)Decode(bomb);
        ADD_FAILURE() << "a 100000x100000 header was read";
    } catch (const EImageError& e) {
        EXPECT_NE(std::string(e.what()).find("declares 100000x100000 pixels"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace dotlume::image
