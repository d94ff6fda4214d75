// dotlume-render --fps: frames at a fixed rate on the display's clock, between its ticks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Ticks every 120 ms, three of them; at 25 frames a second a frame every 40 ms, from 0 to the
// first frame at or after the last tick at 360 ms.
TEST_F(RenderTool, FpsTakesFramesAtAFixedRateBetweenTheTicks)
{
    const auto desc = Write("moving.json", Scrolled(R"(["[HorzScroll(1); ]"])", true));
    const Result r = Run({"--fps", "25", "--ticks", "3", "--gif", P("a.gif"), "--frames", P("frames"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif gif = ReadGif(P("a.gif"));
    EXPECT_EQ(gif.Frames, 10);
    EXPECT_EQ(gif.Delays, std::vector<int>(10, 4));
    // Instant dots: each frame shows the tick before it, three frames a tick.
    const std::vector<std::vector<std::string>> dots = {
        {"#...", "....", "...."}, {".#..", "....", "...."}, {"..#.", "....", "...."}, {"...#", "....", "...."}};
    for (int k = 0; k < 10; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", k);
        EXPECT_EQ(Dots(ReadPng((dir / "frames" / name).string())), dots[static_cast<std::size_t>(k / 3)]) << k;
    }
}

// A slow panel: a frame between ticks finds the dot the scroll left still fading and the one it
// reached still rising, neither lit nor unlit; the same run gives the same frames.
TEST_F(RenderTool, FpsShowsASlowPanelsTrail)
{
    const auto desc = Write("slow.json", Scrolled(R"(["[HorzScroll(1); ]"])", true));
    const std::vector<std::string> args = {"--set", "Response=rtPassiveLCD", "--fps", "25", "--ticks", "2"};
    auto run = [&](const std::string& out) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--frames", P(out), desc.string()});
        const Result r = Run(a);
        EXPECT_EQ(r.Code, 0) << r.Err;
    };
    run("one");
    run("two");
    const RgbImage mid = ReadPng((dir / "one" / "frame-000004.png").string()); // 160 ms, 40 after the tick
    EXPECT_EQ(Dots(mid), (std::vector<std::string>{"??..", "....", "...."}));
    for (const std::string& name : Names(dir / "one"))
        EXPECT_EQ(Slurp(dir / "one" / name), Slurp(dir / "two" / name)) << name;
}

TEST_F(RenderTool, FpsRunsWithAllTheDisplays)
{
    const auto desc = Write("all.json", Scrolled(R"(["[HorzScroll(1); ]"])", true));
    const Result r = Run({"--all", "--fps", "10", "--ticks", "2", "--gif", P("all.gif"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif gif = ReadGif(P("all.gif"));
    EXPECT_EQ(gif.Frames, 4); // 0, 100, 200 and 300 ms, the ticks at 120 and 240
    EXPECT_EQ(gif.Delays, std::vector<int>(4, 10));
}

} // namespace
} // namespace dotlume::render
