// dotlume-render --check: a frame against its reference, the difference marked, and --update.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(RenderTool, CheckPassesOnItsOwnFrameAndMarksEveryDifferingPixel)
{
    const auto desc = Write("small.json", kSmall);
    ASSERT_EQ(Run({"--png", P("ref.png"), desc.string()}).Code, 0);

    const Result same = Run({"--check", P("ref.png"), desc.string()});
    EXPECT_EQ(same.Code, 0) << same.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));

    // A white background changes exactly the 23 background pixels between the dots.
    const Result changed = Run({"--set", "Color=clWhite", "--check", P("ref.png"), desc.string()});
    EXPECT_EQ(changed.Code, 1);
    EXPECT_NE(changed.Err.find("23 of 63 pixels differ"), std::string::npos) << changed.Err;
    EXPECT_NE(changed.Err.find(P("ref.png")), std::string::npos) << changed.Err;
    const RgbImage diff = ReadPng(P("ref.png.diff.png"));
    std::vector<std::string> marks;
    for (int y = 0; y < diff.Height; ++y) {
        std::string row;
        for (int x = 0; x < diff.Width; ++x)
            row += diff.At(x, y) == 0xFF0000 ? 'X' : '.';
        marks.push_back(row);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{
                         ".........",
                         "..X.X.X..",
                         ".XXXXXXX.",
                         "..X.X.X..",
                         ".XXXXXXX.",
                         "..X.X.X..",
                         ".........",
                     }));

    // A frame of another size differs everywhere the sizes do not share.
    const Result resized = Run({"--set", "Width=13", "--check", P("ref.png"), desc.string()});
    EXPECT_EQ(resized.Code, 1);
    EXPECT_NE(resized.Err.find("the reference 9x7"), std::string::npos) << resized.Err;
}

TEST_F(RenderTool, CheckToleratesUpToNPixelsAndUpdatesItsReference)
{
    const auto desc = Write("small.json", kSmall);
    // --update writes a reference that is not there yet, and removes a stale difference picture.
    Write("ref.png.diff.png", "stale");
    const Result made = Run({"--check", P("ref.png"), "--update", desc.string()});
    ASSERT_EQ(made.Code, 0) << made.Err;
    EXPECT_EQ(Letters(ReadPng(P("ref.png")), kLegend), kSmallPicture);
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));

    // A white background differs in 23 pixels: a tolerance of 23 passes, of 22 fails.
    const std::vector<std::string> white = {"--set", "Color=clWhite", "--check", P("ref.png")};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = white;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(desc.string());
        return Run(args);
    };
    const Result tight = with({"--tolerance", "22"});
    EXPECT_EQ(tight.Code, 1);
    EXPECT_NE(tight.Err.find("23 of 63 pixels differ (22 allowed)"), std::string::npos) << tight.Err;
    EXPECT_TRUE(fs::exists(dir / "ref.png.diff.png"));
    const Result loose = with({"--tolerance=23"});
    EXPECT_EQ(loose.Code, 0) << loose.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png")) << "a pass leaves no stale difference picture";

    // Another size fails whatever the tolerance.
    EXPECT_EQ(Run({"--set", "Width=13", "--check", P("ref.png"), "--tolerance", "1000", desc.string()}).Code, 1);

    // --update refreshes the reference from the frame; the next check passes without tolerance.
    const Result updated = with({"--update"});
    EXPECT_EQ(updated.Code, 0) << updated.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));
    EXPECT_EQ(with({}).Code, 0);
    EXPECT_EQ(Run({"--check", P("ref.png"), desc.string()}).Code, 1);
}

TEST_F(RenderTool, AReferenceOfAnotherSizeFailsAtOnceWithADiffOfTheOverlap)
{
    const auto desc = Write("small.json", kSmall);
    // A million rows of one pixel compress to a few kilobytes.
    test::PngLayout tall{.Width = 1, .Height = 1000000, .Samples = std::vector<std::uint16_t>(3000000, 0)};
    test::SaveFile(P("tall.png"), test::EncodePng(tall));
    const Result r = Run({"--check", P("tall.png"), desc.string()});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(P("tall.png") + ": the frame is 9x7, the reference 1x1000000; 7 of 7 pixels differ in the 1x7 "
                                         "both have; marked in " + P("tall.png.diff.png")),
              std::string::npos)
        << r.Err;
    const RgbImage diff = ReadPng(P("tall.png.diff.png"));
    EXPECT_EQ(diff.Width, 1);
    EXPECT_EQ(diff.Height, 7);

    // Sizes that share no pixel: nothing to mark.
    fs::remove(dir / "tall.png.diff.png");
    test::SaveFile(P("empty.png"), test::EncodePng({.Width = 1, .Height = 1, .Samples = {0, 0, 0}}));
    const Result none = Run({"--set", "Width=0", "--check", P("empty.png"), desc.string()});
    EXPECT_EQ(none.Code, 1) << none.Err;
}

TEST_F(RenderTool, AReferenceIsComparedByTheValuesItStores)
{
    const auto desc = Write("small.json", kSmall);
    ASSERT_EQ(Run({"--png", P("ref.png"), desc.string()}).Code, 0);
    const RgbImage frame = ReadPng(P("ref.png"));
    // The same colours at 16 bits (v x 257), without a colour space chunk, and with an opaque alpha.
    test::PngLayout wide{.Width = frame.Width, .Height = frame.Height, .Depth = 16};
    test::PngLayout alpha{.Width = frame.Width, .Height = frame.Height, .ColorType = PNG_COLOR_TYPE_RGB_ALPHA};
    for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
        wide.Samples.push_back(static_cast<std::uint16_t>(frame.Pixels[i] * 257));
        alpha.Samples.push_back(frame.Pixels[i]);
        if (i % 3 == 2)
            alpha.Samples.push_back(255);
    }
    for (const auto& [name, layout] : {std::pair{"16-bit", wide}, std::pair{"alpha", alpha}}) {
        test::SaveFile(P("other.png"), test::EncodePng(layout));
        const Result r = Run({"--check", P("other.png"), desc.string()});
        EXPECT_EQ(r.Code, 0) << name << ": " << r.Err;
    }
}

// The reference is read before the run: one that cannot be read leaves every other output as
// it was.
TEST_F(RenderTool, AnUnreadableReferenceReplacesNoOtherOutput)
{
    const auto desc = Write("small.json", kSmall).string();
    Write("notpng.png", "not a picture");
    for (const std::string& reference : {P("none.png"), P("notpng.png")}) {
        Write("out.png", "old png");
        Write("out.gif", "old gif");
        fs::create_directory(dir / "frames");
        const Result r = Run({"--png", P("out.png"), "--gif", P("out.gif"), "--frames", P("frames"), "--check",
                              reference, desc});
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_EQ(r.Err.rfind("dotlume-render: " + reference + ": ", 0), 0u) << r.Err;
        EXPECT_EQ(Slurp(dir / "out.png"), "old png");
        EXPECT_EQ(Slurp(dir / "out.gif"), "old gif");
        EXPECT_TRUE(fs::is_empty(dir / "frames"));
    }
}

TEST_F(RenderTool, AnOutputThatIsTheReferenceIsAUsageError)
{
    const auto desc = Write("small.json", kSmall).string();
    Write("ref.png", "the reference");
    fs::create_directory(dir / "frames");
    Write("frames/frame-000001.png", "the reference");
    fs::create_symlink("ref.png", dir / "link.png");
    fs::create_hard_link(dir / "ref.png", dir / "hard.png");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {"same name", {"--png", P("ref.png"), "--check", P("ref.png")}, "--png and --check name the same file"},
        {"another spelling", {"--png", P("frames/../ref.png"), "--check", P("ref.png")}, "--png and --check"},
        {"a link", {"--png", P("link.png"), "--check", P("ref.png")}, "--png and --check"},
        {"a hard link", {"--gif", P("hard.png"), "--check", P("ref.png")}, "--gif and --check"},
        {"a new file twice", {"--png", P("new.png"), "--gif", P("./new.png")}, "--png and --gif"},
        {"a frame", {"--frames", P("frames"), "--check", P("frames/frame-000001.png")}, "--check names a file of --frames"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(desc);
        const Result r = Run(args);
        EXPECT_EQ(r.Code, 2) << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Name << ": " << r.Err;
    }
    EXPECT_EQ(Slurp(dir / "ref.png"), "the reference");
    EXPECT_EQ(Slurp(dir / "frames/frame-000001.png"), "the reference");
    EXPECT_FALSE(fs::exists(dir / "new.png"));
}

} // namespace
} // namespace dotlume::render
