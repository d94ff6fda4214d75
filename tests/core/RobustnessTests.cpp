// Inputs that once broke the display: extreme sizes, positions and values, each found by fuzzing.

#include <climits>

#include "Dotlume/Description.h"
#include "Platform/Services.h"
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

// A display narrowed to no columns while its dots respond: its rows hold no bytes, with one-bit
// dots or levels (a shading backlight), and the response keeps and compares none (under UBSan a
// copy from no row was undefined; found by fuzz_display_element).
TEST_F(Robustness, RespondingDotsOfADisplayWithoutColumns)
{
    for (std::int8_t falloff : {std::int8_t{0}, std::int8_t{51}})
        for (TResponse response : {rtPassiveLCD, rtVFD}) {
            TDotlume d(nullptr);
            d.SetBacklightFalloff(falloff);
            d.SetResponse(response);
            d.Paint();
            d.SetWidth(0);
            EXPECT_NO_THROW(d.Paint());
            EXPECT_NO_THROW(d.Paint());
            EXPECT_EQ(d.DotColumns(), 0) << int{falloff};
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

// Empty lines are as high as the font: with an absurd height, 256 of them make a text image of
// no columns and hundreds of millions of rows, which must cost nothing to build or paint.
TEST_F(Robustness, EmptyLinesInAnAbsurdFontHeight)
{
    TDotlume d(nullptr);
    d.Font().SetHeight(-1000000000);
    TStringList empty;
    empty.SetStrings(std::vector<std::string>(kMaxLines, ""));
    d.SetLines(empty);
    EXPECT_EQ(d.TextImage().Width(), 0);
    EXPECT_GT(d.TextImage().Height(), 1 << 24);
    d.Paint();
    EXPECT_EQ(DotPicture(d), (std::vector<std::string>(20, std::string(46, '.'))));

    // With one character the image has a column: the bands that would take it past the largest
    // bitmap are left out, and growing it taller touches only the rows it gains.
    empty.Put(0, "x");
    d.SetLines(empty);
    EXPECT_EQ(d.TextImage().Width(), 6);
    EXPECT_EQ(d.TextImage().Height(), 10 + 21 * (1 << 20));
}

// A display that is never painted (here: disabled) never wraps its scroll offsets; the script
// keeps adding to them. They stop at the ends of their range, and once painted come back into
// their cycle whatever the display mode.
TEST_F(Robustness, ScrollOffsetsOfAnUnpaintedDisplayStopAtTheirLimits)
{
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        TComponent owner(nullptr);
        auto* d = new TDotlume(&owner);
        auto* a = new TVEDIridozav(&owner);
        a->Code().Add("[HorzScroll(127); VertScroll(-128); HorzScroll(127); VertScroll(-128); ]");
        d->SetLines(TStringList{"<b>abc</b>", "de"});
        d->SetDisplayMode(static_cast<TDisplayMode>(mode));
        d->SetEnabled(false);
        d->SetVEDIridozav(a);
        SetScroll(*d, INT32_MAX - 200, INT32_MIN + 200);
        for (int i = 0; i < 3; ++i)
            Tick(*d);
        EXPECT_EQ(d->ScrollX(), INT32_MAX) << int{mode};
        EXPECT_EQ(d->ScrollY(), INT32_MIN) << int{mode};
        d->SetEnabled(true);
        for (int i = 0; i < 3; ++i)
            d->SetColor(static_cast<TColor>(i)); // each repaint wraps the offsets once
        EXPECT_LT(d->ScrollX(), INT32_MAX) << int{mode};
        EXPECT_GT(d->ScrollY(), INT32_MIN) << int{mode};
    }
}

// Positions outside the script, however they came about, never read outside it.
TEST_F(Robustness, CurrentLineAtOrBeyondTheEndsOfTheScript)
{
    struct Case {
        std::int16_t start;
        int lines;
    };
    for (const Case c : {Case{-32768, 3}, Case{-1, 3}, Case{2, 3}, Case{32767, 3}, Case{5, 0}, Case{-7, 0}}) {
        TComponent owner(nullptr);
        auto* d = new TDotlume(&owner);
        auto* a = new TVEDIridozav(&owner);
        for (int i = 0; i < c.lines; ++i)
            a->Code().Add("[HorzScroll(1); ]");
        a->SetCurrentLine(c.start);
        d->SetVEDIridozav(a);
        d->SetAnimationRepeating(true);
        for (int i = 0; i < 4; ++i)
            EXPECT_NO_THROW(Tick(*d)) << c.start << " of " << c.lines;
        EXPECT_GE(a->CurrentLine(), 0);
        EXPECT_LE(a->CurrentLine(), std::max(0, c.lines - 1));
    }
}

// Handlers that change the script or the link while a tick runs.
TEST_F(Robustness, EventHandlersChangingTheScriptDuringATick)
{
    enum Change { Clear, Shorten, Unlink, Destroy };
    for (Change change : {Clear, Shorten, Unlink, Destroy}) {
        TComponent owner(nullptr);
        auto* d = new TDotlume(&owner);
        auto* a = new TVEDIridozav(&owner);
        a->Code().SetStrings({"[HorzScroll(1); ]", "[GotoLine(5); ]", "[VertScroll(1); ]"});
        a->SetCurrentLine(1);
        a->SetOnLineExecuted([&, change](TVEDIridozav* sender, std::uint16_t) {
            switch (change) {
            case Clear: sender->Code().Clear(); break;
            case Shorten:
                while (sender->Code().Count() > 1)
                    sender->Code().Delete(sender->Code().Count() - 1);
                break;
            case Unlink: d->SetVEDIridozav(nullptr); break;
            case Destroy: delete sender; break;
            }
        });
        d->SetVEDIridozav(a);
        d->SetAnimationRepeating(true);
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(Tick(*d)) << int{change};
        if (change >= Unlink) {
            EXPECT_EQ(d->VEDIridozav(), nullptr);
        }
    }
}

// A reserve made for a wide image must not be stretched to a tall one: 0 columns but a million
// rows after a wide line would otherwise take the wide pitch for every row.
TEST_F(Robustness, ReservedImagesGrowTallerWithoutTheWidePitch)
{
    TBitmap b(0, 0, pf1bit);
    b.Reserve(100000, 10);
    b.SetSize(100000, 10);
    b.SetSize(0, 0);
    EXPECT_NO_THROW(b.SetSize(0, 1 << 20));
    EXPECT_EQ(b.Height(), 1 << 20);
    b.Canvas().Brush().Color = clBlack;
    b.SetSize(3, 4);
    EXPECT_EQ(Picture(b), (std::vector<std::string>(4, "###")));
}

// Far more text than the buffer holds, every line past its limit: 600 lines of 1280 bytes show as
// 256 lines of 255 cells, all drawn, and blinking redraws the whole image.
TEST_F(Robustness, TextFarBeyondTheBufferIsDrawnToItsLimitsAndBlinks)
{
    std::string line;
    for (int k = 0; k < 40; ++k)
        line += "<bl>ab</bl><inv>c</inv>";
    line += std::string(1280 - line.size(), 'x');
    TComponent owner(nullptr);
    auto* d = new TDotlume(&owner);
    d->SetVEDIridozav(new TVEDIridozav(&owner)); // ticks need one, even without a script
    d->SetSpecialEffects({spBlink, spInverse});
    TStringList many;
    many.SetStrings(std::vector<std::string>(600, line));
    d->SetLines(many);
    ASSERT_EQ(d->Cells().size(), static_cast<std::size_t>(kMaxLines));
    for (const TCellLine& cells : d->Cells())
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(kMaxLineCells));
    const TBitmap& t = d->TextImage();
    EXPECT_EQ(t.Width(), kMaxLineCells * 6);
    EXPECT_EQ(t.Height(), kMaxLines * 10);

    // The corners of the cells of the first and the last line: blinking ones turn, inverted
    // ones stay black, plain ones white.
    const auto corners = [&](int cell) {
        return std::vector<bool>{t.Pixel(cell * 6, 0) == clBlack, t.Pixel(cell * 6, t.Height() - 10) == clBlack};
    };
    const bool phase = d->BlinkPhase();
    EXPECT_EQ(corners(0), std::vector<bool>(2, phase));
    EXPECT_EQ(corners(2), std::vector<bool>(2, true));
    EXPECT_EQ(corners(kMaxLineCells - 1), std::vector<bool>(2, false));
    d->SetAnimationDelay(1);
    d->SetAnimationEnabled(true);
    Tick(*d);
    EXPECT_NE(d->BlinkPhase(), phase);
    EXPECT_EQ(corners(0), std::vector<bool>(2, !phase));
    EXPECT_EQ(corners(119), std::vector<bool>(2, true));
    EXPECT_EQ(t.Width(), kMaxLineCells * 6);
    EXPECT_EQ(d->Surface().Width(), d->Width());
}

// Real glyphs in fonts an int only just holds are a thousand pixels high. A line keeps the
// characters that fit a line image, and what would make the text image too large (here the
// empty band after the wide line, and the line after that) is left out; a height that leaves
// room keeps them.
TEST_F(Robustness, RealGlyphsInAbsurdFontHeightsKeepTheTextImageBounded)
{
    constexpr long long kLinePixels = 1 << 22; // the most a line image holds
    services->SetFontEngine(MakeSystemFontEngine());
    for (int height : {INT_MIN, -1000000, INT_MAX, 5000}) {
        TDotlume d(nullptr);
        d.Font().SetName("Arial");
        d.SetSpecialEffects({spBold, spItalic, spUnderline, spStrike, spInverse});
        d.Font().SetHeight(height);
        d.SetLines(TStringList{"<b><i><u><s><inv>" + std::string(300, 'W'), "", "x"});
        ASSERT_EQ(d.Cells().at(0).size(), static_cast<std::size_t>(kMaxLineCells));

        TBitmap probe;
        probe.Canvas().Font().Assign(d.Font());
        probe.Canvas().Font().SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
        const long long w = probe.Canvas().TextWidth("W"), h = probe.Canvas().TextHeight("W");
        ASSERT_GE(h, 1000) << height;
        const long long fit = kLinePixels / (w * h);
        const TBitmap& t = d.TextImage();
        EXPECT_EQ(t.Width(), fit * w) << height;
        EXPECT_GT(fit, 0) << height;
        const long long band = std::min<long long>(std::llabs(height), 1 << 20);
        EXPECT_EQ(t.Height(), fit * w * (2 * h + band) <= TBitmap::kMaxPixels ? 2 * h + band : h) << height;
        d.Paint();
        EXPECT_EQ(d.Surface().Width(), d.Width());
    }
}

// The largest display a description may ask for loads, paints within its surface and saves
// back to the same text; one pixel more is refused.
TEST_F(Robustness, DescriptionOfTheLargestDisplay)
{
    const auto display = [](int side) {
        const std::string s = std::to_string(side);
        return R"({"components": [{"name": "D", "class": "TDotlume", "properties": {"Width": )" + s +
               R"(, "Height": )" + s + "}}]}";
    };
    constexpr int kSide = TGraphicControl::kMaxSurfaceSide;
    TComponent owner(nullptr);
    const auto& d = dynamic_cast<const TDotlume&>(*LoadDescription(display(kSide), &owner).at(0));
    // Fitted to whole dots of 2 and a spacing of 1.
    EXPECT_GT(d.Width(), kSide - 3);
    EXPECT_LE(d.Width(), kSide);
    EXPECT_EQ(d.Surface().Width(), d.Width());
    EXPECT_EQ(d.Surface().Height(), d.Height());
    const std::string saved = SaveDescription({&d});
    TComponent again(nullptr);
    EXPECT_EQ(SaveDescription({LoadDescription(saved, &again).at(0)}), saved);

    TComponent refused(nullptr);
    EXPECT_THROW(LoadDescription(display(kSide + 1), &refused), EDescriptionError);
    EXPECT_EQ(refused.ComponentCount(), 0);
}

} // namespace
} // namespace dotlume
