// Dotlume::Image: a display's frame written to a file in one call, as a program outside the
// project would.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <unistd.h>

#include "Dotlume/Dotlume.h"
#include "Image/Image.h"

#include "GifFixtures.h"

namespace dotlume {
namespace {

namespace fs = std::filesystem;

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("dotlume-image-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// A small display with lit and unlit dots, a bevel and a background: five colours at least.
const TBitmap& Painted(TDotlume& display, const char* text)
{
    display.SetBounds(0, 0, 60, 20);
    display.SetColor(clBlack);
    display.SetPixelOff(clMaroon);
    display.SetPixelOn(clYellow);
    display.Lines().SetStrings({text});
    display.Paint();
    return display.Surface();
}

TEST_F(ImageFile, PngAndGifHoldTheSurfacePixelForPixel)
{
    TDotlume display(nullptr);
    const TBitmap& frame = Painted(display, "Hi");
    const RgbImage want = RgbImage::Of(frame);

    SavePng(frame, P("frame.png"));
    EXPECT_EQ(ReadPng(P("frame.png")), want);

    SaveGif(frame, P("frame.gif"));
    const auto frames = image::test::Composite(P("frame.gif")).Frames;
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], want);
}

TEST_F(ImageFile, AnAnimationHoldsEveryFrameAndAppearsOnlyWhenClosed)
{
    TDotlume display(nullptr);
    std::vector<RgbImage> want;
    TGifAnimation gif(P("a.gif"));
    for (const char* text : {"A", "AB", "ABC"}) {
        gif.AddFrame(Painted(display, text), 100);
        want.push_back(RgbImage::Of(display.Surface()));
    }
    EXPECT_EQ(gif.FrameCount(), 3);
    EXPECT_FALSE(fs::exists(P("a.gif")));
    gif.Close();
    EXPECT_EQ(image::test::Composite(P("a.gif")).Frames, want);
}

TEST_F(ImageFile, AnUnfinishedAnimationLeavesTheTargetAsItWas)
{
    {
        std::ofstream(P("keep.gif")) << "old";
    }
    {
        TDotlume display(nullptr);
        TGifAnimation gif(P("keep.gif"));
        gif.AddFrame(Painted(display, "x"), 50);
    }
    std::ifstream in(P("keep.gif"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a temporary file stayed";
}

TEST_F(ImageFile, FailuresNameTheFileAndSayWhy)
{
    TDotlume display(nullptr);
    const TBitmap& frame = Painted(display, "x");
    const TBitmap empty(0, 0);
    const struct {
        std::string Path;
        const TBitmap* Bitmap;
        bool Gif;
        std::string Says;
    } cases[] = {
        {P("missing/frame.png"), &frame, false, "No such file or directory"},
        {P("missing/frame.gif"), &frame, true, "No such file or directory"},
        {dir_.string(), &frame, false, "Is a directory"},
        {P("empty.png"), &empty, false, "empty"},
        {P("empty.gif"), &empty, true, "cannot be a GIF frame"},
    };
    for (const auto& c : cases) {
        try {
            c.Gif ? SaveGif(*c.Bitmap, c.Path) : SavePng(*c.Bitmap, c.Path);
            ADD_FAILURE() << c.Path << ": no error";
        } catch (const EImageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.Path), std::string::npos) << what;
            EXPECT_NE(what.find(c.Says), std::string::npos) << what;
            // The same apart, for a program that says it its own way.
            EXPECT_EQ(e.File(), c.Path) << what;
            EXPECT_NE(e.Reason().find(c.Says), std::string::npos) << what;
        }
        EXPECT_FALSE(fs::exists(c.Path) && !fs::is_directory(c.Path)) << c.Path;
    }
}

} // namespace
} // namespace dotlume
