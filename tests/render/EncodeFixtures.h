#pragma once
// Frames as small ASCII pictures, the moments they show, and a scratch folder, for the tests of
// the WebP and video encoders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Image/Image.h"
#include "Platform/Graphics.h"

namespace dotlume::test {

// 0x00RRGGBB of a picture's letters: '.' off, 'a' a dim amber dot, 'A' a lit one, then red,
// green, blue and white.
inline std::uint32_t RgbOf(char c)
{
    switch (c) {
    case 'a': return 0x3A2800;
    case 'A': return 0xFFB000;
    case 'R': return 0xFF0000;
    case 'G': return 0x00FF00;
    case 'B': return 0x0000FF;
    case 'W': return 0xFFFFFF;
    default: return 0x000000;
    }
}

inline TBitmap Picture(const std::vector<std::string>& rows)
{
    TBitmap b(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Row32(y)[x] = RgbOf(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    return b;
}

// A frame as the encoders give it back: width by height 0x00RRGGBB words.
struct Shown {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    friend bool operator==(const Shown&, const Shown&) = default;
};

inline Shown ShownOf(const TBitmap& b)
{
    Shown s{b.Width(), b.Height(), {}};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            s.Pixels.push_back(b.Row32(y)[x] & 0xFFFFFF);
    return s;
}

// The peak signal-to-noise ratio over the three channels, in dB; infinite for equal pictures.
inline double Psnr(const Shown& a, const Shown& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const double d = double((a.Pixels[i] >> shift) & 0xFF) - double((b.Pixels[i] >> shift) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / (3.0 * static_cast<double>(a.Pixels.size()));
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The same over BT.709 luma alone, which 4:2:0 keeps at full size: its halved colour smears the
// edge of a sharp coloured dot whatever the quality, which the three channels would measure.
inline double LumaPsnr(const Shown& a, const Shown& b)
{
    const auto luma = [](std::uint32_t p) {
        return 0.2126 * double((p >> 16) & 0xFF) + 0.7152 * double((p >> 8) & 0xFF) + 0.0722 * double(p & 0xFF);
    };
    double sum = 0;
    for (std::size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i) {
        const double d = luma(a.Pixels[i]) - luma(b.Pixels[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.Pixels.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// A display-like frame: round-ish 3x3 dots on a 4-pixel pitch, lit along a band that moves with
// the frame number, unlit ones dim.
inline TBitmap DotFrame(int width, int height, int n)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int col = x / 4, row = y / 4;
            const bool inDot = x % 4 < 3 && y % 4 < 3 && !(x % 4 != 1 && y % 4 != 1);
            const bool lit = (col + row + n) % 7 < 3;
            b.Row32(y)[x] = !inDot ? 0x000000 : lit ? 0xFFB000 : 0x3A2800;
        }
    return b;
}

// A frame, how long it shows, and what it changed from the one before as an encoder is told it
// (none: not told).
struct ChangedFrame {
    TBitmap Picture;
    std::uint32_t DelayMs = 0;
    std::optional<TRect> Changed;
};

// Frames that change a dot or two at a time, down every other row and out to the right and
// bottom edges, each told exactly what changed, or more than that and past the frame, with
// frames between that change nothing; the size changes once, told nothing.
inline std::vector<ChangedFrame> PartialChanges(int width, int height, std::uint32_t delayMs)
{
    std::vector<ChangedFrame> out{{DotFrame(width, height, 0), delayMs, std::nullopt}};
    for (int y = 0, step = 0; y < height; y += 2, ++step) {
        const int x = y + 2 >= height ? width - 1 : (y * 7) % width;
        const TRect dots{x, y, std::min(width, x + 2), std::min(height, y + (step % 2) + 1)};
        TBitmap next = out.back().Picture;
        for (int r = dots.Top; r < dots.Bottom; ++r)
            for (int c = dots.Left; c < dots.Right; ++c)
                next.Row32(r)[c] ^= 0xFFFFFF;
        const TRect told = step % 5 == 4 ? TRect{x - 3, y - 3, x + width, y + 4} : dots;
        out.push_back({std::move(next), delayMs, told});
        if (step % 3 == 2)
            out.push_back({out.back().Picture, delayMs, TRect{}});
    }
    TBitmap smaller = DotFrame(width - 3, height - 1, 1);
    out.push_back({smaller, delayMs, std::nullopt});
    out.push_back({smaller, delayMs, TRect{}});
    return out;
}

// A fresh folder, removed with what is left in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dotlume-encode-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir() { std::filesystem::remove_all(dir_); }
    std::string operator/(const std::string& name) const { return dir_ + "/" + name; }
    // The names in the folder, temporary files included.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string dir_;
};

#ifdef DOTLUME_RENDER
// dotlume-render on the guide's board (a dot a tick, 100 ms a tick) with the arguments after
// its ticks; the frames it also writes as PNG in frames/ are what every other output must show.
inline int RenderBoard(const ScratchDir& dir, int ticks, const std::string& outputs)
{
    const std::string cmd = std::string("'") + DOTLUME_RENDER + "' --ticks " + std::to_string(ticks) + " --frames '" +
                            dir / "frames" + "' " + outputs + " '" + DOTLUME_SOURCE_DIR + "/examples/board.json' 2>'" +
                            dir / "err.txt" + "'";
    return std::system(cmd.c_str());
}

// Frame i of RenderBoard's frames/.
inline Shown RenderedFrame(const ScratchDir& dir, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame-%06d.png", i);
    const RgbImage image = ReadPng(dir / name);
    Shown s{image.Width, image.Height, {}};
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            s.Pixels.push_back(image.At(x, y));
    return s;
}
#endif

} // namespace dotlume::test
