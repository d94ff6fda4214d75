// A paint draws only what changed: after any change its frame is the one a whole paint of the
// same state gives, and every pixel that changed lies inside the damage it reports.

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "DisplayFixture.h"
#include "Dotlume/DotSource.h"
#include "Dotlume/FrameBuffer.h"

namespace dotlume {
namespace {

// Dots at levels, set one by one, with the damage of each change. Of depth OneBit or Levels.
class TDotsSource final : public TDotSource {
public:
    TDotsSource(int columns, int rows, TDotDepth depth)
        : columns_(columns), rows_(rows), depth_(depth), levels_(static_cast<std::size_t>(columns * rows), 0),
          damage_{0, 0, columns, rows}
    {
    }

    void Set(int column, int row, std::uint8_t level)
    {
        levels_[static_cast<std::size_t>(row * columns_ + column)] = level;
        damage_ = damage_.United({column, row, column + 1, row + 1});
    }
    // Says that everything changed, as a source that cannot tell does.
    void MarkAll() { damage_ = {0, 0, columns_, rows_}; }

    TDotSize Size() const override { return {columns_, rows_}; }
    TDotDepth Depth() const override { return depth_; }
    void ReadDots(TBitmap& dots) override
    {
        for (int y = 0; y < std::min(rows_, dots.Height()); ++y)
            for (int x = 0; x < std::min(columns_, dots.Width()); ++x)
                if (At(x, y) != 0)
                    SetLit(dots, x, y, true);
    }
    void ReadLevels(const TDotLevels& levels) override
    {
        for (int y = 0; y < std::min(rows_, levels.Rows); ++y)
            for (int x = 0; x < std::min(columns_, levels.Columns); ++x)
                levels.Row(y)[x] = At(x, y);
    }
    TRect TakeDamage() override { return std::exchange(damage_, TRect{}); }

private:
    std::uint8_t At(int x, int y) const { return levels_[static_cast<std::size_t>(y * columns_ + x)]; }
    int columns_, rows_;
    TDotDepth depth_;
    std::vector<std::uint8_t> levels_;
    TRect damage_;
};

// Bounds for columns by rows dots at the display's dot size.
void SizeFor(TDotlume& d, int columns, int rows)
{
    const int p = d.PixelWidth() + d.PixelSpacing(), vp = d.PixelHeight() + d.PixelSpacing();
    d.SetBounds(0, 0, columns * p - d.PixelSpacing() + 2 * d.BorderSpace(), rows * vp - d.PixelSpacing() + 2 * d.BorderSpace());
}

// The smallest rectangle round the pixels that differ between two frames of one size.
TRect ChangedPixels(const TBitmap& a, const TBitmap& b)
{
    TRect changed;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Row32(y)[x] != b.Row32(y)[x])
                changed = changed.United({x, y, x + 1, y + 1});
    return changed;
}

struct TLook {
    const char* Name;
    TPixelShape Shape;
    TDotStyle Style;
    int Dot, Spacing, Border;
};
const TLook kLooks[] = {
    {"flat square 2x2", psSquare, dsFlat, 2, 1, 3},  {"flat square 1x1 no gap", psSquare, dsFlat, 1, 0, 0},
    {"flat square 1x1 gap", psSquare, dsFlat, 1, 1, 2}, {"flat round 7x7", psRound, dsFlat, 7, 1, 2},
    {"flat square 5x5 wide", psSquare, dsFlat, 5, 2, 1}, {"smooth overlapping", psSquare, dsSmooth, 6, -2, 0},
    {"smooth 6x6", psSquare, dsSmooth, 6, 2, 4},         {"glow 6x6", psSquare, dsGlow, 6, 3, 2},
    {"glow no border space", psSquare, dsGlow, 5, 2, 0},
};

// A display of 23 by 9 dots in a look, fed by one-bit dots, two-level dots or its own lines.
class Damage : public DisplayTest {
protected:
    void Use(const TLook& look)
    {
        d->SetPixelSize(pixCustom);
        d->SetPixelWidth(static_cast<std::int8_t>(look.Dot));
        d->SetPixelHeight(static_cast<std::int8_t>(look.Dot));
        d->SetPixelSpacing(static_cast<std::int8_t>(look.Spacing));
        d->SetBorderSpace(static_cast<std::int8_t>(look.Border));
        d->SetPixelShape(look.Shape);
        d->SetDotStyle(look.Style);
        SizeFor(*d, 23, 9);
        d->Lines().SetStrings({"AB", "CD"});
        d->SetAnimationEnabled(true); // so that no setter paints: each change shows at the next paint
    }

    // Paints, then checks that the frame is a whole paint's and the damage holds every change.
    void PaintAndCheck(const char* what)
    {
        SCOPED_TRACE(what);
        const TBitmap before = d->Surface();
        d->Paint();
        const TBitmap drawn = d->Surface();
        const TRect damage = d->LastDamage();
        EXPECT_EQ(damage, d->SurfaceDamage());
        if (before.Width() == drawn.Width() && before.Height() == drawn.Height()) {
            const TRect changed = ChangedPixels(before, drawn);
            EXPECT_EQ(changed.United(damage), damage) << "pixels changed outside the damage";
        }
        StateOf(*d).ShownValid = false; // the next paint draws the whole frame
        d->Paint();
        for (int y = 0; y < drawn.Height(); ++y)
            ASSERT_EQ(std::memcmp(drawn.Row32(y), d->Surface().Row32(y), static_cast<std::size_t>(drawn.Width()) * 4), 0)
                << "row " << y << " differs from the whole frame";
    }

    TDotsSource bits{23, 9, TDotDepth::OneBit};
    TDotsSource levels{23, 9, TDotDepth::Levels};
};

struct TStep {
    const char* Name;
    std::function<void(TDotlume&, TDotsSource& bits, TDotsSource& levels)> Change;
};

// Each step builds on the ones before it.
const std::vector<TStep> kSteps = {
    {"a source", [](TDotlume& d, TDotsSource& bits, TDotsSource&) { d.SetDotSource(&bits); }},
    {"one dot lit", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(5, 4, 255); }},
    {"its neighbours", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(6, 4, 255); bits.Set(5, 5, 255); }},
    {"one dot unlit", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(5, 4, 0); }},
    {"the corners", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(0, 0, 255); bits.Set(22, 8, 255); }},
    {"a corner off", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(0, 0, 0); }},
    {"nothing", [](TDotlume&, TDotsSource&, TDotsSource&) {}},
    {"all said, one changed", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(12, 2, 255); bits.MarkAll(); }},
    {"levels", [](TDotlume& d, TDotsSource&, TDotsSource& levels) { levels.Set(3, 3, 128); d.SetDotSource(&levels); }},
    {"one level", [](TDotlume&, TDotsSource&, TDotsSource& levels) { levels.Set(3, 3, 200); }},
    {"a level beside", [](TDotlume&, TDotsSource&, TDotsSource& levels) { levels.Set(4, 3, 40); }},
    {"back to one bit", [](TDotlume& d, TDotsSource& bits, TDotsSource&) { bits.Set(7, 7, 255); d.SetDotSource(&bits); }},
    {"resized", [](TDotlume& d, TDotsSource&, TDotsSource&) { SizeFor(d, 20, 8); }},
    {"after the resize", [](TDotlume&, TDotsSource& bits, TDotsSource&) { bits.Set(19, 7, 255); }},
    {"its own lines", [](TDotlume& d, TDotsSource&, TDotsSource&) { SizeFor(d, 23, 9); d.SetDotSource(nullptr); }},
    {"one character", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.Lines().SetStrings({"AX", "CD"}); }},
    {"a scroll", [](TDotlume& d, TDotsSource&, TDotsSource&) { SetScroll(d, 2, 1); }},
    {"blinking", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.Lines().SetStrings({"A<bl>X</bl>", "CD"}); d.SetSpecialEffects({spBlink}); }},
    {"a blink phase", [](TDotlume& d, TDotsSource&, TDotsSource&) {
         StateOf(d).BlinkPhase = !StateOf(d).BlinkPhase;
         TurnBlinkImage(d);
     }},
    {"disabled", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetEnabled(false); }},
    {"enabled", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetEnabled(true); }},
    {"dot colours", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetPixelOff(clNavy); }},
    {"a theme", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetTheme("led-amber"); }},
    {"after the theme", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.Lines().SetStrings({"AB", "CD"}); }},
    {"a contrast", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetContrast(80); }},
    {"a backlight shade", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetBacklightFalloff(40); }},
    {"a character in the shade", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.Lines().SetStrings({"AX", "CD"}); }},
    {"even light", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.SetBacklightFalloff(0); }},
    {"a character after it", [](TDotlume& d, TDotsSource&, TDotsSource&) { d.Lines().SetStrings({"AB", "CD"}); }},
};

TEST_F(Damage, EveryChangeDrawsTheWholeFramesPixels)
{
    for (const TSurfaceFormat format : {sfXrgb32, sfRgba8}) {
        for (const TLook& look : kLooks) {
            SCOPED_TRACE(look.Name);
            SCOPED_TRACE(format == sfRgba8 ? "RGBA bytes" : "XRGB words");
            d = std::make_unique<TDotlume>(nullptr);
            bits = TDotsSource{23, 9, TDotDepth::OneBit};
            levels = TDotsSource{23, 9, TDotDepth::Levels};
            Use(look);
            d->SetSurfaceFormat(format);
            d->Paint();
            for (const TStep& step : kSteps) {
                step.Change(*d, bits, levels);
                PaintAndCheck(step.Name);
                if (HasFatalFailure())
                    return;
            }
            d->SetDotSource(nullptr);
        }
    }
}

// A framebuffer that tells the rows it changed: only those are read and drawn, in pages and rows.
TEST_F(Damage, AFramebufferReadsOnlyTheRowsItChanged)
{
    for (const TFrameBufferLayout layout : {TFrameBufferLayout::Mono1Msb, TFrameBufferLayout::Mono1Pages}) {
        const bool pages = layout == TFrameBufferLayout::Mono1Pages;
        std::vector<std::uint8_t> buffer(pages ? 24 * 2 : 3 * 16, 0);
        TFrameBufferSource fb(buffer.data(), buffer.size(), 24, 16, layout);
        ShowFrameBuffer(*d, fb);
        const auto light = [&](int x, int y) {
            if (pages)
                buffer[static_cast<std::size_t>((y / 8) * 24 + x)] ^= static_cast<std::uint8_t>(1u << (y % 8));
            else
                buffer[static_cast<std::size_t>(y * 3 + x / 8)] ^= static_cast<std::uint8_t>(0x80u >> (x % 8));
        };
        light(3, 3);
        fb.Push();
        PaintAndCheck("pushed");
        light(10, 9);
        light(11, 9);
        fb.Changed({0, 9, 24, 10});
        PaintAndCheck("one row");
        light(3, 3);
        light(23, 15);
        fb.Changed({0, 0, 24, 16});
        PaintAndCheck("two rows, all said");
        light(0, 0);
        fb.Changed({0, 0, 8, 8});
        PaintAndCheck("a page's part");
        d->SetDotSource(nullptr);
    }
}

// Damage is tight: a dot's own cell, a glowing dot's halo, nothing for no change, all for the looks.
TEST_F(Damage, IsWhatTheChangedDotsCover)
{
    Grid(7, 5); // 2 by 2 dots, 1 apart, in a border space of 3
    TDotsSource source(7, 5, TDotDepth::OneBit);
    d->SetDotSource(&source);
    EXPECT_EQ(d->LastDamage(), (TRect{0, 0, d->Width(), d->Height()})) << "a new source: everything";
    d->Paint();
    EXPECT_TRUE(d->LastDamage().IsEmpty());
    source.Set(3, 2, 255);
    d->Paint();
    EXPECT_EQ(d->LastDamage(), (TRect{3 + 9, 3 + 6, 3 + 11, 3 + 8}));
    source.Set(3, 2, 255); // said to change, the same
    d->Paint();
    EXPECT_TRUE(d->LastDamage().IsEmpty());
    source.Set(0, 0, 255);
    source.Set(6, 0, 255);
    d->Paint();
    EXPECT_EQ(d->LastDamage(), (TRect{3, 3, 3 + 20, 3 + 2})) << "one rectangle round both";
    d->SetDotStyle(dsGlow);
    EXPECT_EQ(d->LastDamage(), (TRect{0, 0, d->Width(), d->Height()})) << "a look: everything";
    source.Set(3, 2, 0);
    d->Paint();
    const TRect halo = d->LastDamage();
    EXPECT_LT(halo.Left, 3 + 9);
    EXPECT_GT(halo.Right, 3 + 11);
    EXPECT_LE(halo.Width(), 2 + 2 * 3) << "no farther than the neighbours' cells";
    d->SetDotSource(nullptr);
}

} // namespace
} // namespace dotlume
