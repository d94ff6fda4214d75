// dotlume-render's pictures: PNG, frames and GIF, after the sets and the theme, tick by tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(RenderTool, PngShowsBorderBackgroundAndDotsAtTheFittedSize)
{
    const auto desc = Write("small.json", kSmall);
    const Result r = Run({"--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), kSmallPicture);

    // Standard input gives the same frame; a size that does not fit whole dots is fitted.
    const Result fromStdin = Run({"--set", "Width=10", "--png", P("stdin.png"), "-"}, desc);
    ASSERT_EQ(fromStdin.Code, 0) << fromStdin.Err;
    EXPECT_EQ(Letters(ReadPng(P("stdin.png")), kLegend), kSmallPicture);
}


// --crop cuts every frame to its dots before the outputs take it: from the first dot's top-left
// pixel to the last one's bottom-right; the whole grid is the display without its margin.
TEST_F(RenderTool, CropWritesOnlyItsDots)
{
    const std::string desc = Write("small.json", kSmall).string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1,1,3,2", {"okoko", "kkkkk", "okoko"}},
        {"3,2,1,1", {"o"}},
        {"0,0,4,3", {"okokoko", "kkkkkkk", "okokoko", "kkkkkkk", "okokoko"}},
    };
    for (const auto& [crop, picture] : cases) {
        const Result r = Run({"--crop", crop, "--png", P("cut.png"), "--gif", P("cut.gif"), desc});
        ASSERT_EQ(r.Code, 0) << crop << ": " << r.Err;
        EXPECT_EQ(Letters(ReadPng(P("cut.png")), kLegend), picture) << crop;
        const Gif gif = ReadGif(P("cut.gif"));
        EXPECT_EQ(gif.Width, static_cast<int>(picture[0].size())) << crop;
        EXPECT_EQ(gif.Height, static_cast<int>(picture.size())) << crop;
    }
    // Past the grid: nothing written, what was there kept.
    Write("kept.png", "old");
    const Result past = Run({"--crop", "0,0,5,3", "--png", P("kept.png"), desc});
    EXPECT_EQ(past.Code, 1);
    EXPECT_EQ(Slurp(dir / "kept.png"), "old");
}
TEST_F(RenderTool, SetOverridesTheDescriptionInOrder)
{
    const auto desc = Write("small.json", kSmall);
    // A bare word is a string; later settings win; a size change refits the frame.
    const Result r = Run({"--set", "Color=clWhite", "--set", "Color=\"clBlue\"", "--set", "BorderStyle=bsNone",
                          "--set", "PixelSpacing=0", "--set", "Height=5", "--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), (std::vector<std::string>{
                                                           "bbbbbbbbb",
                                                           "booooooob",
                                                           "booooooob",
                                                           "booooooob",
                                                           "bbbbbbbbb",
                                                       }));

    const Result other = Run({"--display", "Second", "--png", P("second.png"), desc.string()});
    ASSERT_EQ(other.Code, 0) << other.Err;
    const RgbImage second = ReadPng(P("second.png"));
    EXPECT_NE(second.Width, 9);
}

// --set reads a colour as the description does: a name, a number (decimal or hexadecimal, as
// 0x00BBGGRR) or "#RRGGBB" all give the same picture.
TEST_F(RenderTool, SetTakesEveryWrittenFormOfAColour)
{
    const auto desc = Write("small.json", kSmall);
    const Result named = Run({"--set", "PixelOff=clRed", "--png", P("named.png"), desc.string()});
    ASSERT_EQ(named.Code, 0) << named.Err;
    const RgbImage expected = ReadPng(P("named.png"));
    for (const char* value : {"255", "0x0000FF", "0X000000ff", "#FF0000", "\"#ff0000\"", "\"0x000000FF\""}) {
        SCOPED_TRACE(value);
        const Result r = Run({"--set", std::string("PixelOff=") + value, "--png", P("out.png"), desc.string()});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(ReadPng(P("out.png")).Pixels, expected.Pixels);
    }
    const Result wide = Run({"--set", "PixelOff=0x1000000", "--png", P("out.png"), desc.string()});
    EXPECT_EQ(wide.Code, 1);
    EXPECT_NE(wide.Err.find("plain colours run from 0 to 0x00FFFFFF"), std::string::npos) << wide.Err;
}

TEST_F(RenderTool, ThemeAppliesBeforeTheSetsAndListsTheThemes)
{
    const auto desc = Write("small.json", kSmall);
    // oled-blue: black background and no bevel; the set's unlit colour wins over the theme's.
    const Result r = Run({"--set", "PixelOff=clRed", "--theme", "oled-blue", "--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), (std::vector<std::string>{
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                       }));

    // One a line, the name first, without a description.
    const Result list = Run({"--theme", "list"});
    ASSERT_EQ(list.Code, 0) << list.Err;
    std::istringstream lines(list.Out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(names.front(), "classic");
    for (const char* name : {"lcd-green", "lcd-blue", "led-amber", "led-red", "led-green", "oled-white", "oled-blue",
                             "vfd-cyan"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    const Result unknown = Run({"--theme", "plasma", desc.string()});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_NE(unknown.Err.find("unknown theme 'plasma' (--theme list prints the themes)"), std::string::npos)
        << unknown.Err;
}

TEST_F(RenderTool, ASetThatChangesNothingIsWarnedOf)
{
    const auto desc = Write("small.json", kSmall);
    const Result idle = Run({"--set", "PixelWidth=5", "--set", "PixelHeight=3", "--png", P("idle.png"), desc.string()});
    EXPECT_EQ(idle.Code, 0) << idle.Err;
    EXPECT_NE(idle.Err.find("small.json: warning: --set PixelWidth has no effect: PixelSize is pix1x1, not pixCustom"),
              std::string::npos)
        << idle.Err;
    EXPECT_NE(idle.Err.find("--set PixelHeight has no effect"), std::string::npos) << idle.Err;
    EXPECT_EQ(ReadPng(P("idle.png")).Width, 9);

    // Under pixCustom, set before or after, the size counts and nothing is said.
    for (const std::vector<std::string>& order : {std::vector<std::string>{"PixelSize=pixCustom", "PixelWidth=2"},
                                                  std::vector<std::string>{"PixelWidth=2", "PixelSize=pixCustom"}}) {
        const Result custom = Run({"--set", order[0], "--set", order[1], "--png", P("custom.png"), desc.string()});
        EXPECT_EQ(custom.Code, 0) << custom.Err;
        EXPECT_EQ(custom.Err, "") << order[0];
    }
}

TEST_F(RenderTool, GifHoldsTheStartFrameAndOneFramePerTickAndLoops)
{
    const auto desc = Write("small.json", kSmall);
    const Result r = Run({"--ticks", "3", "--gif", P("a.gif"), "--frames", P("frames"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 4);
    EXPECT_EQ(g.Width, 9);
    EXPECT_EQ(g.Height, 7);
    EXPECT_TRUE(g.Loops);
    EXPECT_EQ(g.Delays, (std::vector<int>{12, 12, 12, 12}));
    for (const char* name : {"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png"})
        EXPECT_TRUE(fs::exists(dir / "frames" / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "frames" / "frame-000004.png"));
}

TEST_F(RenderTool, DemoDescriptionRendersAsItStands)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    const Result r = Run({"--ticks", "12", "--gif", P("waving.gif"), "--png", P("last.png"), demo});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("waving.gif"));
    EXPECT_EQ(g.Frames, 13);
    EXPECT_EQ(g.Width, 755);
    EXPECT_EQ(g.Height, 215);
    EXPECT_EQ(g.Delays.front(), 5); // AnimationDelay 51 ms
}

// Frames store what changed over the one before, and decode to the very frames: the demo's
// wave, a still display, a tick that lights the dots in a colour the first frame lacks.
TEST_F(RenderTool, GifFramesStoreOnlyWhatChangedAndDecodeToEveryFrame)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    const auto still = Write("still.json", kSmall);
    const auto recolour =
        Write("recolour.json", Scrolled(R"(["[HorzScroll(1); ]", "[SetIntensity(255); ]", "[VertScroll(1); ]"])", true));
    struct Case {
        std::string Name, Description;
        int Ticks;
    };
    const std::vector<Case> cases = {{"demo", demo, 12}, {"still", still.string(), 3}, {"recolour", recolour.string(), 5}};
    for (const Case& c : cases) {
        const std::string frames = P(c.Name + "-frames"), gif = P(c.Name + ".gif");
        const Result r = Run({"--ticks", std::to_string(c.Ticks), "--gif", gif, "--frames", frames, c.Description});
        ASSERT_EQ(r.Code, 0) << c.Name << ": " << r.Err;
        const test::Composited got = test::Composite(gif);
        ASSERT_EQ(got.Frames.size(), static_cast<std::size_t>(c.Ticks + 1)) << c.Name;
        for (std::size_t i = 0; i < got.Frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06zu.png", i);
            EXPECT_TRUE(got.Frames[i] == ReadPng(frames + name)) << c.Name << " frame " << i;
        }
        const RgbImage first = got.Frames.front();
        EXPECT_EQ(got.Rects.front(), (std::array<int, 4>{0, 0, first.Width, first.Height})) << c.Name;
        if (c.Name == "still") {
            for (std::size_t i = 1; i < got.Rects.size(); ++i)
                EXPECT_EQ(got.Rects[i], (std::array<int, 4>{0, 0, 1, 1})) << "still frame " << i;
        }
        if (c.Name == "recolour") { // one dot moves: the rectangle holds its old and new place
            EXPECT_EQ(got.Rects[1], (std::array<int, 4>{1, 1, 3, 1})) << "the first scroll";
            EXPECT_GT(got.LocalMaps, 0) << "the brighter dots are colours of a map of their own";
        }
    }
    // The demo's picture as the README shows it, at most half the size of whole frames.
    EXPECT_LE(fs::file_size(dir / "demo.gif"), 22573u);
}

TEST_F(RenderTool, TicksMoveTheScrolledBitmapOneFramePerTick)
{
    const auto desc = Write("scroll.json", Scrolled(R"(["[HorzScroll(1); VertScroll(1); ]"])", true));
    const Result r = Run({"--ticks", "2", "--frames", P("frames"), "--png", P("last.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::vector<std::vector<std::string>> expected = {
        {"#...", "....", "...."},
        {"....", ".#..", "...."},
        {"....", "....", "..#."},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Dots(ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"))), expected[i]) << "frame " << i;
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), expected.back());
    EXPECT_EQ(ReadPng(P("last.png")), ReadPng(P("frames/frame-000002.png")));
}

TEST_F(RenderTool, GifDelaysFollowTheScriptAndTheRunEndsWhenTheAnimationStops)
{
    // Not repeating: the tick that runs the last line stops the animation and still gives a frame.
    const auto desc = Write("delays.json", Scrolled(R"(["[AnimationDelay(200); ]", "[AnimationDelay(30); ]"])", false));
    const Result r = Run({"--ticks", "5", "--gif", P("a.gif"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 3);
    EXPECT_EQ(g.Delays, (std::vector<int>{12, 20, 3}));
}

TEST_F(RenderTool, FramesOfAnEarlierRunGoAndNothingElse)
{
    const auto desc = Write("small.json", kSmall).string();
    fs::create_directories(dir / "frames" / "frame-000009.png"); // a directory of a frame's name
    for (const char* name : {"frame-000000.png", "frame-000003.png", "frame-123456.png", "frame-1.png",
                             "frame-000001.png.bak", "notes.txt", "Frame-000004.png"})
        Write(std::string("frames/") + name, "kept?");
    const Result r = Run({"--ticks", "2", "--frames", P("frames"), desc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Names(dir / "frames"),
              (std::vector<std::string>{"Frame-000004.png", "frame-000000.png", "frame-000001.png", "frame-000001.png.bak",
                                        "frame-000002.png", "frame-000009.png", "frame-1.png", "notes.txt"}));
    EXPECT_NE(Slurp(dir / "frames/frame-000000.png"), "kept?");
}

// The directory of the frames is made before any file opens, so that the others may lie in it.
TEST_F(RenderTool, OutputsMayLieInTheDirectoryOfTheFrames)
{
    const auto desc = Write("small.json", kSmall).string();
    const Result r = Run({"--ticks", "1", "--frames", P("out"), "--png", P("out/last.png"), "--gif", P("out/all.gif"),
                          "--check", P("out/ref.png"), "--update", desc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Names(dir / "out"),
              (std::vector<std::string>{"all.gif", "frame-000000.png", "frame-000001.png", "last.png", "ref.png"}));
    EXPECT_EQ(ReadPng(P("out/last.png")), ReadPng(P("out/frame-000001.png")));
    EXPECT_EQ(ReadGif(P("out/all.gif")).Frames, 2);
}

} // namespace
} // namespace dotlume::render
