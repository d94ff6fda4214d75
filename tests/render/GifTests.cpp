#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Tools/GifWriter.h"

namespace dotlume::render {
namespace {

RgbImage Ramp(int colours)
{
    RgbImage image{colours, 1, {}};
    for (int i = 0; i < colours; ++i) {
        image.Pixels.push_back(static_cast<std::uint8_t>(i));
        image.Pixels.push_back(static_cast<std::uint8_t>(255 - i % 256));
        image.Pixels.push_back(static_cast<std::uint8_t>(i / 2));
    }
    return image;
}

TEST(GifPalette, ExactUpTo256ColoursThenTheColourCube)
{
    const IndexedImage exact = Index(Ramp(256));
    ASSERT_EQ(exact.Palette.size(), 256u);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(exact.Palette[exact.Indices[static_cast<std::size_t>(x)]], Ramp(256).At(x, 0)) << x;

    const RgbImage many = Ramp(300);
    const IndexedImage cube = Index(many);
    ASSERT_EQ(cube.Palette.size(), 252u);
    for (int x = 0; x < many.Width; ++x) {
        const std::uint32_t want = many.At(x, 0), got = cube.Palette.at(cube.Indices[static_cast<std::size_t>(x)]);
        for (int shift : {16, 8, 0}) {
            const int d = static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF);
            // Half a step of the coarsest channel (6 levels: 51 apart).
            EXPECT_LE(std::abs(d), 26) << "pixel " << x << " channel " << shift;
        }
    }
}

TEST(GifDelay, RoundedToCentisecondsWithinWhatViewersShow)
{
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 2}, {14, 2}, {25, 3}, {51, 5}, {120, 12}, {655350, 65535}, {std::numeric_limits<std::uint32_t>::max(), 65535}};
    for (const auto& [ms, cs] : cases)
        EXPECT_EQ(GifWriter::Centiseconds(ms), cs) << ms << " ms";
}

} // namespace
} // namespace dotlume::render
