// The looks beyond the classic one: a lit colour of its own, themes, smooth and glowing dots.

#include "DisplayFixture.h"

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "Dotlume/Description.h"
#include "Dotlume/DotStyles.h"
#include "Dotlume/Properties.h"
#include "Dotlume/Themes.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

constexpr TColor kBack = RGB(10, 12, 14), kOff = RGB(60, 30, 10), kOn = RGB(250, 200, 20);

// The colour a share k (0 to 1) of the way from a to b, as a smooth cell rounds it.
TColor Toward(TColor a, TColor b, double k)
{
    const auto ch = [k](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * k)); };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

// Colours within one step of each other in every channel: the raster blends in 1/256ths.
bool Near(TColor a, TColor b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 1 && std::abs(GetGValue(a) - GetGValue(b)) <= 1 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 1;
}

bool Between(TColor c, TColor a, TColor b)
{
    const auto in = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
    return in(GetRValue(c), GetRValue(a), GetRValue(b)) && in(GetGValue(c), GetGValue(a), GetGValue(b)) &&
           in(GetBValue(c), GetBValue(a), GetBValue(b));
}

TDotLook LookOf(TDotStyle style, TLCDBorder border = bsNone) { return {psSquare, {kOn, kOff}, kBack, border, style}; }

// The whole frame of a dot state ('#' lit) with dots pw by ph, spacing apart, in a margin of bs.
TBitmap Frame(const Rows& state, int pw, int ph, int spacing, int bs, const TDotLook& look)
{
    const TBitmap dots = MonoImage(state);
    const int w = dots.Width() * (pw + spacing) - spacing + 2 * bs;
    const int h = dots.Height() * (ph + spacing) - spacing + 2 * bs;
    const TDotGrid grid = FitGrid(w, h, pw, ph, spacing, bs);
    TBitmap frame(grid.FitWidth, grid.FitHeight);
    TRasterScratch scratch;
    RenderFrame(frame, dots, grid, look, scratch);
    return frame;
}

class Looks : public DisplayTest {
protected:
    // A display of 7 by 5 dots of 6 by 6 pixels, one apart, in a margin of 3, showing state.
    TDotlume& Display(const Rows& state = {})
    {
        d->SetPixelSize(pix6x6);
        d->SetBounds(0, 0, 7 * 7 - 1 + 6, 5 * 7 - 1 + 6);
        d->SetDisplayMode(dmBitmap);
        const TBitmap picture = MonoImage(state);
        d->SetBitmap(&picture);
        return *d;
    }
    // Pixel (x, y) of dot (c, r) of that display.
    TColor DotPixel(int c, int r, int x, int y) const { return d->Surface().Pixel(3 + c * 7 + x, 3 + r * 7 + y); }

    TComponent owner{nullptr};
};

// Exact colours.

TEST_F(Looks, ALitColourOfItsOwnReplacesTheBlendAndANegativeIntensityStillSwaps)
{
    const struct {
        TColor PixelOn;
        std::int8_t Intensity;
        TDotColors Expected;
    } cases[] = {
        {clNone, 127, BlendDotColors(kOff, clLime, 127)},
        {clNone, -90, BlendDotColors(kOff, clLime, -90)},
        {kOn, 127, {kOn, kOff}},
        {kOn, 0, {kOn, kOff}}, // the magnitude plays no part
        {kOn, -1, {kOff, kOn}},
        {clBtnFace, 5, {clBtnFace, kOff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.PixelOn) + " at " + std::to_string(c.Intensity));
        const TDotColors got = DotColorsOf(kOff, c.PixelOn, clLime, c.Intensity);
        EXPECT_EQ(got.On, c.Expected.On);
        EXPECT_EQ(got.Off, c.Expected.Off);
    }
}

TEST_F(Looks, TheDisplayPaintsTheExactLitAndUnlitColours)
{
    // Lime dots over dark green unlit ones: no font colour and intensity give this pair.
    TDotlume& display = Display({"#......", ".......", ".......", ".......", "......."});
    display.SetPixelOff(RGB(0, 34, 0));
    display.SetPixelOn(RGB(170, 255, 0));
    EXPECT_EQ(display.DotOnColor(), RGB(170, 255, 0));
    EXPECT_EQ(DotPixel(0, 0, 0, 0), RGB(170, 255, 0));
    EXPECT_EQ(DotPixel(1, 0, 5, 5), RGB(0, 34, 0));
    display.SetIntensity(-127);
    EXPECT_EQ(DotPixel(0, 0, 0, 0), RGB(0, 34, 0));
    EXPECT_EQ(DotPixel(1, 0, 5, 5), RGB(170, 255, 0));

    // Back to none: the blend again.
    display.SetIntensity(127);
    display.SetPixelOn(clNone);
    EXPECT_EQ(display.DotOnColor(), BlendDotColors(RGB(0, 34, 0), display.Font().Color(), 127).On);
}

TEST_F(Looks, DescriptionsNameTheLitColourAndSaveNoNewLookTheyDoNotUse)
{
    auto& loaded = dynamic_cast<TDotlume&>(*LoadDescription(R"({"components": [{"name": "D", "class": "TDotlume",
        "properties": {"PixelOff": 8704, "PixelOn": "clLime"}}]})", &owner).at(0));
    EXPECT_EQ(loaded.DotOnColor(), clLime);
    EXPECT_EQ(loaded.DotOffColor(), 8704u);
    SetDescribedProperty(loaded, "PixelOn", R"("clNone")");
    EXPECT_EQ(loaded.PixelOn(), clNone);
    EXPECT_THROW(SetDescribedProperty(loaded, "PixelOn", R"("clMauve")"), EDescriptionError);
    EXPECT_THROW(SetDescribedProperty(loaded, "DotStyle", R"("dsFuzzy")"), EDescriptionError);
    EXPECT_EQ(loaded.PixelOn(), clNone);

    // A display in the classic look saves as it did before these properties existed.
    const std::string saved = SaveDescription({&loaded});
    for (const char* key : {"\"PixelOn\"", "\"DotStyle\"", "\"Theme\""})
        EXPECT_EQ(saved.find(key), std::string::npos) << key;
    loaded.SetPixelOn(clRed);
    loaded.SetDotStyle(dsGlow);
    EXPECT_NE(SaveDescription({&loaded}).find(R"("PixelOn": "clRed")"), std::string::npos);
}

// Themes.

TEST_F(Looks, TheThemesAreTheKindsOfPanelPeopleKnow)
{
    std::set<std::string_view> names;
    for (const TTheme& t : Themes()) {
        EXPECT_TRUE(names.insert(t.Name).second) << t.Name;
        EXPECT_EQ(FindTheme(t.Name), &t);
        EXPECT_FALSE(t.Summary.empty());
    }
    EXPECT_EQ(Themes()[0].Name, "classic");
    for (const char* name : {"lcd-green", "lcd-blue", "led-amber", "led-red", "led-green", "oled-white", "oled-blue",
                             "vfd-cyan"})
        EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_EQ(FindTheme("LED-RED"), nullptr);
    EXPECT_EQ(FindTheme(""), nullptr);
}

TEST_F(Looks, EachThemePaintsItsBackgroundUnlitAndLitColours)
{
    // The lit dot at (1, 1); the unlit dot at (5, 3) lies beyond every halo.
    TDotlume& display = Display({".......", ".#.....", ".......", ".......", "......."});
    for (const TTheme& t : Themes()) {
        SCOPED_TRACE(std::string(t.Name));
        display.SetTheme(t.Name);
        EXPECT_EQ(display.Theme(), t.Name);
        EXPECT_EQ(display.Color(), t.Background);
        EXPECT_EQ(display.PixelOff(), t.Unlit);
        EXPECT_EQ(display.PixelOn(), t.Lit);
        EXPECT_EQ(display.BorderStyle(), t.Border);
        EXPECT_EQ(display.DotStyle(), t.Style);
        EXPECT_EQ(display.PixelShape(), t.Shape);
        const TColor lit = t.Lit == clNone ? BlendDotColors(t.Unlit, display.Font().Color(), 127).On : t.Lit;
        EXPECT_EQ(display.DotOnColor(), lit);
        EXPECT_EQ(DotPixel(1, 1, 3, 3), ColorToRGB(lit));
        EXPECT_EQ(DotPixel(5, 3, 3, 3), ColorToRGB(t.Unlit));
        EXPECT_EQ(DotPixel(5, 3, 6, 3), ColorToRGB(t.Background)); // the gap beside it
    }
    // The intensity's sign still swaps a theme's two colours.
    display.SetIntensity(-127);
    EXPECT_EQ(DotPixel(1, 1, 3, 3), FindTheme("vfd-cyan")->Unlit);
}

TEST_F(Looks, ClassicGivesBackTheLookOfANewDisplayPixelForPixel)
{
    TDotlume& display = Display({"#.#....", ".#.....", ".......", "....##.", "......."});
    const TBitmap before = display.Surface();
    display.SetTheme("led-amber");
    display.SetPixelOff(clNavy);
    EXPECT_NE(display.Surface().Pixel(3, 3), before.Pixel(3, 3));
    display.SetTheme("classic");
    ASSERT_EQ(display.Surface().Width(), before.Width());
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            ASSERT_EQ(display.Surface().Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
}

TEST_F(Looks, ADescriptionNamesATheme)
{
    // Written first, the theme is the base the later properties change; it applies again when set again.
    auto& loaded = dynamic_cast<TDotlume&>(*LoadDescription(R"({"components": [{"name": "D", "class": "TDotlume",
        "properties": {"Theme": "vfd-cyan", "PixelOff": "clNavy"}}]})", &owner).at(0));
    const TTheme& cyan = *FindTheme("vfd-cyan");
    EXPECT_EQ(loaded.Theme(), "vfd-cyan");
    EXPECT_EQ(loaded.Color(), cyan.Background);
    EXPECT_EQ(loaded.DotStyle(), dsGlow);
    EXPECT_EQ(loaded.PixelOff(), clNavy);
    SetDescribedProperty(loaded, "Theme", R"("vfd-cyan")");
    EXPECT_EQ(loaded.PixelOff(), cyan.Unlit);
    EXPECT_NE(SaveDescription({&loaded}).find(R"("Theme": "vfd-cyan")"), std::string::npos);

    try {
        SetDescribedProperty(loaded, "Theme", R"("plasma")");
        ADD_FAILURE() << "accepted";
    } catch (const EDescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown value \"plasma\" (one of classic, lcd-green,"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(loaded.SetTheme("plasma"), EConvertError);
    EXPECT_EQ(loaded.Theme(), "vfd-cyan");
}

// Smooth dots.

TEST_F(Looks, SmoothCoverageIsExactAtTheCentreAndTheEdge)
{
    // Each cell's coverage adds up to the ellipse's area.
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {5, 8}, {12, 12}, {3, 7}, {16, 1}}) {
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sum += EllipseCoverage(w, h, x, y);
        EXPECT_NEAR(sum, std::numbers::pi * w * h / 4, 1e-9) << w << "x" << h;
    }
    EXPECT_DOUBLE_EQ(EllipseCoverage(6, 6, 2, 3), 1.0);
    EXPECT_DOUBLE_EQ(EllipseCoverage(12, 12, 5, 6), 1.0);
    EXPECT_NEAR(EllipseCoverage(1, 1, 0, 0), std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(EllipseCoverage(2, 2, 1, 0), std::numbers::pi / 4, 1e-12);
    EXPECT_EQ(EllipseCoverage(6, 6, -1, 0), 0.0);

    // The corner and edge pixels of a 6 by 6 dot and of a 5 by 8 one, against a fine sampling.
    const auto sampled = [](int w, int h, int px, int py) {
        constexpr int n = 1000;
        const double a = w / 2.0, b = h / 2.0;
        int in = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double x = px + (i + 0.5) / n - a, y = py + (j + 0.5) / n - b;
                in += (x / a) * (x / a) + (y / b) * (y / b) <= 1;
            }
        return static_cast<double>(in) / (n * n);
    };
    for (const auto& [w, h, x, y] : {std::array{6, 6, 0, 0}, {6, 6, 1, 0}, {6, 6, 0, 2}, {5, 8, 0, 0}, {5, 8, 2, 0},
                                    {5, 8, 0, 3}, {5, 8, 4, 7}})
        EXPECT_NEAR(EllipseCoverage(w, h, x, y), sampled(w, h, x, y), 2e-3) << w << "x" << h << " at " << x << "," << y;
}

TEST_F(Looks, SmoothDotsAreRoundLitAndUnlitOnTheBackground)
{
    // Two 6 by 6 dots, the first lit, two apart.
    const TBitmap frame = Frame({"#."}, 6, 6, 2, 0, LookOf(dsSmooth));
    EXPECT_EQ(frame.Pixel(2, 3), kOn);
    EXPECT_EQ(frame.Pixel(8 + 3, 2), kOff);
    EXPECT_EQ(frame.Pixel(6, 3), kBack); // the gap
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 2}, {5, 5}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const double k = EllipseCoverage(6, 6, x, y);
        EXPECT_TRUE(Near(frame.Pixel(x, y), Toward(kBack, kOn, k)));
        EXPECT_TRUE(Near(frame.Pixel(8 + x, y), Toward(kBack, kOff, k)));
    }
    // Any width by height, down to one pixel.
    const TBitmap tall = Frame({"#"}, 3, 7, 0, 0, LookOf(dsSmooth));
    EXPECT_EQ(tall.Pixel(1, 3), kOn);
    EXPECT_TRUE(Near(tall.Pixel(0, 0), Toward(kBack, kOn, EllipseCoverage(3, 7, 0, 0))));
    const TBitmap one = Frame({"#."}, 1, 1, 1, 0, LookOf(dsSmooth));
    EXPECT_TRUE(Near(one.Pixel(0, 0), Toward(kBack, kOn, std::numbers::pi / 4)));
    EXPECT_TRUE(Near(one.Pixel(2, 0), Toward(kBack, kOff, std::numbers::pi / 4)));
}

TEST_F(Looks, SmallSmoothDotsGiveTheLightOfTheirDisc)
{
    // Blended by coverage alone, a 3 by 3 dot's corners look dark and the dot a "+": on a
    // screen's gamma, the light of each pixel is its share to the power 2.2.
    for (const int w : {3, 4, 5}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(w));
        const TBitmap frame = Frame({"#"}, w, w, 0, 0, LookOf(dsSmooth));
        const auto share = [&](int x, int y) {
            return (GetRValue(frame.Pixel(x, y)) - GetRValue(kBack)) / double(GetRValue(kOn) - GetRValue(kBack));
        };
        double light = 0;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                light += std::pow(share(x, y), 2.2);
        EXPECT_NEAR(light, std::numbers::pi * w * w / 4, 0.03 * w * w);
        EXPECT_GT(share(0, 0), 0.4); // the corner lit, if less than the side next to it
        EXPECT_LT(share(0, 0), share(1, 0));
    }
    // Larger dots keep the plain share.
    const TBitmap six = Frame({"#"}, 6, 6, 0, 0, LookOf(dsSmooth));
    EXPECT_TRUE(Near(six.Pixel(0, 0), Toward(kBack, kOn, EllipseCoverage(6, 6, 0, 0))));
}

// Glowing dots.

TEST_F(Looks, AGlowReachesTheGapAndTheNeighboursAndStopsAtItsRadius)
{
    // A lone lit 4 by 4 dot two apart from its neighbours, in a margin wider than its halo.
    const int radius = GlowRadius(4, 4, 2);
    ASSERT_GE(radius, 3);
    const int bs = radius + 2;
    const Rows state = {".....", ".....", "..#..", ".....", "....."};
    const TBitmap smooth = Frame(state, 4, 4, 2, bs, LookOf(dsSmooth));
    const TBitmap glow = Frame(state, 4, 4, 2, bs, LookOf(dsGlow));
    const int x0 = bs + 2 * 6, y = bs + 2 * 6 + 2; // the dot's left edge, and a row through its middle
    EXPECT_EQ(glow.Pixel(x0 + 1, y), kOn);
    for (int gap = x0 + 4; gap < x0 + 6; ++gap) {
        EXPECT_NE(glow.Pixel(gap, y), kBack) << gap;
        EXPECT_TRUE(Between(glow.Pixel(gap, y), kBack, kOn)) << gap;
    }
    EXPECT_NE(glow.Pixel(x0 + 6, y), smooth.Pixel(x0 + 6, y)); // onto the unlit neighbour
    EXPECT_TRUE(Between(glow.Pixel(x0 + 6, y), kOff, kOn));

    // Nothing changes beyond the radius: every pixel whose centre lies that far from the outline.
    const double cx = x0 + 2.0, cy = bs + 2 * 6 + 2.0;
    int changed = 0;
    for (int py = 0; py < glow.Height(); ++py)
        for (int px = 0; px < glow.Width(); ++px) {
            const bool differs = glow.Pixel(px, py) != smooth.Pixel(px, py);
            changed += differs;
            if (std::hypot(px + 0.5 - cx, py + 0.5 - cy) >= 2.0 + radius) {
                ASSERT_FALSE(differs) << px << "," << py;
            }
        }
    EXPECT_GT(changed, 40);

    // Overlapping dots leave no gap to light: the glow draws them as the smooth style does.
    EXPECT_EQ(GlowRadius(4, 4, -1), 0);
    const Rows two = {"#.", ".#"};
    EXPECT_EQ(Picture(Frame(two, 4, 4, -1, 0, LookOf(dsGlow)), kOn), Picture(Frame(two, 4, 4, -1, 0, LookOf(dsSmooth)), kOn));
}

TEST_F(Looks, TheGlowsBlocksGiveWhatEveryPixelWorkedOutAloneGives)
{
    std::mt19937 random(14);
    const struct {
        int Width, Height, Spacing, Cut; // Cut: columns of pixels the target lacks on the right
    } cases[] = {{2, 2, 1, 0}, {6, 6, 1, 0}, {5, 8, 2, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {3, 3, 0, 0}, {4, 2, 3, 0},
                 {2, 2, 1, 4}, {6, 6, 1, 10}, {2, 3, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " spacing " +
                     std::to_string(c.Spacing) + " cut " + std::to_string(c.Cut));
        Rows state(9, std::string(13, '.'));
        for (auto& row : state)
            for (char& ch : row)
                ch = random() % 5 < 2 ? '#' : '.';
        state[0][0] = state[8][12] = '#';
        const TBitmap dots = MonoImage(state);
        const int w = 13 * (c.Width + c.Spacing) - c.Spacing, h = 9 * (c.Height + c.Spacing) - c.Spacing;
        const TDotGrid grid = FitGrid(w, h, c.Width, c.Height, c.Spacing, 0);
        // The dots alone leave the gaps between rows as they find them: in the background here.
        TBitmap fast(w - c.Cut, h), smooth(w - c.Cut, h);
        for (TBitmap* b : {&fast, &smooth}) {
            b->Canvas().Brush().Color = kBack;
            b->Canvas().FillRect(b->Canvas().ClipRect());
        }
        TRasterScratch scratch, smoothScratch;
        RenderDots(fast, dots, grid, LookOf(dsGlow), scratch);
        RenderDots(smooth, dots, grid, LookOf(dsSmooth), smoothScratch);
        TGlowJob job;
        job.Image = &smooth;
        job.X1 = smooth.Width();
        job.Y1 = smooth.Height();
        job.PixelWidth = c.Width;
        job.PixelHeight = c.Height;
        job.Spacing = c.Spacing;
        job.Columns = 13;
        job.Rows = 9;
        job.LitCell = &smoothScratch.LitCell;
        job.UnlitCell = &smoothScratch.UnlitCell;
        job.Background = ToPixel(kBack);
        job.On = ToPixel(kOn);
        int differing = 0;
        for (int y = 0; y < fast.Height(); ++y)
            for (int x = 0; x < fast.Width(); ++x) {
                const std::uint32_t expected = GlowReferencePixel(job, dots, x, y);
                EXPECT_EQ(fast.Row32(y)[x], expected) << x << "," << y;
                differing += expected != smooth.Row32(y)[x];
                if (HasFailure())
                    return;
            }
        EXPECT_GT(differing, 0);
    }
}

// The blocks are kept from paint to paint: a paint in other colours, or of other dots, on the
// same scratch gives what a fresh one gives.
TEST_F(Looks, TheGlowsKeptBlocksFollowAChangeOfLook)
{
    const Rows first = {"#.#.#", ".#...", "#..##", "....."}, second = {".#..#", "##.#.", ".....", "#.#.#"};
    const TBitmap a = MonoImage(first), b = MonoImage(second);
    const TDotGrid grid = FitGrid(5 * 4 - 1, 4 * 4 - 1, 3, 3, 1, 0);
    TDotLook other = LookOf(dsGlow);
    other.Colors.On = clAqua;
    const auto paint = [&](TRasterScratch& scratch, const TBitmap& dots, const TDotLook& look) {
        TBitmap target(grid.FitWidth, grid.FitHeight);
        RenderDots(target, dots, grid, look, scratch);
        return target;
    };
    TRasterScratch kept;
    paint(kept, a, LookOf(dsGlow));
    for (const auto& [dots, look] : {std::pair{&b, LookOf(dsGlow)}, {&a, other}, {&b, LookOf(dsGlow)}}) {
        TRasterScratch fresh;
        const TBitmap got = paint(kept, *dots, look), expected = paint(fresh, *dots, look);
        for (int y = 0; y < got.Height(); ++y)
            for (int x = 0; x < got.Width(); ++x)
                ASSERT_EQ(got.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
    }
}

TEST_F(Looks, TheGlowLightsTheMarginButNotTheBevel)
{
    const Rows state = {"#..", "...", "..#"};
    const TBitmap frame = Frame(state, 3, 3, 1, 4, LookOf(dsGlow, bsLowered));
    const TBitmap plain = Frame(state, 3, 3, 1, 4, LookOf(dsSmooth, bsLowered));
    EXPECT_NE(frame.Pixel(3, 5), kBack); // the margin just left of the first dot
    EXPECT_EQ(plain.Pixel(3, 5), kBack);
    for (int i = 0; i < frame.Width(); ++i) {
        EXPECT_EQ(frame.Pixel(i, 0), plain.Pixel(i, 0)) << i;
        EXPECT_EQ(frame.Pixel(i, frame.Height() - 1), plain.Pixel(i, frame.Height() - 1)) << i;
    }
    for (int j = 0; j < frame.Height(); ++j) {
        EXPECT_EQ(frame.Pixel(0, j), plain.Pixel(0, j)) << j;
        EXPECT_EQ(frame.Pixel(frame.Width() - 1, j), plain.Pixel(frame.Width() - 1, j)) << j;
    }
}

} // namespace
} // namespace dotlume
