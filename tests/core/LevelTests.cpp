// Dots lit at a level: between the unlit and the lit colour in every dot style, and exactly
// the one-bit frame at levels 0 and 255.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "DisplayFixture.h"
#include "Dotlume/DotLevels.h"
#include "Dotlume/DotSource.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

// Levels from rows of characters: '.' 0, '#' 255, 'h' 128. Of depth OneBit when asked, reading
// lit as any level above 0.
class TLevelSource final : public TDotSource {
public:
    TLevelSource(const Rows& rows, TDotDepth depth) : rows_(rows), depth_(depth) {}

    TDotSize Size() const override { return {static_cast<int>(rows_[0].size()), static_cast<int>(rows_.size())}; }
    TDotDepth Depth() const override { return depth_; }
    void ReadDots(TBitmap& dots) override
    {
        for (int y = 0; y < std::min(dots.Height(), Size().Rows); ++y)
            for (int x = 0; x < std::min(dots.Width(), Size().Columns); ++x)
                if (LevelAt(x, y) != 0)
                    SetLit(dots, x, y, true);
    }
    void ReadLevels(const TDotLevels& levels) override
    {
        for (int y = 0; y < std::min(levels.Rows, Size().Rows); ++y)
            for (int x = 0; x < std::min(levels.Columns, Size().Columns); ++x)
                levels.Row(y)[x] = LevelAt(x, y);
    }
    TRect TakeDamage() override { return {0, 0, Size().Columns, Size().Rows}; }

private:
    std::uint8_t LevelAt(int x, int y) const
    {
        const char ch = rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        return ch == '#' ? 255 : ch == 'h' ? 128 : 0;
    }
    Rows rows_;
    TDotDepth depth_;
};

const Rows kLitAndUnlit = {"#..#.", ".##..", "#...#", "..#.#"};

struct TLookCase {
    const char* Theme;
    TPixelShape Shape;
    TDotStyle Style;
    int Dot, Spacing;
};
const TLookCase kLooks[] = {
    {"classic", psSquare, dsFlat, 4, 1}, {"classic", psRound, dsFlat, 7, 1}, {"led-amber", psSquare, dsSmooth, 6, 2},
    {"led-red", psRound, dsGlow, 6, 3},  {"vfd-cyan", psSquare, dsGlow, 3, 1},     {"classic", psSquare, dsFlat, 1, 0},
    {"classic", psSquare, dsGlow, 5, -1},
    // Flat square dots at levels go through loops of the dot's width and gap where those are small.
    {"classic", psSquare, dsFlat, 2, 0}, {"classic", psSquare, dsFlat, 3, 2}, {"oled-white", psSquare, dsFlat, 6, 1},
    {"classic", psSquare, dsFlat, 5, 0}, {"classic", psSquare, dsFlat, 8, 1},
};

void Look(TDotlume& d, const TLookCase& c, int columns, int rows)
{
    d.SetTheme(c.Theme);
    d.SetPixelSize(pixCustom);
    d.SetPixelWidth(static_cast<std::int8_t>(c.Dot));
    d.SetPixelHeight(static_cast<std::int8_t>(c.Dot));
    d.SetPixelSpacing(static_cast<std::int8_t>(c.Spacing));
    d.SetPixelShape(c.Shape);
    d.SetDotStyle(c.Style);
    const int pitch = c.Dot + c.Spacing, bs = d.BorderSpace();
    d.SetBounds(0, 0, columns * pitch - c.Spacing + 2 * bs, rows * pitch - c.Spacing + 2 * bs);
}

bool SameFrame(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 4) != 0)
            return false;
    return true;
}

class Levels : public DisplayTest {};

TEST_F(Levels, FullAndNoLevelAreTheOneBitFrameInEveryLook)
{
    TLevelSource levels(kLitAndUnlit, TDotDepth::Levels), oneBit(kLitAndUnlit, TDotDepth::OneBit);
    TDotlume other(nullptr);
    for (const TLookCase& c : kLooks) {
        SCOPED_TRACE(std::string(c.Theme) + " dot " + std::to_string(c.Dot) + " style " + std::to_string(static_cast<int>(c.Style)));
        Look(*d, c, 5, 4);
        Look(other, c, 5, 4);
        d->SetDotSource(&levels);
        other.SetDotSource(&oneBit);
        d->Paint();
        other.Paint();
        EXPECT_TRUE(SameFrame(d->Surface(), other.Surface()));
        TBitmap a, b;
        d->PaintScaled(a, 2);
        other.PaintScaled(b, 2);
        EXPECT_TRUE(SameFrame(a, b));
    }
}

TEST(LevelRamp, RunsFromUnlitToLitChannelByChannel)
{
    const auto ramp = LevelRamp(0x102030, 0xF0E0D0);
    EXPECT_EQ(ramp[0], 0x102030u);
    EXPECT_EQ(ramp[255], 0xF0E0D0u);
    // (0x10 * 127 + 0xF0 * 128 + 127) / 255 = 128, and so on.
    EXPECT_EQ(ramp[128], 0x808080u);
    EXPECT_EQ(LevelRamp(0, 0xFF)[100], 100u);
}

// The pixel at the middle of dot (c, r).
std::uint32_t Middle(const TDotlume& d, int c, int r)
{
    const int p = d.PixelWidth() + d.PixelSpacing(), half = d.PixelWidth() / 2;
    return d.Surface().Row32(d.BorderSpace() + r * p + half)[d.BorderSpace() + c * p + half];
}

int Brightness(std::uint32_t px) { return int(px & 0xFF) + int((px >> 8) & 0xFF) + int((px >> 16) & 0xFF); }

TEST_F(Levels, AHalfLevelLightsBetweenInEveryStyleAndTheGlowFollowsIt)
{
    TLevelSource source({"h..#", "...."}, TDotDepth::Levels);
    d->SetDotSource(&source);
    std::uint32_t flat = 0;
    for (const TDotStyle style : {dsFlat, dsSmooth, dsGlow}) {
        SCOPED_TRACE(static_cast<int>(style));
        Look(*d, {"led-green", psRound, style, 7, 3}, 4, 2);
        d->Paint();
        const std::uint32_t on = ToPixel(ColorToRGB(d->DotOnColor())), off = ToPixel(ColorToRGB(d->DotOffColor()));
        const std::uint32_t half = Middle(*d, 0, 0);
        EXPECT_GT(Brightness(half), Brightness(off));
        EXPECT_LT(Brightness(half), Brightness(on));
        if (style == dsFlat) {
            flat = half;
            EXPECT_EQ(half, LevelRamp(off, on)[128]);
        } else if (style == dsGlow) {
            EXPECT_GE(Brightness(half), Brightness(flat)); // the glow does not darken a dot
            // The halo under a half-lit dot is fainter than under a lit one: the gap to the
            // right of each, a pixel from its edge.
            const int p = d->PixelWidth() + d->PixelSpacing(), y = d->BorderSpace() + d->PixelHeight() / 2;
            const int gap = d->BorderSpace() + d->PixelWidth();
            EXPECT_LT(Brightness(d->Surface().Row32(y)[gap]), Brightness(d->Surface().Row32(y)[gap + 3 * p]));
        }
    }
}

// Glass lit in bands of rows: each band's rows are what a display lit in the band's colour
// draws there, at every level and in every look, scaled too; the rows before the first band
// keep the display's own colour.
TEST_F(Levels, EachLitBandIsDrawnAsADisplayOfItsColour)
{
    const Rows dots = {"#h#.#", ".##h.", "#h..#", "h.#.#", "##h##", ".#.h."};
    TLevelSource source(dots, TDotDepth::Levels);
    const TColor first = RGB(255, 210, 31), second = RGB(56, 182, 255);
    TDotlume one(nullptr);
    for (const TLookCase& c : kLooks) {
        SCOPED_TRACE(std::string(c.Theme) + " dot " + std::to_string(c.Dot) + " style " + std::to_string(static_cast<int>(c.Style)));
        Look(*d, c, 5, 6);
        Look(one, c, 5, 6);
        d->SetDotSource(&source);
        one.SetDotSource(&source);
        d->SetPixelOn(first);
        d->SetLitBands({{2, second}});
        d->Paint();
        TBitmap scaled;
        d->PaintScaled(scaled, 2);
        const int pitch = c.Dot + c.Spacing, split = d->BorderSpace() + 2 * pitch;
        for (const TColor lit : {first, second}) {
            one.SetPixelOn(lit);
            one.Paint();
            TBitmap oneScaled;
            one.PaintScaled(oneScaled, 2);
            const bool upper = lit == first;
            for (int y = upper ? 0 : split; y < (upper ? split : d->Height()); ++y)
                ASSERT_EQ(std::memcmp(d->Surface().ScanLine(y), one.Surface().ScanLine(y), static_cast<std::size_t>(d->Width()) * 4), 0)
                    << "row " << y;
            for (int y = upper ? 0 : 2 * split; y < (upper ? 2 * split : scaled.Height()); ++y)
                ASSERT_EQ(std::memcmp(scaled.ScanLine(y), oneScaled.ScanLine(y), static_cast<std::size_t>(scaled.Width()) * 4), 0)
                    << "scaled row " << y;
        }
        d->SetLitBands({});
        one.SetPixelOn(first);
        d->Paint();
        one.Paint();
        EXPECT_TRUE(SameFrame(d->Surface(), one.Surface())) << "no bands: one colour again";
    }
}

// Where one band ends and the next begins: the gap under a dot row goes with it. 'R' and 'G'
// lit in the display's red and the band's green, 'r' and 'g' at half a level, 'o' unlit, '-'
// background.
TEST_F(Levels, ALitBandBeginsAtTheTopOfItsFirstDots)
{
    TLevelSource source({"#.#", "h#.", "#h#", ".#h"}, TDotDepth::Levels);
    d->SetBorderStyle(bsNone);
    d->SetBorderSpace(0);
    d->SetPixelSize(pixCustom);
    d->SetPixelWidth(2);
    d->SetPixelHeight(2);
    d->SetPixelSpacing(1);
    d->SetColor(RGB(0, 0, 0));
    d->SetPixelOff(RGB(0, 0, 64));
    d->SetPixelOn(RGB(255, 0, 0));
    d->SetBounds(0, 0, 8, 11);
    d->SetDotSource(&source);
    d->SetLitBands({{2, RGB(0, 255, 0)}});
    d->Paint();
    const std::uint32_t halfRed = LevelRamp(ToPixel(RGB(0, 0, 64)), ToPixel(RGB(255, 0, 0)))[128];
    const std::uint32_t halfGreen = LevelRamp(ToPixel(RGB(0, 0, 64)), ToPixel(RGB(0, 255, 0)))[128];
    Rows frame;
    for (int y = 0; y < d->Surface().Height(); ++y) {
        std::string row;
        for (int x = 0; x < d->Surface().Width(); ++x) {
            const TColor px = d->Surface().Pixel(x, y);
            row += px == RGB(255, 0, 0) ? 'R' : px == RGB(0, 255, 0) ? 'G' : px == RGB(0, 0, 64) ? 'o' : px == RGB(0, 0, 0) ? '-'
                 : ToPixel(px) == halfRed ? 'r' : ToPixel(px) == halfGreen ? 'g' : '?';
        }
        frame.push_back(row);
    }
    EXPECT_EQ(frame, (Rows{"RR-oo-RR", "RR-oo-RR", "--------", "rr-RR-oo", "rr-RR-oo", "--------",
                           "GG-gg-GG", "GG-gg-GG", "--------", "oo-GG-gg", "oo-GG-gg"}));
}

TEST_F(Levels, LitBandsMustRiseAndBeFew)
{
    d->SetLitBands({{4, clRed}});
    const struct {
        std::vector<TLitBand> Bands;
        const char* Error;
    } cases[] = {
        {{{8, clRed}, {8, clBlue}}, "lit band 2 starts at row 8, not below the band before it (row 8)"},
        {{{8, clRed}, {2, clBlue}}, "lit band 2 starts at row 2, not below the band before it (row 8)"},
        {std::vector<TLitBand>(17), "at most 16 lit bands, not 17"},
    };
    for (const auto& c : cases) {
        try {
            d->SetLitBands(c.Bands);
            ADD_FAILURE() << c.Error;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
        EXPECT_EQ(d->LitBands(), (std::vector<TLitBand>{{4, clRed}})) << "nothing changed";
    }
}

} // namespace
} // namespace dotlume
