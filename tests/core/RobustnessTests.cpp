// Inputs that once broke the display: extreme sizes, positions and values, each found by fuzzing.

#include <climits>

#include "Dotlume/Description.h"
#include "TestSupport.h"

namespace dotlume {
namespace {

class Robustness : public PlatformTest {};

// Sizes at the ends of the int range: the grid arithmetic must not overflow.
TEST_F(Robustness, ExtremeControlSizesFitTheGridWithoutOverflow)
{
    struct Case {
        int width, height;
        std::uint16_t columns, rows;
    };
    const Case cases[] = {
        {INT_MIN, INT_MIN, 0, 0},
        {INT_MIN, 65, 0, 20},
        {INT_MAX, 65, 65535, 20},
        {0, 0, 0, 0},
        {-5, 8, 0, 1},
    };
    for (const Case& c : cases) {
        TDotlume d(nullptr);
        d.SetBounds(0, 0, c.width, c.height);
        d.Paint();
        EXPECT_EQ(d.DotColumns(), c.columns) << c.width << " by " << c.height;
        EXPECT_EQ(d.DotRows(), c.rows) << c.width << " by " << c.height;
        EXPECT_LE(d.Surface().Width(), TGraphicControl::kMaxSurfaceSide);
    }
}

// Images with no columns but some rows hold no bytes at all; every operation must cope.
TEST_F(Robustness, ImagesWithoutColumnsStayUsable)
{
    for (TPixelFormat format : {pf1bit, pf32bit}) {
        TBitmap b(0, 5, format);
        EXPECT_TRUE(b.Empty());
        b.Canvas().FillRect(b.Canvas().ClipRect());
        b.Canvas().Brush().Color = clBlack;
        b.SetWidth(3);
        EXPECT_EQ(Picture(b), (std::vector<std::string>(5, "###")));
        b.SetSize(0, 2);
        EXPECT_EQ(b.Height(), 2);
    }
}

// A grid of 65535 by 65535 dots of one pixel: only the dots the surface shows are drawn.
TEST_F(Robustness, HugeGridPaintsWithinTheSurface)
{
    TDotlume d(nullptr);
    d.SetPixelSize(pixCustom);
    d.SetPixelWidth(1);
    d.SetPixelHeight(1);
    d.SetPixelSpacing(0);
    d.SetBounds(0, 0, 1000000, 1000000);
    EXPECT_NO_THROW(d.Paint());
    EXPECT_EQ(d.DotColumns(), 65535);
    EXPECT_EQ(d.DotRows(), 65535);
    EXPECT_EQ(d.Surface().Width(), TGraphicControl::kMaxSurfaceSide);
    EXPECT_EQ(d.Surface().Height(), TGraphicControl::kMaxSurfaceSide);
    EXPECT_EQ(d.Surface().Pixel(100, 100), ColorToRGB(d.DotOffColor()));
}

// A number beyond what a double holds is a description error like any other, naming where it
// stands, and nothing is created.
TEST_F(Robustness, DescriptionNumbersTooLargeAreDescriptionErrors)
{
    for (const char* number : {"1e999", "-16e384", "4055.5000016E118836"}) {
        const std::string text = std::string(R"({"components": [{"name": "D", "class": "TDotlume", )") +
                                 R"("properties": {"Width": )" + number + "}}]}";
        TComponent owner(nullptr);
        try {
            LoadDescription(text, &owner);
            ADD_FAILURE() << number << " loaded";
        } catch (const EDescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

} // namespace
} // namespace dotlume
