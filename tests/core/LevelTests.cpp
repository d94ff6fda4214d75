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

} // namespace
} // namespace dotlume
