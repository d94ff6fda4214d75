#include "DisplayFixture.h"

namespace dotlume {
namespace {

class Render : public DisplayTest {
protected:
    // Renders a dot-state picture onto a dot area of the display's size.
    TBitmap RenderState(const std::vector<std::string>& state)
    {
        TBitmap area(d->Width() - 2 * d->BorderSpace(), d->Height() - 2 * d->BorderSpace());
        area.Canvas().Brush().Color = d->Color();
        area.Canvas().FillRect(area.Canvas().ClipRect());
        RenderDotsOf(*d, area, MonoImage(state));
        return area;
    }
};

TEST_F(Render, BevelOfALoweredBorder)
{
    d->SetColor(clBlack);
    const TBitmap& s = d->Surface();
    const TColor shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
    EXPECT_EQ(s.Pixel(142, 0), shadow);
    for (int y = 1; y < 65; ++y)
        EXPECT_EQ(s.Pixel(142, y), light) << y;
    for (int x = 0; x < 143; ++x)
        EXPECT_EQ(s.Pixel(x, 64), light) << x;
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(s.Pixel(0, y), shadow) << y;
    for (int x = 0; x < 143; ++x)
        EXPECT_EQ(s.Pixel(x, 0), shadow) << x;
    EXPECT_EQ(s.Pixel(1, 1), clBlack); // margin in Color

    d->SetBorderStyle(bsRaised);
    EXPECT_EQ(s.Pixel(142, 0), light);
    EXPECT_EQ(s.Pixel(142, 1), shadow);
    d->SetBorderStyle(bsNone);
    EXPECT_EQ(s.Pixel(0, 0), clBlack);
    EXPECT_EQ(s.Pixel(142, 64), clBlack);
}

TEST_F(Render, DotsSitOnThePitchWithGapsInTheBackground)
{
    d->SetColor(clRed);
    std::vector<std::string> state(20, std::string(46, '.'));
    state[3][10] = '#';
    const TBitmap area = RenderState(state);
    const TColor on = d->DotOnColor(), off = d->DotOffColor();
    for (int y = 9; y <= 10; ++y)
        for (int x = 30; x <= 31; ++x)
            EXPECT_EQ(area.Pixel(x, y), on);
    EXPECT_EQ(area.Pixel(29, 9), clRed);  // gap column
    EXPECT_EQ(area.Pixel(30, 11), clRed); // gap row
    EXPECT_EQ(area.Pixel(27, 9), off);    // the unlit neighbour
    EXPECT_EQ(area.Pixel(0, 0), off);
}

TEST_F(Render, AFullRowLightsEveryColumnAcrossBytes)
{
    d->SetBounds(0, 0, 3 + 13 * 3 - 1 + 3, 3 + 2 * 3 - 1 + 3);
    d->Paint();
    ASSERT_EQ(d->DotColumns(), 13);
    const TBitmap area = RenderState({"#############", "#.#.#.#.#.#.#"});
    std::vector<std::string> dots;
    for (int r = 0; r < 2; ++r) {
        std::string row;
        for (int c = 0; c < 13; ++c)
            row += area.Pixel(c * 3, r * 3) == d->DotOnColor() ? '#' : '.';
        dots.push_back(row);
    }
    EXPECT_EQ(dots, (std::vector<std::string>{"#############", "#.#.#.#.#.#.#"}));
}

TEST_F(Render, OnePixelDotsIgnoreTheShape)
{
    d->SetPixelSize(pix1x1);
    d->SetPixelShape(psRound);
    d->SetBounds(0, 0, 3 + 4 * 2 - 1 + 3, 3 + 2 * 2 - 1 + 3);
    d->Paint();
    const TBitmap area = RenderState({"#..#", ".##."});
    EXPECT_EQ(Picture(area, d->DotOnColor()),
              (std::vector<std::string>{"#.....#", ".......", "..#.#..",}));
    EXPECT_EQ(area.Pixel(2, 0), d->DotOffColor());
}

TEST_F(Render, RoundDotsStandInSquaresOfTheUnlitColour)
{
    d->SetPixelSize(pix5x5);
    d->SetPixelShape(psRound);
    d->SetBounds(0, 0, 3 + 5 + 3, 3 + 5 + 3);
    d->Paint();
    const TBitmap lit = RenderState({"#"});
    EXPECT_EQ(Picture(lit, d->DotOnColor()),
              (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    EXPECT_EQ(lit.Pixel(0, 0), d->DotOffColor());
    const TBitmap unlit = RenderState({"."});
    EXPECT_EQ(Picture(unlit, d->DotOffColor()), (std::vector<std::string>(5, "#####")));
}

TEST_F(Render, InvisibleDrawsNothingAndDisabledShowsOnlyTheBackground)
{
    d->SetVisible(false);
    d->Paint();
    EXPECT_EQ(d->PresentCount(), 0u);
    d->SetVisible(true);
    d->SetEnabled(false);
    d->SetBounds(0, 0, 100, 40);
    d->SetColor(clBlack);
    EXPECT_EQ(d->Width(), 98); // fitted as when enabled
    EXPECT_EQ(d->Surface().Pixel(5, 5), clBlack);
    EXPECT_EQ(d->Surface().Pixel(0, 0), ColorToRGB(clBtnShadow));
}

TEST_F(Render, PaintWithoutADotAreaStillDrawsTheFrame)
{
    d->SetBorderSpace(80);
    d->SetColor(clBlack);
    EXPECT_EQ(d->Surface().Pixel(0, 0), ColorToRGB(clBtnShadow));
    d->Paint(); // the size shrank; a second paint is complete
    EXPECT_EQ(d->Surface().Width(), d->Width());
}

TEST_F(Render, ABorderSpaceOfZeroLetsDotsCoverTheBorderLines)
{
    d->SetBorderSpace(0);
    d->SetBounds(0, 0, 5, 5);
    d->Paint();
    EXPECT_EQ(d->Surface().Pixel(0, 0), d->DotOffColor());
}

TEST_F(Render, AChangeOfDotSizeFitsTheControlAtTheNextPaint)
{
    d->SetBounds(0, 0, 755, 215);
    d->Paint();
    d->SetPixelSize(pix3x3);
    EXPECT_EQ(d->Width(), 753);
    EXPECT_EQ(d->Height(), 213);
    EXPECT_EQ(d->Surface().Width(), 753);
    EXPECT_GE(d->InvalidateCount(), 1u); // the platform is asked for a complete repaint
}

} // namespace
} // namespace dotlume
