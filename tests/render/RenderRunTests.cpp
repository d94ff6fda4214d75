// How a run of dotlume-render ends: errors in ticks, --strict, and animations that stop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(RenderTool, AScriptErrorIsReportedAndItsTickGivesTheLastFrame)
{
    const auto desc = Write("error.json", Scrolled(R"(["[HorzScroll(1); ]", "[HorzScroll(x); ]"])", true));
    const Result r = Run({"--ticks", "5", "--gif", P("a.gif"), "--png", P("last.png"), desc.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    // The file, the display, the animator and the failing line, then what is wrong, in English.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1),
              "dotlume-render: " + P("error.json") +
                  ": Board: Mover line 1: 'x' is not an integer\n");
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 3);
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), (std::vector<std::string>{".#..", "....", "...."}));

    // --strict fails the run once everything is written; a clean run stays 0.
    fs::remove(dir / "a.gif");
    fs::remove(dir / "last.png");
    const Result strict = Run({"--strict", "--ticks", "5", "--gif", P("a.gif"), "--png", P("last.png"), desc.string()});
    EXPECT_EQ(strict.Code, 1) << strict.Err;
    EXPECT_NE(strict.Err.find("Mover line 1: 'x'"), std::string::npos) << strict.Err;
    EXPECT_NE(strict.Err.find("error.json: 1 error in animation ticks (--strict)"), std::string::npos) << strict.Err;
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 3);
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), (std::vector<std::string>{".#..", "....", "...."}));

    const auto clean = Write("clean.json", Scrolled(R"(["[HorzScroll(1); ]"])", true));
    const Result fine = Run({"--strict", "--ticks", "3", "--png", P("clean.png"), clean.string()});
    EXPECT_EQ(fine.Code, 0) << fine.Err;
    EXPECT_EQ(fine.Err, "");
}

// The script's argument is the 8-bit e acute of the component; stderr carries it as UTF-8.
TEST_F(RenderTool, AScriptErrorShowsTheScriptsTextInUtf8)
{
    const auto desc = Write("accent.json", Scrolled(R"(["[HorzScroll(\u00e9); ]"])", true));
    const Result r = Run({"--ticks", "2", "--png", P("out.png"), desc.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("accent.json: Board: Mover line 0: '\u00e9' is not an integer"),
              std::string::npos)
        << r.Err;
}

TEST_F(RenderTool, ARunThatEndsEarlySaysWhy)
{
    const auto desc = Write("small.json", kSmall);
    const Result still = Run({"--set", "AnimationDelay=0", "--ticks", "5", "--gif", P("a.gif"), desc.string()});
    EXPECT_EQ(still.Code, 0) << still.Err;
    EXPECT_NE(still.Err.find("small.json: the animation does not tick (AnimationDelay is 0); 1 frame written"),
              std::string::npos)
        << still.Err;
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 1);

    const auto once = Write("once.json", Scrolled(R"(["[HorzScroll(1); ]"])", false));
    const Result stopped = Run({"--ticks", "5", "--png", P("once.png"), once.string()});
    EXPECT_EQ(stopped.Code, 0) << stopped.Err;
    EXPECT_NE(stopped.Err.find("once.json: the animation stopped by itself after 1 of 5 ticks; 2 frames written"),
              std::string::npos)
        << stopped.Err;

    const Result ran = Run({"--ticks", "5", "--png", P("ran.png"), desc.string()});
    EXPECT_EQ(ran.Code, 0);
    EXPECT_EQ(ran.Err, "");
}

} // namespace
} // namespace dotlume::render
