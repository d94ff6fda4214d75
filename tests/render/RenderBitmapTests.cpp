// --bitmap and --dither: a picture file as the rendered display's bitmap.

#include <gtest/gtest.h>

#include "Dotlume/DotSource.h"
#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

using namespace test;

TEST_F(RenderTool, BitmapLoadsAPictureIntoTheDisplay)
{
    TBitmap picture(4, 3, pf1bit);
    const std::vector<std::string> rows = {"#..#", ".##.", "#..."};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            SetLit(picture, x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#');
    SavePng(picture, P("logo.png"));
    const auto desc = Write("small.json", kSmall);
    for (const char* dither : {"fs", "ordered", "threshold", "threshold=200"}) {
        const Result r = Run({"--bitmap", P("logo.png"), "--dither", dither, "--png", P("out.png"), desc.string()});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(Dots(ReadPng(P("out.png"))), rows) << dither;
    }
    // threshold=0 lights nothing: no luminance is below it.
    const Result none = Run({"--bitmap", P("logo.png"), "--dither=threshold=0", "--png", P("none.png"), desc.string()});
    ASSERT_EQ(none.Code, 0) << none.Err;
    EXPECT_EQ(Dots(ReadPng(P("none.png"))), (std::vector<std::string>{"....", "....", "...."}));
}

// A description's {"File": ...} bitmap is read from the description's folder.
TEST_F(RenderTool, DescriptionBitmapFileSitsBesideTheDescription)
{
    TBitmap picture(4, 3, pf1bit);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            SetLit(picture, x, y, x == y);
    std::filesystem::create_directories(dir / "board");
    SavePng(picture, P("board/dots.png"));
    std::string d = kSmall;
    const std::string props = R"("AnimationDelay": 120 )";
    d.replace(d.find(props), props.size(), R"("AnimationDelay": 120, "Bitmap": {"File": "dots.png", "Dither": "ditherThreshold"} )");
    Write("board/small.json", d);
    const Result r = Run({"--png", P("out.png"), P("board/small.json")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Dots(ReadPng(P("out.png"))), (std::vector<std::string>{"#...", ".#..", "..#."}));

    std::filesystem::remove(P("board/dots.png"));
    const Result missing = Run({"--png", P("missing.png"), P("board/small.json")});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find(P("board/dots.png") + ": cannot open"), std::string::npos) << missing.Err;
    EXPECT_NE(missing.Err.find("Bitmap/File"), std::string::npos) << missing.Err;
}

TEST_F(RenderTool, BitmapErrorsNameTheFileOrTheOption)
{
    const auto desc = Write("small.json", kSmall);
    const Result missing = Run({"--bitmap", P("missing.png"), "--png", P("out.png"), desc.string()});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find(P("missing.png") + ": cannot open"), std::string::npos) << missing.Err;
    EXPECT_FALSE(std::filesystem::exists(P("out.png")));

    Write("text.png", "not a picture");
    const Result text = Run({"--bitmap", P("text.png"), "--png", P("out.png"), desc.string()});
    EXPECT_EQ(text.Code, 1);
    EXPECT_NE(text.Err.find("not a PNG or GIF file"), std::string::npos) << text.Err;

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--dither", "fs"},
                                                 {"--bitmap", P("a.png"), "--dither", "random"},
                                                 {"--bitmap", P("a.png"), "--dither", "threshold=256"}}) {
        std::vector<std::string> line = args;
        line.insert(line.end(), {"--png", P("out.png"), desc.string()});
        const Result r = Run(line);
        EXPECT_EQ(r.Code, 2) << args[1];
        EXPECT_NE(r.Err.find("--dither"), std::string::npos) << r.Err;
    }
}

} // namespace
} // namespace dotlume::render
