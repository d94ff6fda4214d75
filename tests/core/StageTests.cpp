// The stages of a paint on their own: values in, values out, no display.

#include "TestSupport.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

class Stages : public PlatformTest {};

TEST_F(Stages, MarkupGivesOneLineOfCellsPerLine)
{
    const TCellLines cells = ParseMarkup(TStringList{"a<b>b", "c</b>", std::string(300, 'x')});
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (TCellLine{{'a', 0}, {'b', 0x04}}));
    EXPECT_EQ(cells[1], (TCellLine{{'c', 0x04}}));
    EXPECT_EQ(cells[2].size(), static_cast<std::size_t>(kMaxLineCells));
    EXPECT_TRUE(ParseMarkup(TStringList{}).empty());
}

TEST_F(Stages, WrapAroundMovesAnAxisByOneCycleOnlyWhenAnOffsetLeftTheGrid)
{
    // A text image of 5 by 3 on a grid of 10 by 4 dots: the cycle is 15 across and 7 down.
    const TBitmap text(5, 3, pf1bit), none(0, 0, pf1bit), picture(8, 2, pf1bit);
    struct Case { TDisplayMode mode; int linesX, bitmapX; TScroll in, out; };
    const Case cases[] = {
        {dmText, 0, 0, {0, 0}, {0, 0}},
        {dmText, 0, 0, {-5, -3}, {-5, -3}},  // at the near edge: stays
        {dmText, 0, 0, {-6, -4}, {9, 3}},    // beyond it: one cycle on
        {dmText, 0, 0, {10, 4}, {10, 4}},    // at the far edge: stays
        {dmText, 0, 0, {11, 5}, {-4, -2}},   // beyond it: one cycle back
        {dmText, 4, 0, {7, 0}, {-8, 0}},     // the offset counts
        {dmText, 0, 0, {100, 0}, {85, 0}},   // one cycle per wrap, not all of them
        {dmBitmap, 0, 0, {-6, 0}, {-6, 0}},  // the picture is 8 wide: -6 still reaches it
        {dmBoth, 0, 3, {8, 0}, {-10, 0}},    // either offset beyond the far edge; the widest source
    };
    for (const Case& c : cases) {
        TSources s;
        s.Mode = c.mode;
        s.LinesX = c.linesX;
        s.BitmapX = c.bitmapX;
        EXPECT_EQ(WrapAround(c.in, s, text, c.mode == dmText ? none : picture, 10, 4), c.out)
            << static_cast<int>(c.mode) << " " << c.in.X << "," << c.in.Y;
    }
}

TEST_F(Stages, CompositionAndRasterFromPlainImages)
{
    TSources s;
    s.Mode = dmBoth;
    s.BitmapX = 2;
    s.CopyMode = cmTransparent;
    TBitmap state(0, 0, pf1bit);
    ComposeDotState(s, MonoImage({"#..", ".#."}), MonoImage({"#", "#"}), {1, 0}, 5, 2, state);
    EXPECT_EQ(Picture(state), (Rows{".#.#.", "..##."}));
    EXPECT_TRUE(IsLit(state, 1, 0));
    EXPECT_FALSE(IsLit(state, 0, 0));

    // One-pixel dots one apart, no border space: lit dots in the lit colour, the rest unlit.
    const TDotGrid grid = FitGrid(9, 3, 1, 1, 1, 0);
    ASSERT_EQ(grid.Columns, 5);
    ASSERT_EQ(grid.Rows, 2);
    const TDotLook look{psSquare, {clWhite, clGray}, clBlack, bsNone};
    TBitmap frame(grid.FitWidth, grid.FitHeight);
    TRasterScratch scratch;
    RenderFrame(frame, state, grid, look, scratch);
    EXPECT_EQ(Picture(frame, clWhite), (Rows{"..#...#..", ".........", "....#.#.."}));
    EXPECT_EQ(Picture(frame, clGray), (Rows{"#...#...#", ".........", "#.#.....#"}));
}

TEST_F(Stages, DotColoursBlendOrSwap)
{
    const TDotColors on = BlendDotColors(0x00AAAAAA, clBlack, 127);
    EXPECT_EQ(on.On, 0x00555555u);
    EXPECT_EQ(on.Off, 0x00AAAAAAu);
    const TDotColors swapped = BlendDotColors(0x00AAAAAA, clBlack, -127);
    EXPECT_EQ(swapped.On, on.Off);
    EXPECT_EQ(swapped.Off, on.On);
}

} // namespace
} // namespace dotlume
