// The GIF writer: palettes of every size, frames stored as their change, and delays.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <limits>

#include <unistd.h>

#include "GifFixtures.h"
#include "Image/GifWriter.h"

namespace dotlume::image {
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
    EXPECT_TRUE(exact.Exact);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(exact.Palette[exact.Indices[static_cast<std::size_t>(x)]], Ramp(256).At(x, 0)) << x;

    const RgbImage many = Ramp(300);
    const IndexedImage cube = Index(many);
    ASSERT_EQ(cube.Palette.size(), 252u);
    EXPECT_FALSE(cube.Exact);
    for (int x = 0; x < many.Width; ++x) {
        const std::uint32_t want = many.At(x, 0), got = cube.Palette.at(cube.Indices[static_cast<std::size_t>(x)]);
        for (int shift : {16, 8, 0}) {
            const int d = static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF);
            // Half a step of the coarsest channel (6 levels: 51 apart).
            EXPECT_LE(std::abs(d), 26) << "pixel " << x << " channel " << shift;
        }
    }
}

// The frame as the GIF can show it: each pixel in the colour its palette gives it.
RgbImage AsShown(const RgbImage& frame)
{
    const IndexedImage indexed = Index(frame);
    RgbImage out{frame.Width, frame.Height, {}};
    for (const std::uint8_t i : indexed.Indices)
        for (int shift : {16, 8, 0})
            out.Pixels.push_back(static_cast<std::uint8_t>(indexed.Palette[i] >> shift));
    return out;
}

// A first frame of 256 colours leaves no spare entry in the global map for transparency; a
// later frame of 256 new colours has none in a map of its own; one of more takes the cube.
TEST(GifFrames, EveryPaletteCaseDecodesToTheFrames)
{
    // Two rows of 256 pixels from a row of at least that many: its first 256, then the rest.
    const auto twoRows = [](const RgbImage& row) {
        RgbImage out{256, 2, row.Pixels};
        out.Pixels.resize(256 * 2 * 3, 0);
        if (row.Width <= 256)
            std::copy_n(row.Pixels.begin(), 256 * 3, out.Pixels.begin() + 256 * 3);
        return out;
    };
    RgbImage backwards = Ramp(256);
    for (int x = 0; x < 256; ++x)
        std::copy_n(Ramp(256).Pixels.begin() + (255 - x) * 3, 3, backwards.Pixels.begin() + x * 3);
    const RgbImage first = twoRows(Ramp(256)), reversed = twoRows(backwards), cube = twoRows(Ramp(300));
    ASSERT_EQ(Index(first).Palette.size(), 256u);
    ASSERT_EQ(Index(cube).Palette.size(), 252u);
    RgbImage oneDot = cube;
    oneDot.Pixels[(256 + 100) * 3] = 255;
    const std::vector<RgbImage> frames = {first, reversed, reversed, cube, oneDot, first};

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("dotlume-gif-palettes-" + std::to_string(::getpid()) + ".gif")).string();
    GifWriter gif(path);
    for (const RgbImage& f : frames)
        gif.AddFrame(f, 100);
    gif.Close();
    EXPECT_EQ(gif.ReducedFrames(), 2) << "the frames of more than 256 colours, which the writer warns of";
    const test::Composited got = test::Composite(path);
    std::filesystem::remove(path);
    ASSERT_EQ(got.Frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(got.Frames[i] == AsShown(frames[i])) << "frame " << i;
    EXPECT_EQ(got.Rects[2], (std::array<int, 4>{0, 0, 1, 1})) << "an unchanged frame";
    EXPECT_EQ(got.Rects[4], (std::array<int, 4>{100, 1, 1, 1})) << "one changed pixel";
}

// Told what changed, the writer compares only there, and writes the same file as by comparing
// every pixel: a change inside the rectangle, at its edges, none at all, a rectangle past the
// frame.
TEST(GifFrames, WhatChangedGivesTheSameFileAsComparingAll)
{
    RgbImage base{40, 20, std::vector<std::uint8_t>(40 * 20 * 3, 10)};
    const auto with = [](RgbImage image, std::vector<std::pair<int, int>> dots) {
        for (const auto& [x, y] : dots)
            image.Pixels[static_cast<std::size_t>((y * image.Width + x) * 3)] = 200;
        return image;
    };
    const struct {
        RgbImage Frame;
        std::optional<GifRect> Changed;
    } steps[] = {
        {base, std::nullopt},
        {with(base, {{5, 5}}), GifRect{5, 5, 6, 6}},
        {with(base, {{5, 5}, {12, 9}}), GifRect{0, 0, 20, 20}},
        {with(base, {{5, 5}, {12, 9}}), GifRect{}},
        {with(base, {{0, 0}, {39, 19}}), GifRect{-4, -4, 60, 60}},
        {base, GifRect{0, 0, 40, 20}},
    };
    const auto write = [&](bool told) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("dotlume-gif-told-" + std::to_string(told) + std::to_string(::getpid()) + ".gif"))
                                     .string();
        GifWriter gif(path);
        for (const auto& step : steps)
            gif.AddFrame(step.Frame, 100, told ? step.Changed : std::nullopt);
        gif.Close();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(path);
        return bytes;
    };
    const std::string compared = write(false);
    EXPECT_FALSE(compared.empty());
    EXPECT_EQ(write(true), compared);
}

TEST(GifDelay, RoundedToCentisecondsWithinWhatViewersShow)
{
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 2}, {14, 2}, {25, 3}, {51, 5}, {120, 12}, {655350, 65535}, {std::numeric_limits<std::uint32_t>::max(), 65535}};
    for (const auto& [ms, cs] : cases)
        EXPECT_EQ(GifWriter::Centiseconds(ms), cs) << ms << " ms";
}

} // namespace
} // namespace dotlume::image
