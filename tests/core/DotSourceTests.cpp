// A display fed by a source of its caller: its dots, its looks, what it says has changed.

#include <algorithm>
#include <cstring>
#include <utility>

#include "DisplayFixture.h"
#include "Dotlume/DotSource.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

// Dots from an ASCII picture, '#' lit, with the damage of each change.
class TPictureSource final : public TDotSource {
public:
    explicit TPictureSource(const Rows& rows) : dots_(MonoImage(rows)), damage_{0, 0, dots_.Width(), dots_.Height()} {}

    void Turn(int column, int row)
    {
        SetLit(dots_, column, row, !IsLit(dots_, column, row));
        damage_ = damage_.United({column, row, column + 1, row + 1});
    }

    TDotSize Size() const override { return {dots_.Width(), dots_.Height()}; }
    void ReadDots(TBitmap& dots) override
    {
        const int w = std::min(dots.Width(), dots_.Width()), h = std::min(dots.Height(), dots_.Height());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (IsLit(dots_, x, y))
                    SetLit(dots, x, y, true);
    }
    TRect TakeDamage() override { return std::exchange(damage_, TRect{}); }

private:
    TBitmap dots_;
    TRect damage_;
};

bool SameImage(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Pitch())) != 0)
            return false;
    return true;
}

const Rows kArrow = {"..#....", ".###...", "#####..", "..#....", "..#...."};

class DotSource : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        Grid(7, 5);
    }
};

// The same dots from a source and from the bitmap give the same frame in every look.
TEST_F(DotSource, AGivenSourceShowsWithAllTheDisplaysLooks)
{
    TPictureSource source(kArrow);
    TDotlume asBitmap(nullptr);
    const TBitmap picture = MonoImage(kArrow);
    asBitmap.SetDisplayMode(dmBitmap);
    asBitmap.SetBitmap(&picture);
    d->Lines().SetStrings({"text that the source hides"});
    d->SetDotSource(&source);
    const auto look = [](TDotlume& x, std::string_view theme, TPixelSize size, TDotStyle style) {
        x.SetTheme(theme);
        x.SetPixelSize(size);
        x.SetDotStyle(style);
        x.SetBounds(0, 0, 7 * 12, 5 * 12);
        x.Paint();
    };
    const struct {
        std::string_view Theme;
        TPixelSize Size;
        TDotStyle Style;
    } cases[] = {{"classic", pix2x2, dsFlat}, {"led-amber", pix6x6, dsGlow}, {"lcd-blue", pix4x4, dsSmooth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Theme);
        look(*d, c.Theme, c.Size, c.Style);
        look(asBitmap, c.Theme, c.Size, c.Style);
        EXPECT_TRUE(SameImage(d->Surface(), asBitmap.Surface()));
    }
}

TEST_F(DotSource, TheGridCutsALargerSourceAndLeavesWhatASmallerOneLacksUnlit)
{
    TPictureSource wide({"#.#.#.#.#", "#########"});
    d->SetDotSource(&wide);
    EXPECT_EQ(DotPicture(*d), (Rows{"#.#.#.#", "#######", ".......", ".......", "......."}));
    EXPECT_EQ(d->DotSource(), &wide);
}

// Setting a source repaints as a setter does; taking it away shows the lines again.
TEST_F(DotSource, WithoutAGivenSourceTheDisplayShowsItsOwnAgain)
{
    d->SetDisplayMode(dmBitmap);
    const TBitmap picture = MonoImage({"#", ".", "#"});
    d->SetBitmap(&picture);
    const TBitmap own = d->Surface();
    TPictureSource source(kArrow);
    d->SetDotSource(&source);
    EXPECT_EQ(DotPicture(*d), kArrow);
    d->SetDotSource(nullptr);
    EXPECT_EQ(d->DotSource(), nullptr);
    EXPECT_TRUE(SameImage(d->Surface(), own));

    d->SetAnimationEnabled(true); // the next tick paints
    d->SetDotSource(&source);
    EXPECT_TRUE(SameImage(d->Surface(), own));
    d->Paint();
    EXPECT_EQ(DotPicture(*d), kArrow);
    d->SetDotSource(nullptr);
}

TEST_F(DotSource, EachPaintTakesWhatChangedInsideTheGrid)
{
    const TRect grid{0, 0, 7, 5};
    d->Paint();
    EXPECT_EQ(StateOf(*d).Damage, grid) << "the display's own source cannot tell";
    TPictureSource source({"........."});
    d->SetDotSource(&source);
    EXPECT_EQ(StateOf(*d).Damage, (TRect{0, 0, 7, 1}));
    d->Paint();
    EXPECT_TRUE(StateOf(*d).Damage.IsEmpty());
    source.Turn(2, 0);
    source.Turn(8, 0); // beyond the grid
    d->Paint();
    EXPECT_EQ(StateOf(*d).Damage, (TRect{2, 0, 7, 1}));
    EXPECT_EQ(DotPicture(*d)[0], "..#....");
    d->SetDotSource(nullptr);
    EXPECT_EQ(StateOf(*d).Damage, grid);
}

TEST_F(DotSource, AOneBitSourceGivesLevelsOfNoneOrFull)
{
    TPictureSource source({"#.#", ".#."});
    std::uint8_t levels[3][4];
    std::memset(levels, 7, sizeof levels);
    source.ReadLevels({&levels[0][0], 4, 4, 3});
    EXPECT_EQ(std::vector<int>(levels[0], levels[0] + 4), (std::vector<int>{255, 0, 255, 7}));
    EXPECT_EQ(std::vector<int>(levels[1], levels[1] + 4), (std::vector<int>{0, 255, 0, 7}));
    EXPECT_EQ(std::vector<int>(levels[2], levels[2] + 4), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(source.Depth(), TDotDepth::OneBit);
}

} // namespace
} // namespace dotlume
