// dotlume-render --all, and which displays tick: every display at its place on one clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The small display's properties under another name and place, and more.
std::string SmallAt(const std::string& name, int left, int top, const std::string& more = "")
{
    std::string props = kSmall.substr(kSmall.find(R"("Width": 9)"));
    props = props.substr(0, props.find(R"(, "AnimationDelay")"));
    if (more.find("AnimationDelay") == std::string::npos)
        props += R"(, "AnimationDelay": 120)";
    return R"({"name": ")" + name + R"(", "class": "TDotlume", "properties": {)" + props + R"(, "Left": )" +
           std::to_string(left) + R"(, "Top": )" + std::to_string(top) + more + "}}";
}

// Every visible display at its place, a later one over an earlier one, cut at the picture's
// edge, on the face colour c; the picture reaches as far as the displays do.
TEST_F(RenderTool, AllShowsEveryDisplayAtItsPlace)
{
    const auto desc = Write("four.json", R"({"components": [)" + SmallAt("Board", 1, 0) + ", " + SmallAt("Over", 6, 3) +
                                             ", " + SmallAt("Cut", -5, 8) + ", " +
                                             SmallAt("Hidden", 40, 40, R"(, "Visible": false)") + "]}");
    const Result r = Run({"--all", "--png", P("all.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    std::map<std::uint32_t, char> legend = kLegend;
    legend[0xC0C0C0] = 'c';
    const std::vector<std::string> expected = {
        "cSSSSSSSSSccccc",
        "cSokokokoHccccc",
        "cSkkkkkkkHccccc",
        "cSokokSSSSSSSSS",
        "cSkkkkSokokokoH",
        "cSokokSkkkkkkkH",
        "cHHHHHSokokokoH",
        "ccccccSkkkkkkkH",
        "SSSSccSokokokoH",
        "okoHccHHHHHHHHH",
        "kkkHccccccccccc",
        "okoHccccccccccc",
        "kkkHccccccccccc",
        "okoHccccccccccc",
        "HHHHccccccccccc",
    };
    EXPECT_EQ(Letters(ReadPng(P("all.png")), legend), expected);

    const auto none = Write("hidden.json", R"({"components": [)" + SmallAt("Hidden", 0, 0, R"(, "Visible": false)") + "]}");
    const Result empty = Run({"--all", "--png", P("none.png"), none.string()});
    EXPECT_EQ(empty.Code, 1);
    EXPECT_NE(empty.Err.find("hidden.json: --all: no visible display"), std::string::npos) << empty.Err;
    const auto far = Write("far.json", R"({"components": [)" + SmallAt("Far", 2000000000, 0) + "]}");
    const Result huge = Run({"--all", "--png", P("far.png"), far.string()});
    EXPECT_EQ(huge.Code, 1);
    EXPECT_NE(huge.Err.find("far.json: --all: the displays span 2000000009x7 pixels"), std::string::npos) << huge.Err;
    EXPECT_FALSE(fs::exists(dir / "far.png"));
}

// Two scrolling displays side by side, each with its own animator and delay.
std::string TwoScrolling(std::uint32_t fastMs, std::uint32_t slowMs)
{
    const auto scrolled = [](const std::string& name, int left, std::uint32_t delay) {
        return R"({"name": ")" + name + R"(Mover", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}}, )" +
               SmallAt(name, left, 0,
                       R"(, "AnimationDelay": )" + std::to_string(delay) + R"(, "Bitmap": {"Rows": ["#"]}, "VEDIridozav": ")" +
                           name + R"(Mover", "AnimationRepeating": true)");
    };
    return R"({"components": [)" + scrolled("Fast", 0, fastMs) + ", " + scrolled("Slow", 9, slowMs) + "]}";
}

// A tick goes to the next moment any display is due at, and each frame lasts until the next:
// at 40 ms the fast one, at 60 the slow one, at 80 the fast, at 120 both.
TEST_F(RenderTool, AllTicksEveryDisplayOnOneClock)
{
    const auto desc = Write("two.json", TwoScrolling(40, 60));
    const Result r = Run({"--all", "--ticks", "4", "--frames", P("frames"), "--gif", P("a.gif"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::vector<int> fast = {0, 1, 1, 2, 3}, slow = {0, 0, 1, 1, 2};
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const RgbImage frame = ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"));
        ASSERT_EQ(frame.Width, 18);
        EXPECT_EQ(Dots(frame, 0)[0].find('#'), static_cast<std::size_t>(fast[i])) << "frame " << i;
        EXPECT_EQ(Dots(frame, 9)[0].find('#'), static_cast<std::size_t>(slow[i])) << "frame " << i;
    }
    EXPECT_EQ(ReadGif(P("a.gif")).Delays, (std::vector<int>{4, 2, 2, 4, 4}));
}

// A display due in 46 days beside one due every millisecond: each tick fires the fast one
// once, never the billions of times a jump by the slow one's delay would.
TEST_F(RenderTool, AllBoundsATicksWorkWhateverTheDelays)
{
    const auto desc = Write("two.json", TwoScrolling(1, 4000000000u));
    const Result r = Run({"--all", "--ticks", "3", "--frames", P("frames"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    for (int i = 0; i <= 3; ++i) {
        const RgbImage frame = ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"));
        EXPECT_EQ(Dots(frame, 0)[0].find('#'), static_cast<std::size_t>(i)) << "frame " << i;
        EXPECT_EQ(Dots(frame, 9)[0].find('#'), 0u) << "frame " << i;
    }
}

// A display that ticks every 49.7 days, beside one that would tick every millisecond.
TEST_F(RenderTool, TheRenderedDisplayAloneSetsTheWork)
{
    const auto desc = Write("slow.json", R"({"components": [
      {"name": "Board", "class": "TDotlume", "properties": {"Width": 9, "Height": 7, "AnimationDelay": 4294967295}},
      {"name": "Fast", "class": "TDotlume", "properties": {"AnimationDelay": 1, "AnimationEnabled": true}}]})");
    const Result r = Run({"--ticks", "1", "--gif", P("a.gif"), desc.string()}, {}, "timeout 60 ");
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 2);
    EXPECT_EQ(g.Delays, (std::vector<int>{65535, 65535}));
}

// A GIF frame holds 256 colours: a picture of more is reduced, and the run says so; the PNG of
// the same picture keeps every colour and says nothing.
TEST_F(RenderTool, AGifOfMoreThan256ColoursIsWarnedOf)
{
    std::string components;
    for (int i = 0; i < 150; ++i)
        components += std::string(i ? ", " : "") + R"({"name": "D)" + std::to_string(i) +
                      R"(", "class": "TDotlume", "properties": {"Width": 9, "Height": 7, "BorderSpace": 1, )"
                      R"("PixelSize": "pix1x1", "PixelSpacing": 1, "DisplayMode": "dmBitmap", "Color": )" +
                      std::to_string(i * 3 + 1) + R"(, "PixelOff": )" + std::to_string((i * 5 + 7) << 8) +
                      R"(, "Left": )" + std::to_string((i % 15) * 9) + R"(, "Top": )" + std::to_string((i / 15) * 7) +
                      "}}";
    const std::string desc = Write("many.json", R"({"components": [)" + components + "]}").string();
    const Result gif = Run({"--all", "--gif", P("many.gif"), "--png", P("many.png"), desc});
    EXPECT_EQ(gif.Code, 0) << gif.Err;
    EXPECT_EQ(gif.Err, "dotlume-render: " + P("many.gif") +
                           ": warning: 1 of 1 frames have more than the 256 colours a GIF frame holds and show on a "
                           "cube of 252; --png and --frames keep every colour\n");
    const Result png = Run({"--all", "--png", P("alone.png"), desc});
    EXPECT_EQ(png.Code, 0);
    EXPECT_EQ(png.Err, "");
    EXPECT_EQ(Slurp(dir / "alone.png"), Slurp(dir / "many.png"));
}

} // namespace
} // namespace dotlume::render
