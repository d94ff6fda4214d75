#pragma once
// What the tests of dotlume-render's outputs share: a small description and its picture, and
// the frames and GIFs it writes read back as letters, dots and delays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "Image/Image.h"
#include "ToolFixture.h"
#include "tests/image/GifFixtures.h"
#include "tests/image/PngFixtures.h"

namespace dotlume::render::test {

// The pictures' own fixtures, as test:: here too.
using namespace image::test;

// A 9 by 7 display of 4 by 3 one-pixel dots, one pixel apart, inside a one-pixel margin:
// border shadow S and highlight H, background k, unlit dots o, lit dots #.
inline const std::string kSmall = R"({"components": [
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 9, "Height": 7, "BorderSpace": 1, "BorderStyle": "bsLowered", "Color": "clBlack",
    "PixelSize": "pix1x1", "PixelSpacing": 1, "PixelOff": "clRed", "Intensity": 127,
    "Font": {"Color": "clLime"}, "DisplayMode": "dmBitmap", "AnimationDelay": 120 }},
  {"name": "Second", "class": "TDotlume", "properties": { "Width": 20, "Height": 20 }}]})";

inline const std::vector<std::string> kSmallPicture = {
    "SSSSSSSSS",
    "SokokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "HHHHHHHHH",
};

// The picture with one letter per known colour, '?' for any other.
inline std::vector<std::string> Letters(const RgbImage& image, const std::map<std::uint32_t, char>& legend)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.Height; ++y) {
        std::string row;
        for (int x = 0; x < image.Width; ++x) {
            const auto it = legend.find(image.At(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The lit colour of red unlit dots under a lime font at intensity 127.
inline constexpr std::uint32_t kLit = 0x808000;

inline const std::map<std::uint32_t, char> kLegend = {
    {0x000000, 'k'}, {0xFF0000, 'o'}, {0xFFFFFF, 'H'}, {0x808080, 'S'}, {0x0000FF, 'b'}};

struct Gif {
    int Frames = 0;
    int Width = 0;
    int Height = 0;
    std::vector<int> Delays;
    bool Loops = false;
};

inline Gif ReadGif(const std::string& path)
{
    Gif g;
    const test::GifFile file = test::ReadGifFile(path);
    if (!file)
        return g;
    GifFileType* f = file.get();
    g.Frames = f->ImageCount;
    g.Width = f->SWidth;
    g.Height = f->SHeight;
    for (int i = 0; i < f->ImageCount; ++i) {
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(f, i, &gcb);
        g.Delays.push_back(gcb.DelayTime);
        const SavedImage& s = f->SavedImages[i];
        for (int e = 0; e < s.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = s.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                g.Loops = true;
        }
    }
    return g;
}

// The small display showing a bitmap with one lit pixel, scrolled by an animator.
inline std::string Scrolled(const std::string& code, bool repeating)
{
    std::string d = kSmall;
    const std::string props = R"("AnimationDelay": 120 )";
    d.replace(d.find(props), props.size(),
              R"("AnimationDelay": 120, "Bitmap": {"Rows": ["#"]}, "VEDIridozav": "Mover", "AnimationRepeating": )" +
                  std::string(repeating ? "true" : "false"));
    const std::string second = R"({"name": "Second")";
    d.replace(d.find(second), second.size(),
              R"({"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": )" + code + "}},\n  " + second);
    return d;
}

// Lit dots read from a frame of the small display, left pixels in: '#' lit, '.' unlit.
inline std::vector<std::string> Dots(const RgbImage& frame, int left = 0)
{
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r) {
        std::string row;
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t px = frame.At(left + 1 + 2 * c, 1 + 2 * r);
            row += px == 0xFF0000 ? '.' : px == kLit ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The names in dir, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RenderTool : public ToolTest {
protected:
    RenderTool() : ToolTest("dotlume-render-") {}
};

} // namespace dotlume::render::test
