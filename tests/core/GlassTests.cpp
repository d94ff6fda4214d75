// The glass: dots that follow their driven state in time, contrast, backlight and bloom.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "Dotlume/Bloom.h"
#include "Dotlume/FrameBuffer.h"
#include "Dotlume/Glass.h"
#include "Dotlume/Stages.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

// A one-bit dot state from rows of '#' (lit) and '.' (unlit).
TBitmap DotState(const Rows& rows)
{
    TBitmap b;
    ClearDotState(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), b);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            SetLit(b, x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#');
    return b;
}

// The formula, in floating point: a level after ms from start toward target.
double Expected(double start, double target, double ms, double time)
{
    return target + (start - target) * std::pow(9.0, -ms / time);
}

int LevelAfter(std::uint8_t start, std::uint8_t target, std::uint64_t ms, std::uint16_t time)
{
    const std::uint16_t q = Follow(static_cast<std::uint16_t>(start * 256), target, Remaining(ms, time), Remaining(ms, time));
    return (q + 128) >> 8;
}

TEST(Response, LevelsAfterKnownTimesFollowTheExponential)
{
    struct Case {
        std::uint8_t From, To;
        std::uint64_t Ms;
        std::uint16_t Time;
    };
    const Case cases[] = {
        {0, 255, 0, 150},   {0, 255, 15, 150},  {0, 255, 150, 150}, {0, 255, 400, 150}, {255, 0, 25, 250},
        {255, 0, 250, 250}, {255, 0, 600, 250}, {128, 255, 7, 10},  {200, 40, 33, 30},  {0, 255, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To) + " after " + std::to_string(c.Ms));
        EXPECT_NEAR(LevelAfter(c.From, c.To, c.Ms, c.Time), Expected(c.From, c.To, static_cast<double>(c.Ms), c.Time), 1.0);
    }
    // The time is from 10 % to 90 % of the way.
    const double t10 = 150 * std::log(10.0 / 9) / std::log(9.0), t90 = 150 * std::log(10.0) / std::log(9.0);
    EXPECT_NEAR(t90 - t10, 150, 1e-9);
    EXPECT_NEAR(LevelAfter(0, 255, static_cast<std::uint64_t>(std::lround(t90)), 150), 0.9 * 255, 1.0);
    // A time of 0 is at once; a long wait arrives exactly.
    EXPECT_EQ(LevelAfter(0, 255, 1, 0), 255);
    EXPECT_EQ(LevelAfter(255, 0, 100000, 30), 0);
    EXPECT_EQ(LevelAfter(17, 200, std::uint64_t{1} << 40, 10000), 200);
}

TEST(Response, PaintsSplitAnywhereGiveTheSameLevels)
{
    TDotResponse once, often;
    TBitmap a = DotState({"#..."}), b = DotState({"#..."});
    const TResponseTimes times{100, 200};
    once.Paint(a, nullptr, 0, times);
    often.Paint(b, nullptr, 0, times);
    // Driven anew at 0, then seen at 120 once, or every 10 ms.
    TBitmap a2 = DotState({".##."}), b2 = DotState({".##."});
    once.Paint(a2, nullptr, 0, times);
    often.Paint(b2, nullptr, 0, times);
    const TDotLevels* one = once.Paint(a2 = DotState({".##."}), nullptr, 120, times);
    const TDotLevels* many = nullptr;
    for (std::uint64_t t = 10; t <= 120; t += 10)
        many = often.Paint(b2 = DotState({".##."}), nullptr, t, times);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(many, nullptr);
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(one->Row(0)[x], many->Row(0)[x], 1) << x;
    EXPECT_NEAR(one->Row(0)[0], Expected(255, 0, 120, 200), 1);
    EXPECT_NEAR(one->Row(0)[1], Expected(0, 255, 120, 100), 1);
    EXPECT_EQ(one->Row(0)[3], 0);
}

// One lit dot moving right a dot a tick, each tick painted: each dot it left fades, and those
// still above a tenth of lit make the trail. The dot left at the k-th paint before the last has
// faded for k D and holds 9^(-k D / T) of lit, above a tenth while k < T ln 10 / (D ln 9).
TEST(Response, AScrollLeavesATrailAsLongAsTheFallTimeGives)
{
    struct Case {
        std::uint16_t Fall;
        int TickMs;
    };
    for (const Case c : {Case{250, 50}, Case{250, 20}, Case{30, 50}, Case{150, 10}}) {
        SCOPED_TRACE(std::to_string(c.Fall) + " ms at " + std::to_string(c.TickMs) + " ms a dot");
        TDotResponse r;
        const int n = 64, at = 40;
        const TDotLevels* shown = nullptr;
        for (int step = 0; step <= at; ++step) {
            Rows row{std::string(n, '.')};
            row[0][static_cast<std::size_t>(step)] = '#';
            TBitmap dots = DotState(row);
            shown = r.Paint(dots, nullptr, static_cast<std::uint64_t>(step) * c.TickMs, {0, c.Fall});
        }
        // With the dot left at the last paint, still lit.
        const int expected = static_cast<int>(std::ceil(c.Fall * std::log(10.0) / (c.TickMs * std::log(9.0))));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Row(0)[at], 255);
        int trail = 0;
        while (at - trail - 1 >= 0 && shown->Row(0)[at - trail - 1] > 255 / 10)
            ++trail;
        EXPECT_EQ(trail, expected);
        EXPECT_EQ(r.Moving().Right, at);
    }
}

TEST(Response, SettledDotsDrawWhatWasDrivenAndSayNothingMoves)
{
    TDotResponse r;
    const TResponseTimes times{150, 250};
    TBitmap first = DotState({"#..#", "...."});
    EXPECT_EQ(r.Paint(first, nullptr, 0, times), nullptr); // starts where it is driven
    TBitmap changed = DotState({"#...", ".#.."});
    ASSERT_NE(r.Paint(changed, nullptr, 40, times), nullptr);
    EXPECT_EQ(r.Moving(), (TRect{1, 0, 4, 2}));
    TBitmap later = DotState({"#...", ".#.."});
    EXPECT_EQ(r.Paint(later, nullptr, 5000, times), nullptr);
    EXPECT_TRUE(r.Moving().IsEmpty());
    // The clock going back starts again from the driven state.
    TBitmap back = DotState({"....", "...."});
    EXPECT_EQ(r.Paint(back, nullptr, 10, times), nullptr);
}

TEST(Response, DotsAtLevelsFollowTheirLevels)
{
    TDotResponse r;
    std::vector<std::uint8_t> bytes = {0, 255, 100};
    TDotLevels levels{bytes.data(), 3, 3, 1};
    TBitmap dots = DotState({".##"});
    EXPECT_EQ(r.Paint(dots, &levels, 0, {20, 20}), &levels);
    bytes = {200, 0, 100};
    EXPECT_EQ(r.Paint(dots, &levels, 0, {20, 20})->Row(0)[0], 0) << "no time has passed";
    const TDotLevels* shown = r.Paint(dots, &levels, 10, {20, 20});
    ASSERT_NE(shown, &levels);
    EXPECT_NEAR(shown->Row(0)[0], Expected(0, 200, 10, 20), 1);
    EXPECT_NEAR(shown->Row(0)[1], Expected(255, 0, 10, 20), 1);
    EXPECT_EQ(shown->Row(0)[2], 100);
}

// Dots on their way drawn over the frame of the dot state give the frame drawn at levels.
TEST(Response, MovingDotsOverTheFrameAreTheFrameAtLevels)
{
    TDotResponse r;
    const TResponseTimes times{100, 200};
    TBitmap dots = DotState({"#..#.#", ".##...", "#....#"});
    r.Paint(dots, nullptr, 0, times);
    TBitmap moved = DotState({".#.#..", "#.#..#", ".#..#."});
    r.Paint(moved, nullptr, 0, times);
    TBitmap target = DotState({".#.#..", "#.#..#", ".#..#."});
    const TDotLevels* levels = r.Paint(target, nullptr, 60, times);
    ASSERT_NE(levels, nullptr);
    const TDotGrid grid = FitGrid(40, 40, 5, 4, 1, 3);
    for (const auto& [shape, style] : {std::pair{psSquare, dsFlat}, std::pair{psRound, dsFlat}, std::pair{psRound, dsSmooth}}) {
        SCOPED_TRACE(static_cast<int>(style) * 2 + static_cast<int>(shape));
        TDotLook look;
        look.Shape = shape;
        look.Style = style;
        look.Colors = {RGB(250, 180, 20), RGB(40, 20, 10)};
        look.Background = RGB(10, 5, 0);
        ASSERT_TRUE(StampsMovingDots(look, grid));
        TBitmap atLevels(grid.FitWidth, grid.FitHeight, pf32bit), stamped(grid.FitWidth, grid.FitHeight, pf32bit);
        TRasterScratch a, b;
        RenderFrame(atLevels, moved, grid, look, a, levels);
        RenderFrame(stamped, target, grid, look, b);
        StampMovingDots(stamped, grid, look, r, b.Levels);
        for (int y = 0; y < atLevels.Height(); ++y)
            ASSERT_EQ(std::memcmp(atLevels.ScanLine(y), stamped.ScanLine(y), 4u * static_cast<unsigned>(atLevels.Width())), 0) << y;
    }
}

class Glass : public DisplayTest {
protected:
    void Show(const Rows& rows)
    {
        d->SetDisplayMode(dmBitmap);
        const TBitmap picture = MonoImage(rows);
        d->SetBitmap(&picture);
    }
    std::uint32_t Pixel(int x, int y) const { return d->Surface().Row32(y)[x] & 0xFFFFFFu; }
    // The first pixel of dot (c, r) with the default 2 by 2 dots, spacing 1, border space 3.
    std::uint32_t DotPixel(int c, int r) const { return Pixel(3 + 3 * c, 3 + 3 * r); }
    TManualTimerService& Clock() { return services->ManualClock(); }
};

TEST_F(Glass, ADisplayFadesAlongItsClockAndSettlesOnItsOwnFrame)
{
    Grid(4, 1);
    Show({"#..."});
    d->SetResponse(rtPassiveLCD);
    const std::uint32_t on = ToPixel(ColorToRGB(d->DotOnColor())), off = ToPixel(ColorToRGB(d->DotOffColor()));
    EXPECT_EQ(DotPixel(0, 0), on);
    Clock().Advance(100);
    Show({"...#"});
    EXPECT_EQ(DotPixel(0, 0), on) << "no time has passed since the change";
    EXPECT_EQ(d->MovingDots(), (TRect{0, 0, 4, 1}));
    Clock().Advance(125);
    d->Paint();
    const auto ramp = LevelRamp(off, on);
    const int fell = static_cast<int>(std::lround(Expected(255, 0, 125, 250)));
    const int rose = static_cast<int>(std::lround(Expected(0, 255, 125, 150)));
    EXPECT_NEAR(static_cast<int>(DotPixel(0, 0) & 0xFF), static_cast<int>(ramp[static_cast<std::size_t>(fell)] & 0xFF), 1);
    EXPECT_NEAR(static_cast<int>(DotPixel(3, 0) & 0xFF), static_cast<int>(ramp[static_cast<std::size_t>(rose)] & 0xFF), 1);
    Clock().Advance(5000);
    d->Paint();
    EXPECT_TRUE(d->MovingDots().IsEmpty());
    d->SetResponse(rtInstant);
    const TBitmap instant = d->Surface();
    d->SetResponse(rtPassiveLCD);
    const TBitmap& settled = d->Surface();
    for (int y = 0; y < instant.Height(); ++y)
        ASSERT_EQ(std::memcmp(settled.ScanLine(y), instant.ScanLine(y), 4u * static_cast<unsigned>(instant.Width())), 0) << y;
}

// Dots on their way in a band of rows fade toward the band's colour, as on a display of it.
TEST_F(Glass, DotsOnTheirWayFadeInTheColourOfTheirBand)
{
    Grid(4, 2);
    TDotlume one(nullptr);
    one.SetBounds(0, 0, d->Width(), d->Height());
    const TColor band = RGB(40, 160, 255);
    d->SetLitBands({{1, band}});
    one.SetPixelOn(band);
    const auto show = [](TDotlume& display, const Rows& rows) {
        display.SetDisplayMode(dmBitmap);
        const TBitmap picture = MonoImage(rows);
        display.SetBitmap(&picture);
    };
    for (TDotlume* display : {d.get(), &one}) {
        show(*display, {"#..#", "#..#"});
        display->SetResponse(rtPassiveLCD);
    }
    Clock().Advance(100);
    for (TDotlume* display : {d.get(), &one})
        show(*display, {".##.", ".##."});
    Clock().Advance(125);
    d->Paint();
    one.Paint();
    ASSERT_FALSE(d->MovingDots().IsEmpty()) << "the dots are on their way";
    const int bandTop = 3 + 3; // border space, then one row of dots at a pitch of 3
    for (int y = bandTop; y < d->Height(); ++y)
        ASSERT_EQ(std::memcmp(d->Surface().ScanLine(y), one.Surface().ScanLine(y), 4u * static_cast<unsigned>(d->Width())), 0) << y;
    EXPECT_NE(DotPixel(0, 0), Pixel(3, bandTop)) << "the first row fades toward the display's own colour";
}

// A paint with dots on their way draws only what changed and the dots on their way, and a
// source that says which rows changed is read again where dots were on their way: frame after
// frame, as a display drawn whole each time, and nothing changed outside the damage it reports.
TEST_F(Glass, DotsOnTheirWayDrawnInPartsGiveTheWholeFrame)
{
    struct Look {
        const char* name;
        TPixelShape shape;
        TDotStyle style;
        int pw, ph, spacing;
    };
    const Look looks[] = {{"flat square", psSquare, dsFlat, 2, 2, 1},
                          {"flat round", psRound, dsFlat, 5, 4, 1},
                          {"smooth", psRound, dsSmooth, 4, 4, 2},
                          {"flat square, no gaps", psSquare, dsFlat, 3, 2, 0}};
    const std::vector<Rows> pictures = {{"##..#..#....", "..#...###...", "#...#....#.#", ".....##....."},
                                        {".##..#..#...", "..#...###...", ".#...#....#.", ".....##....."},
                                        {"............", "..#...###...", "............", "............"}};
    // (picture, ms before it): a picture shown again while its dots are still on their way.
    const std::pair<int, int> steps[] = {{0, 30}, {1, 15}, {1, 20}, {2, 70}, {0, 5}, {0, 40}, {1, 200}, {1, 2000}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        std::vector<std::uint8_t> bufferA(8, 0), bufferB(8, 0);
        TFrameBufferSource a(bufferA.data(), bufferA.size(), 12, 4, TFrameBufferLayout::Mono1Msb);
        TFrameBufferSource b(bufferB.data(), bufferB.size(), 12, 4, TFrameBufferLayout::Mono1Msb);
        TDotlume parts(nullptr), whole(nullptr);
        for (TDotlume* x : {&parts, &whole}) {
            x->SetPixelSize(pixCustom);
            x->SetPixelWidth(static_cast<std::int8_t>(look.pw));
            x->SetPixelHeight(static_cast<std::int8_t>(look.ph));
            x->SetPixelSpacing(static_cast<std::int8_t>(look.spacing));
            x->SetPixelShape(look.shape);
            x->SetDotStyle(look.style);
            x->SetBounds(0, 0, 12 * (look.pw + look.spacing) + 6, 4 * (look.ph + look.spacing) + 6);
            x->SetResponse(rtPassiveLCD);
        }
        parts.SetDotSource(&a);
        whole.SetDotSource(&b);
        bool parted = false;
        for (const auto& [shown, wait] : steps) {
            SCOPED_TRACE(wait);
            Clock().Advance(static_cast<std::uint64_t>(wait));
            // Rows written anew are said to have changed, the others not.
            for (int y = 0; y < 4; ++y) {
                std::uint8_t row[2] = {0, 0};
                for (int x = 0; x < 12; ++x)
                    if (pictures[static_cast<std::size_t>(shown)][static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                if (std::memcmp(&bufferA[2 * y], row, 2) != 0)
                    a.Changed({0, y, 12, y + 1});
                std::memcpy(&bufferA[2 * y], row, 2);
                std::memcpy(&bufferB[2 * y], row, 2);
            }
            const TBitmap before = parts.Surface();
            parts.Paint();
            b.Push();
            whole.DamageAll();
            whole.Paint();
            const TBitmap& pa = parts.Surface();
            const TBitmap& pb = whole.Surface();
            ASSERT_EQ(pa.Width(), pb.Width());
            const TRect damage = parts.LastDamage();
            parted = parted || damage.Width() * damage.Height() < pa.Width() * pa.Height();
            for (int y = 0; y < pa.Height(); ++y)
                for (int x = 0; x < pa.Width(); ++x) {
                    ASSERT_EQ(pa.Row32(y)[x], pb.Row32(y)[x]) << "at " << x << ", " << y;
                    const bool inside = x >= damage.Left && x < damage.Right && y >= damage.Top && y < damage.Bottom;
                    if (before.Width() == pa.Width() && before.Row32(y)[x] != pa.Row32(y)[x]) {
                        ASSERT_TRUE(inside) << "at " << x << ", " << y;
                    }
                }
        }
        EXPECT_TRUE(parts.MovingDots().IsEmpty());
        EXPECT_TRUE(parted) << "every paint drew the whole frame";
        parts.SetDotSource(nullptr);
        whole.SetDotSource(nullptr);
    }
}

TEST_F(Glass, TimesSetAloneReplaceThePresetsOwn)
{
    d->SetResponse(rtVFD);
    EXPECT_EQ(ResponseTimesOf(d->Response(), d->RiseTime(), d->FallTime()), (TResponseTimes{0, 30}));
    d->SetFallTime(400);
    EXPECT_EQ(ResponseTimesOf(d->Response(), d->RiseTime(), d->FallTime()), (TResponseTimes{0, 400}));
    d->SetResponse(rtPassiveLCD);
    d->SetFallTime(-1);
    EXPECT_EQ(ResponseTimesOf(d->Response(), d->RiseTime(), d->FallTime()), (TResponseTimes{150, 250}));
    d->SetResponse(rtInstant);
    d->SetRiseTime(20);
    EXPECT_EQ(ResponseTimesOf(d->Response(), d->RiseTime(), d->FallTime()), (TResponseTimes{20, 0}));
}

TEST(GlassLight, ContrastAndBacklightAtTheirLimits)
{
    TDotLook look;
    look.Background = RGB(200, 210, 120);
    look.Colors = {RGB(20, 30, 10), RGB(180, 190, 100)};
    const auto at = [&](int contrast, bool backlight) { return GlassLook(look, {contrast, backlight}); };
    const TDotLook same = at(50, true);
    EXPECT_EQ(same.Colors.On, look.Colors.On);
    EXPECT_EQ(same.Colors.Off, look.Colors.Off);
    EXPECT_EQ(same.Background, look.Background);
    // At 0 the dots vanish into the glass.
    const TDotLook none = at(0, true);
    EXPECT_EQ(none.Colors.On, look.Background);
    EXPECT_EQ(none.Colors.Off, look.Background);
    // At 25 the lit dots still show fully, the unlit ones half.
    const TDotLook low = at(25, true);
    EXPECT_EQ(low.Colors.On, look.Colors.On);
    EXPECT_EQ(low.Colors.Off, RGB(190, 200, 110));
    // At 100 the unlit dots stand three quarters of the way to the lit ones.
    const TDotLook full = at(100, true);
    EXPECT_EQ(full.Colors.On, look.Colors.On);
    EXPECT_EQ(full.Colors.Off, RGB(60, 70, 33));
    // Without the backlight every colour is dimmer and greyer, the dots still apart.
    const TDotLook dark = at(50, false);
    for (auto [lit, unlit] : {std::pair{dark.Colors.On, look.Colors.On}, std::pair{dark.Background, look.Background}}) {
        const auto sum = [](TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
        EXPECT_LT(sum(lit), sum(unlit));
    }
    EXPECT_GT((dark.Colors.Off & 0xFF) - (dark.Colors.On & 0xFF), 60u);
}

TEST(GlassLight, TheBacklightFallsFromItsEdgeToTheFarSide)
{
    struct Case {
        TBacklightEdge Edge;
        int Falloff;
        int NearX, NearY, FarX, FarY;
        std::uint32_t Far;
    };
    const Case cases[] = {
        {beLeft, 100, 1, 5, 10, 5, 0x000000},   {beRight, 100, 10, 5, 1, 5, 0x000000},
        {beTop, 50, 5, 1, 5, 10, 0x404040},     {beBottom, 25, 5, 10, 5, 1, 0x606060},
        {beLeft, 0, 1, 5, 10, 5, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Edge));
        TBitmap frame(12, 12, pf32bit);
        for (int y = 0; y < 12; ++y)
            std::fill(frame.Row32(y), frame.Row32(y) + 12, 0x808080u);
        ShadeBacklight(frame, {c.Edge, c.Falloff}, 1);
        EXPECT_EQ(frame.Row32(c.NearY)[c.NearX] & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(frame.Row32(c.FarY)[c.FarX] & 0xFFFFFF, c.Far);
        EXPECT_EQ(frame.Row32(0)[0] & 0xFFFFFF, 0x808080u) << "the bevel stays";
    }
}

// The bloom only adds light: at every pixel, lit dots above all, it is at least as bright as
// the flat style, and the gaps beside lit dots are brighter.
TEST_F(Glass, TheBloomIsNeverDarkerThanTheFlatStyle)
{
    for (const char* theme : {"led-amber", "classic", "vfd-cyan"}) {
        SCOPED_TRACE(theme);
        d->SetTheme(theme);
        d->SetPixelShape(psSquare);
        Grid(5, 4);
        Show({"#..#.", ".##..", "#...#", "..#.#"});
        d->SetDotStyle(dsFlat);
        const TBitmap flat = d->Surface();
        d->SetDotStyle(dsBloom);
        const TBitmap& bloom = d->Surface();
        bool brighter = false;
        for (int y = 0; y < flat.Height(); ++y)
            for (int x = 0; x < flat.Width(); ++x)
                for (int shift = 0; shift <= 16; shift += 8) {
                    const unsigned a = (flat.Row32(y)[x] >> shift) & 0xFF, b = (bloom.Row32(y)[x] >> shift) & 0xFF;
                    ASSERT_GE(b, a) << x << "," << y;
                    brighter = brighter || b > a;
                }
        EXPECT_TRUE(brighter);
        // The gap right of the lit dot (0, 0).
        EXPECT_GT(bloom.Row32(3)[5] & 0xFF00, flat.Row32(3)[5] & 0xFF00);
    }
}

} // namespace
} // namespace dotlume
