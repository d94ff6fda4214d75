#include "TestSupport.h"

#include <climits>

#include "Platform/FreeTypeFontEngine.h"

namespace dotlume {
namespace {

TFontRequest FontOf(const std::string& name, int height = -11, TFontStyles style = {})
{
    return {name, height, style, ANSI_CHARSET, fpDefault};
}

int Ink(const TTextMask& m)
{
    return static_cast<int>(std::count_if(m.Coverage.begin(), m.Coverage.end(), [](std::uint8_t a) { return a >= 128; }));
}

// Rows holding ink, top first.
std::vector<int> InkRows(const TTextMask& m)
{
    std::vector<int> rows;
    for (int y = 0; y < m.Height; ++y)
        for (int x = 0; x < m.Width; ++x)
            if (m.Coverage[static_cast<std::size_t>(y * m.Width + x)] >= 128) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Rows where b has ink that a lacks, each inked across the columns from -Left to -Left + width.
std::vector<int> AddedFullRows(const TTextMask& a, const TTextMask& b, int width)
{
    std::vector<int> rows;
    for (int y = 0; y < b.Height; ++y) {
        bool added = false, full = true;
        for (int x = -b.Left; x < -b.Left + width; ++x) {
            const auto i = static_cast<std::size_t>(y * b.Width + x);
            added |= b.Coverage[i] >= 128 && a.Coverage[i] < 128;
            full &= b.Coverage[i] >= 128;
        }
        if (added && full)
            rows.push_back(y);
    }
    return rows;
}

TEST(FontTest, SizeIsInPointsAtNinetySixPixelsPerInchAndNamesAreCut)
{
    TFont f;
    int notices = 0;
    f.SetOnChange([&](TObject*) { ++notices; });
    struct Case { int points, height; };
    for (const Case c : {Case{8, -11}, Case{9, -12}, Case{10, -13}, Case{11, -15}, Case{12, -16}, Case{22, -29}}) {
        f.SetSize(c.points);
        EXPECT_EQ(f.Height(), c.height) << c.points;
        EXPECT_EQ(f.Size(), c.points) << c.points;
    }
    notices = 0;
    f.SetName("A family name far longer than thirty-one characters");
    EXPECT_EQ(f.Name(), "A family name far longer than t");
    f.SetName("");
    f.SetName("A family name far longer than thirty-one, cut the same");
    EXPECT_EQ(f.Name(), "A family name far longer than t");
    EXPECT_EQ(notices, 1);
}

class RealFont : public PlatformTest {
protected:
    TFreeTypeFontEngine mono{grMono};
};

TEST_F(RealFont, TextHasInkAndItsWidthIsTheSumOfItsAdvances)
{
    TFreeTypeFontEngine smooth(grSmooth);
    for (IFontEngine* e : {static_cast<IFontEngine*>(&mono), static_cast<IFontEngine*>(&smooth)}) {
        const TFontRequest s = FontOf("Arial");
        const std::string text = "Hello, gjpqy W\xE9!";
        int sum = 0;
        for (char c : text)
            sum += e->TextWidth(s, std::string(1, c));
        EXPECT_EQ(e->TextWidth(s, text), sum);
        EXPECT_GT(sum, 40);

        const TTextMask m = e->Render(s, text);
        EXPECT_EQ(m.Height, e->TextHeight(s, text));
        EXPECT_EQ(e->TextHeight(s, "x"), e->TextHeight(s, "\xC9g"));
        EXPECT_GE(m.Width - m.Left, sum);
        EXPECT_GT(Ink(m), 60);
        EXPECT_EQ(Ink(e->Render(s, "   ")), 0);
    }
    // Monochrome glyphs come whole; smoothed ones have partly covered edges.
    const auto partial = [](const TTextMask& m) {
        return std::count_if(m.Coverage.begin(), m.Coverage.end(), [](std::uint8_t a) { return a > 0 && a < 255; });
    };
    EXPECT_EQ(partial(mono.Render(FontOf("Arial"), "Demo")), 0);
    EXPECT_GT(partial(smooth.Render(FontOf("Arial"), "Demo")), 0);
}

TEST_F(RealFont, NegativeHeightIsTheEmAndPositiveTheCell)
{
    const TFaceInfo em = mono.Describe(FontOf("Arial", -11));
    EXPECT_EQ(mono.TextHeight(FontOf("Arial", -11), "x"), em.Ascent + em.Descent);
    EXPECT_GT(em.Ascent + em.Descent, 11); // plus the internal leading
    for (int cell : {9, 13, 20, 40})
        EXPECT_EQ(mono.TextHeight(FontOf("Arial", cell), "x"), cell) << cell;
    // The capital of an 11 pixel em is about 8 pixels high.
    EXPECT_NEAR(static_cast<double>(InkRows(mono.Render(FontOf("Arial", -11), "H")).size()), 8, 1);

    // Extreme heights are drawn at a bounded size.
    for (int h : {0, 1, -1, INT_MIN, INT_MAX, -100000}) {
        const TFontRequest s = FontOf("Arial", h);
        EXPECT_GE(mono.TextHeight(s, "x"), 1) << h;
        EXPECT_LE(mono.TextHeight(s, "x"), 2 * TFreeTypeFontEngine::kMaxPixelHeight) << h;
        const TTextMask m = mono.Render(s, "W");
        EXPECT_EQ(m.Coverage.size(), static_cast<std::size_t>(m.Width) * m.Height);
    }
}

TEST_F(RealFont, TryingManyFontsLeavesEarlierResultsUnchanged)
{
    const TTextMask first = mono.Render(FontOf("Arial"), "Ab");
    for (int h = -150; h <= 150; h += 3)
        for (const char* name : {"Arial", "Times New Roman", "x,y"})
            mono.Render(FontOf(name, h, {fsBold}), "Ab\xE9");
    const TTextMask again = mono.Render(FontOf("Arial"), "Ab");
    EXPECT_EQ(again.Coverage, first.Coverage);
    EXPECT_EQ(again.Width, first.Width);
}

TEST_F(RealFont, BoldAndItalicUseTheFamilysFacesOrAreSynthesised)
{
    struct Case { std::string family; bool realStyles; };
    for (const Case& c : {Case{"Arial", true}, Case{"Times New Roman", true}, Case{"DejaVu Math TeX Gyre", false}}) {
        const TFontRequest plain = FontOf(c.family), bold = FontOf(c.family, -11, {fsBold}), italic = FontOf(c.family, -11, {fsItalic});
        const TFaceInfo p = mono.Describe(plain), b = mono.Describe(bold), i = mono.Describe(italic);
        EXPECT_EQ(b.File != p.File, c.realStyles) << c.family;
        EXPECT_EQ(i.File != p.File, c.realStyles) << c.family;
        EXPECT_EQ(b.SyntheticBold, !c.realStyles) << c.family;
        EXPECT_EQ(i.SyntheticItalic, !c.realStyles) << c.family;
        EXPECT_FALSE(p.SyntheticBold || p.SyntheticItalic);

        const std::string text = "Hamburg";
        const TTextMask mp = mono.Render(plain, text), mb = mono.Render(bold, text), mi = mono.Render(italic, text);
        EXPECT_GT(Ink(mb), Ink(mp) * 11 / 10) << c.family;
        EXPECT_GE(mono.TextWidth(bold, text), mono.TextWidth(plain, text)) << c.family;
        EXPECT_NE(mi.Coverage, mp.Coverage) << c.family;
    }
    EXPECT_NE(mono.Describe(FontOf("Arial")).File.find("LiberationSans-Regular"), std::string::npos);
    EXPECT_NE(mono.Describe(FontOf("Arial", -11, {fsBold, fsItalic})).File.find("LiberationSans-BoldItalic"), std::string::npos);
}

TEST_F(RealFont, UnderlineLiesBelowTheBaselineAndStrikeOutAboveIt)
{
    for (const std::string family : {"Arial", "Times New Roman", "DejaVu Sans"}) {
        for (int h : {-11, -16, 30}) {
            const TFontRequest plain = FontOf(family, h);
            const TFaceInfo f = mono.Describe(plain);
            const int w = mono.TextWidth(plain, "xg");
            const TTextMask m = mono.Render(plain, "xg");
            const TTextMask u = mono.Render(FontOf(family, h, {fsUnderline}), "xg");
            const TTextMask s = mono.Render(FontOf(family, h, {fsStrikeOut}), "xg");
            const std::vector<int> under = AddedFullRows(m, u, w), strike = AddedFullRows(m, s, w);

            ASSERT_FALSE(under.empty()) << family << " " << h;
            EXPECT_GE(under.front(), f.Ascent) << family << " " << h;
            EXPECT_LT(under.back(), u.Height);
            EXPECT_EQ(static_cast<int>(under.size()), f.UnderlineThickness);
            ASSERT_FALSE(strike.empty()) << family << " " << h;
            EXPECT_LT(strike.back(), f.Ascent) << family << " " << h;
            EXPECT_GT(strike.front(), f.Ascent / 4);
            EXPECT_EQ(mono.TextWidth(FontOf(family, h, {fsUnderline, fsStrikeOut}), "xg"), w);
        }
    }
}

TEST_F(RealFont, MissingFamiliesAndPatternSyntaxAreLookedUpAsPlainNames)
{
    const TFaceInfo missing = mono.Describe(FontOf("No Such Family Anywhere"));
    ASSERT_FALSE(missing.File.empty());
    const std::string serif = mono.Describe(FontOf("Liberation Serif")).File;
    EXPECT_NE(serif, missing.File);
    for (const std::string name : {"Liberation Serif:weight=200", "Liberation Serif,Liberation Mono", "x,y",
                                   "Liberation Serif-12", "Liberation Serif:style=Bold"}) {
        EXPECT_EQ(mono.Describe(FontOf(name)).File, missing.File) << name;
        EXPECT_GT(Ink(mono.Render(FontOf(name), "Text")), 0) << name;
    }
}

TEST_F(RealFont, HighBytesAreWindows1252Characters)
{
    struct Case { std::uint8_t byte; char32_t code; };
    for (const Case c : {Case{0x41, 0x41}, Case{0x80, 0x20AC}, Case{0x85, 0x2026}, Case{0x93, 0x201C},
                         Case{0x9F, 0x0178}, Case{0x81, 0x81}, Case{0xA0, 0xA0}, Case{0xE9, 0xE9}, Case{0xFF, 0xFF}})
        EXPECT_EQ(Windows1252ToUnicode(c.byte), c.code) << int(c.byte);

    // Quotation marks sit high and an ellipsis on the baseline, unlike a missing glyph's box.
    const TFontRequest s = FontOf("Arial", -16);
    const TFaceInfo f = mono.Describe(s);
    const std::vector<int> quote = InkRows(mono.Render(s, "\x93")), dots = InkRows(mono.Render(s, "\x85"));
    ASSERT_FALSE(quote.empty());
    EXPECT_LT(quote.back(), f.Ascent * 2 / 3);
    ASSERT_FALSE(dots.empty());
    EXPECT_GT(dots.front(), f.Ascent * 2 / 3);
    EXPECT_LE(dots.back(), f.Ascent);
    EXPECT_GT(Ink(mono.Render(s, "\x80")), 0);
}

class RealFontDisplay : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        services->SetFontEngine(MakeSystemFontEngine());
        d = std::make_unique<TDotlume>(nullptr);
        d->Font().SetName("Arial");
        d->Font().SetSize(8);
    }
    std::unique_ptr<TDotlume> d;
};

TEST_F(RealFontDisplay, AnInvertedSpaceIsABlackBlock)
{
    d->SetSpecialEffects({spInverse});
    d->Lines().SetStrings({"<inv> </inv>"});
    const TBitmap& t = d->TextImage();
    TBitmap probe;
    probe.Canvas().Font().Assign(d->Font());
    EXPECT_EQ(t.Width(), probe.Canvas().TextWidth(" "));
    EXPECT_EQ(t.Height(), probe.Canvas().TextHeight(" "));
    ASSERT_GT(t.Width(), 0);
    for (const std::string& row : Picture(t))
        EXPECT_EQ(row, std::string(static_cast<std::size_t>(t.Width()), '#'));
}

TEST_F(RealFontDisplay, TheDemoLinesFillItsSeventyDotRows)
{
    const std::string contact = "dotlume@example.org";
    d->Lines().SetStrings({"", std::string(24, ' ') + "<u><b>TDotlume</b> <i>Demo</i></u> <s>v3.0</s>", "",
                           std::string(20, ' ') + "<bl>by</bl> <inv><u>" + contact + "</u></inv>", "", ""});
    TBitmap probe;
    probe.Canvas().Font().Assign(d->Font());
    TCanvas& c = probe.Canvas();
    // Two lines of text 13 high and four empty ones as high as the 11 pixel em.
    EXPECT_EQ(d->TextImage().Height(), 2 * c.TextHeight("x") + 4 * 11);
    EXPECT_EQ(d->TextImage().Height(), 70);
    EXPECT_EQ(d->TextImage().Width(), std::max(c.TextWidth(std::string(24, ' ') + "TDotlume Demo v3.0"),
                                               c.TextWidth(std::string(20, ' ') + "by " + contact)));
    // Ink only in the two text bands.
    const std::vector<std::string> rows = Picture(d->TextImage());
    for (int y = 0; y < 70; ++y) {
        const bool inked = rows[static_cast<std::size_t>(y)].find('#') != std::string::npos;
        const bool inBand = (y >= 11 && y < 24) || (y >= 35 && y < 48);
        if (!inBand) {
            EXPECT_FALSE(inked) << y;
        }
    }
    EXPECT_NE(rows[17].find('#'), std::string::npos);
    EXPECT_NE(rows[41].find('#'), std::string::npos);
}

} // namespace
} // namespace dotlume
