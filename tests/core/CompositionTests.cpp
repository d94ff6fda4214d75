// Composition of the text image and the bitmap into the dot-state image, with wrap-around.

#include <climits>

#include "DisplayFixture.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

class Composition : public DisplayTest {
protected:
    void Text(const Rows& rows) { StateOf(*d).TextImage = MonoImage(rows); }
    void Picture(const Rows& rows)
    {
        const TBitmap b = MonoImage(rows);
        d->SetBitmap(&b);
    }
    // Composes onto a fresh all-white image of the grid, or of the given size.
    Rows Compose(int width = -1, int height = -1)
    {
        return dotlume::Picture(ComposeOf(*d, width < 0 ? d->DotColumns() : width, height < 0 ? d->DotRows() : height));
    }
    Rows ComposeAt(std::int32_t x, std::int32_t y)
    {
        SetScroll(*d, x, y);
        return Compose();
    }
};

Rows Blank(int columns, int rows) { return Rows(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '.')); }

Rows Crop(const Rows& rows, int x, int y, int w, int h)
{
    Rows out;
    for (int r = y; r < y + h; ++r)
        out.push_back(rows[static_cast<std::size_t>(r)].substr(static_cast<std::size_t>(x), static_cast<std::size_t>(w)));
    return out;
}

long Lit(const Rows& rows)
{
    long n = 0;
    for (const std::string& r : rows)
        n += std::count(r.begin(), r.end(), '#');
    return n;
}

// Text 30 by 10: column 0 all black, column 1 black in even rows.
Rows WorkedText()
{
    Rows rows(10, std::string(30, '.'));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r][0] = '#';
        if (r % 2 == 0)
            rows[r][1] = '#';
    }
    return rows;
}

TEST_F(Composition, WorkedExampleOfOneSourceWrapsInFromTheRight)
{
    Grid(40, 16);
    Text(WorkedText());
    d->SetLinesXOffset(2);
    d->SetLinesYOffset(3);

    Rows shown = ComposeAt(-33, 0);
    EXPECT_EQ(d->ScrollX(), 37);
    EXPECT_EQ(d->ScrollY(), 0);
    EXPECT_EQ(Crop(shown, 37, 2, 3, 12),
              (Rows{"...", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..#", "..."}));
    EXPECT_EQ(Lit(shown), 10);

    shown = ComposeAt(d->ScrollX() - 1, d->ScrollY());
    EXPECT_EQ(d->ScrollX(), 36);
    EXPECT_EQ(Crop(shown, 37, 2, 3, 12),
              (Rows{"...", ".##", ".#.", ".##", ".#.", ".##", ".#.", ".##", ".#.", ".##", ".#.", "..."}));
    EXPECT_EQ(Lit(shown), 15);
}

TEST_F(Composition, OneSourceCyclesThroughWidthPlusColumns)
{
    Grid(6, 4);
    Text({"#.#", "##."});
    struct Case { std::int32_t x, y, wrappedX, wrappedY; Rows shown; };
    const Rows blank = Blank(6, 4);
    const Case cases[] = {
        {0, 0, 0, 0, {"#.#...", "##....", "......", "......"}},
        {-1, 0, -1, 0, {".#....", "#.....", "......", "......"}}, // partly outside: from column 0
        {-3, 0, -3, 0, blank},                                      // just left on the left
        {-4, 0, 5, 0, {".....#", ".....#", "......", "......"}},     // D - 1
        {6, 0, 6, 0, blank},                                        // just left on the right
        {7, 0, -2, 0, {"#.....", "......", "......", "......"}},     // 1 - W
        {0, -2, 0, -2, blank},
        {0, -3, 0, 3, {"......", "......", "......", "#.#..."}},     // R - 1
        {0, 4, 0, 4, blank},
        {0, 5, 0, -1, {"##....", "......", "......", "......"}},     // 1 - H
        {-4 - 2 * 9, 5 + 2 * 6, -13, 11, blank},                    // one cycle per paint only
        {INT_MIN, INT_MIN, INT_MIN + 9, INT_MIN + 6, blank},
        {INT_MAX, INT_MAX, INT_MAX - 9, INT_MAX - 6, blank},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeAt(c.x, c.y), c.shown) << c.x << ", " << c.y;
        EXPECT_EQ(d->ScrollX(), c.wrappedX) << c.x;
        EXPECT_EQ(d->ScrollY(), c.wrappedY) << c.y;
    }
}

TEST_F(Composition, FarOffsetsComeBackOneCyclePerPaint)
{
    Grid(6, 4);
    Text({"#.#", "##."});
    SetScroll(*d, -4 - 3 * 9, 0);
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        Compose();
        seen.push_back(d->ScrollX());
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{-22, -13, -4, 5}));
}

TEST_F(Composition, StaticSourceStaysPutWhileItsOffsetsStillWrap)
{
    Grid(6, 4);
    Text({"#.#", "##."});
    d->SetLinesAnimMode(amStatic);
    const Rows still = {"#.#...", "##....", "......", "......"};
    EXPECT_EQ(ComposeAt(2, 1), still);
    EXPECT_EQ(ComposeAt(-4, 5), still);
    EXPECT_EQ(d->ScrollX(), 5);
    EXPECT_EQ(d->ScrollY(), -1);
    d->SetLinesAnimMode(static_cast<TAnimMode>(7)); // any value but 0 is static
    EXPECT_EQ(ComposeAt(2, 1), still);
}

TEST_F(Composition, EachSingleModeUsesOnlyItsSource)
{
    Grid(6, 3);
    Text({"#.#", "##."});
    Picture({"#", "#", "#", "#", "#"}); // 1 by 5, taller than the grid
    d->SetBitmapXOffset(2);
    d->SetLinesXOffset(-1);
    d->SetBitmapCopyMode(cmTransparent); // no effect on a bitmap alone
    d->SetDisplayMode(dmText);
    EXPECT_EQ(ComposeAt(0, 0), (Rows{".#....", "#.....", "......"}));
    d->SetDisplayMode(dmBitmap);
    EXPECT_EQ(ComposeAt(0, 0), (Rows{"..#...", "..#...", "..#..."}));
    // The bitmap's sizes decide its wrap: -5 is within its cycle, where the text's is not.
    EXPECT_EQ(ComposeAt(-3, -5), Blank(6, 3));
    EXPECT_EQ(d->ScrollX(), -3);
    EXPECT_EQ(d->ScrollY(), -5);
    EXPECT_EQ(ComposeAt(-3, -6), Blank(6, 3));
    EXPECT_EQ(d->ScrollY(), 2);
}

TEST_F(Composition, BothModesOverlayTheBitmapTransparentOrCovering)
{
    Grid(6, 3);
    Text({"####", "...."});
    Picture({".#", "#."});
    d->SetBitmapXOffset(1);
    d->SetBitmapAnimMode(amStatic);
    struct Case { TDisplayMode mode; TBitmapCopyMode copy; Rows shown; };
    const Case cases[] = {
        {dmBoth, cmTransparent, {"####..", ".#....", "......"}},
        {dmBoth, cmNotTransparent, {"#.##..", ".#....", "......"}},
        {dmBoth, static_cast<TBitmapCopyMode>(2), {"#.##..", ".#....", "......"}}, // only 1 is transparent
        {static_cast<TDisplayMode>(3), cmTransparent, {"####..", ".#....", "......"}}, // above 2: both
        {static_cast<TDisplayMode>(200), cmNotTransparent, {"#.##..", ".#....", "......"}},
    };
    for (const Case& c : cases) {
        d->SetDisplayMode(c.mode);
        d->SetBitmapCopyMode(c.copy);
        EXPECT_EQ(ComposeAt(0, 0), c.shown) << int(c.mode) << " " << int(c.copy);
    }
}

TEST_F(Composition, BothModesWrapOnTheLargerSizesInTheGivenOrder)
{
    Grid(8, 4);
    Text({"###"});
    Picture({"#"});
    d->SetDisplayMode(dmBoth);
    d->SetBitmapXOffset(4);
    struct Case { std::int32_t x, wrapped; };
    // MW = 3, one cycle 11. To the left nothing wraps until both sums are at or below -MW;
    // to the right one sum beyond D suffices.
    const Case cases[] = {{-3, -3}, {-4, -4}, {-6, -6}, {-7, 4}, {4, 4}, {5, -6}, {8, -3}};
    for (const Case& c : cases) {
        ComposeAt(c.x, 0);
        EXPECT_EQ(d->ScrollX(), c.wrapped) << c.x;
    }

    // A wide still bitmap widens the cycle of the moving text.
    Picture({"######", "......"});
    d->SetBitmapXOffset(0);
    d->SetBitmapAnimMode(amStatic);
    const Case wide[] = {{-5, -5}, {-6, -6}, {-7, 7}, {9, -5}};
    for (const Case& c : wide) {
        ComposeAt(c.x, 0);
        EXPECT_EQ(d->ScrollX(), c.wrapped) << c.x;
    }
    ComposeAt(0, -2);
    EXPECT_EQ(d->ScrollY(), -2);
    ComposeAt(0, -3);
    EXPECT_EQ(d->ScrollY(), 3);
}

TEST_F(Composition, WorkedExampleOfTwoSources)
{
    Grid(40, 16);
    const Rows text = WorkedText();
    Rows bitmap(12, std::string(12, '.'));
    for (std::size_t r = 0; r < 12; ++r)
        for (std::size_t c = 0; c < 12; ++c)
            bitmap[r][c] = (r + c) % 3 == 0 ? '#' : '.';
    Text(text);
    Picture(bitmap);
    d->SetDisplayMode(dmBoth);
    d->SetBitmapXOffset(20);
    d->SetBitmapYOffset(2);
    d->SetBitmapAnimMode(amStatic);

    for (TBitmapCopyMode copy : {cmTransparent, cmNotTransparent}) {
        d->SetBitmapCopyMode(copy);
        const Rows shown = ComposeAt(5, 0);
        EXPECT_EQ(d->ScrollX(), 5);
        EXPECT_EQ(d->ScrollY(), 0);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 40; ++c) {
                const bool inText = c >= 5 && c < 35 && r < 10 && text[r][c - 5] == '#';
                const bool inBitmap = c >= 20 && c < 32 && r >= 2 && r < 14;
                const bool bitmapInk = inBitmap && bitmap[r - 2][c - 20] == '#';
                const bool lit = inBitmap ? bitmapInk || (copy == cmTransparent && inText) : inText;
                EXPECT_EQ(shown[r][c] == '#', lit) << "dot " << c << ", " << r << " copy " << int(copy);
            }
    }
}

TEST_F(Composition, EmptySourcesWrapByTheGridAlone)
{
    Grid(6, 4);
    Text({});
    struct Case { std::int32_t x, y, wrappedX, wrappedY; };
    const Case cases[] = {{0, 0, 0, 0}, {-1, -1, 5, 3}, {6, 4, 6, 4}, {7, 5, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeAt(c.x, c.y), Blank(6, 4));
        EXPECT_EQ(d->ScrollX(), c.wrappedX) << c.x;
        EXPECT_EQ(d->ScrollY(), c.wrappedY) << c.y;
    }
}

TEST_F(Composition, WrapCountsTheWholeGridEvenWhenFewerDotsAreHeld)
{
    Grid(40, 16);
    Text({"#.#", "##."});
    SetScroll(*d, -4, 0);
    EXPECT_EQ(Compose(10, 4), Blank(10, 4));
    EXPECT_EQ(d->ScrollX(), 39);
    SetScroll(*d, -1, 0);
    EXPECT_EQ(Compose(10, 4), (Rows{".#........", "#.........", "..........", ".........."}));

    // No grid at all: nothing lit, the offsets still wrap by the source alone.
    d->SetBounds(0, 0, 3, 3);
    d->CalcGrid();
    ASSERT_EQ(d->DotColumns(), 0);
    EXPECT_EQ(ComposeAt(-4, 3), Rows{});
    EXPECT_EQ(d->ScrollX(), -1);
    EXPECT_EQ(d->ScrollY(), 1);
}

TEST_F(Composition, APaintDrawsTheStateAndTheDisplaysOwnRepaintWrapsItFirst)
{
    Grid(6, 3);
    Picture({"##", "#."});
    d->SetDisplayMode(dmBitmap);
    d->SetBitmapXOffset(3);
    SetScroll(*d, -7, 1);
    // A paint is a function of the state: the picture left of the grid, the offsets as set.
    d->Paint();
    d->Paint();
    EXPECT_EQ(DotPicture(*d), Blank(6, 3));
    EXPECT_EQ(d->ScrollX(), -7);
    // A repaint of the display's own (a setter, a tick) wraps the offsets, then paints.
    d->SetColor(clBlack);
    EXPECT_EQ(DotPicture(*d), (Rows{"......", "....##", "....#."}));
    EXPECT_EQ(d->ScrollX(), 1);
    EXPECT_EQ(d->ScrollY(), 1);
}

} // namespace
} // namespace dotlume
