#include "DisplayFixture.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

Rows Repeat(int n, const std::string& row) { return Rows(static_cast<std::size_t>(n), row); }

Rows Stack(std::initializer_list<Rows> parts)
{
    Rows all;
    for (const Rows& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Glyphs whose shape shows the style: bold is one pixel wider, italic one row taller, underline
// inks the bottom row and strike-out row 3. A glyph is a bar in rows 1 and 2, leaving the last
// column of its cell free; a space leaves no ink.
class TStyleFontEngine : public IFontEngine {
public:
    int TextWidth(const TFontRequest& f, std::string_view text) override
    {
        return Advance(f) * static_cast<int>(text.size());
    }
    int TextHeight(const TFontRequest& f, std::string_view) override { return f.Style.contains(fsItalic) ? 6 : 5; }
    TTextMask Render(const TFontRequest& f, std::string_view text) override
    {
        TTextMask m{TextWidth(f, text), TextHeight(f, text), {}};
        m.Coverage.assign(static_cast<std::size_t>(m.Width * m.Height), 0);
        const auto ink = [&](int x, int y) { m.Coverage[static_cast<std::size_t>(y * m.Width + x)] = 255; };
        const int a = Advance(f);
        for (int k = 0; k < static_cast<int>(text.size()); ++k) {
            for (int x = k * a; x < (k + 1) * a; ++x) {
                if (text[static_cast<std::size_t>(k)] != ' ' && x < (k + 1) * a - 1) {
                    ink(x, 1);
                    ink(x, 2);
                }
                if (f.Style.contains(fsStrikeOut))
                    ink(x, 3);
                if (f.Style.contains(fsUnderline))
                    ink(x, m.Height - 1);
            }
        }
        return m;
    }

private:
    static int Advance(const TFontRequest& f) { return f.Style.contains(fsBold) ? 4 : 3; }
};

class TextImage : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        d->Font().SetHeight(-8);
    }
    void UseStyleEngine() { services->SetFontEngine(std::make_shared<TStyleFontEngine>()); }
    Rows Show(const std::vector<std::string>& lines)
    {
        d->Lines().SetStrings(lines);
        return Picture(d->TextImage());
    }
};

TEST_F(TextImage, BandsFollowTheLinesAndTheInvertedCell)
{
    d->SetSpecialEffects({spInverse});
    const Rows expected = Stack({
        {"......######"},
        Repeat(8, ".####.#....#"),
        {"......######"},
        Repeat(8, "............"), // the empty line: as high as the font height, 8
        Repeat(1, "............"),
        Repeat(8, ".####......."), // narrower line padded white
        Repeat(1, "............"),
    });
    EXPECT_EQ(Show({"a<inv>b</inv>", "", "c"}), expected);
    EXPECT_EQ(d->TextImage().PixelFormat(), pf1bit);
}

TEST_F(TextImage, EmptyImagesAndEmptyBands)
{
    EXPECT_TRUE(d->TextImage().Empty());
    Show({"", ""});
    EXPECT_EQ(d->TextImage().Width(), 0);
    EXPECT_EQ(d->TextImage().Height(), 16);
    d->Font().SetHeight(8);
    EXPECT_EQ(d->TextImage().Height(), 16); // positive and negative give the same band
    Show({"x", "", "widest"});
    EXPECT_EQ(d->TextImage().Width(), 36);
    EXPECT_EQ(d->TextImage().Height(), 28);
    Show({});
    EXPECT_TRUE(d->TextImage().Empty());
}

TEST_F(TextImage, EachEffectNeedsItsAttributeAndItsMember)
{
    UseStyleEngine();
    const Rows plain = {"......", "##.##.", "##.##.", "......", "......"};
    struct Case { std::string line; TSpecialEffects effects; Rows expected; };
    const Case cases[] = {
        {"<u>a</u>b", {spUnderline}, {"......", "##.##.", "##.##.", "......", "###..."}},
        {"<s>a</s>b", {spStrike}, {"......", "##.##.", "##.##.", "###...", "......"}},
        {"<b>a</b>b", {spBold}, {".......", "###.##.", "###.##.", ".......", "......."}},
        {"<inv>a</inv>b", {spInverse}, {"###...", "..###.", "..###.", "###...", "###..."}},
        {"<bl>a</bl>b", {spBlink}, plain}, // blink phase not set
        {"<u>a</u><s>b</s>", {spBold, spInverse, spItalic, spBlink}, plain},
        {"<b>a</b><i>b</i><inv>a</inv>", {spUnderline, spStrike}, {".........", "##.##.##.", "##.##.##.", ".........", "........."}},
    };
    for (const Case& c : cases) {
        d->SetSpecialEffects(c.effects);
        EXPECT_EQ(Show({c.line}), c.expected) << c.line;
    }
}

// The stage is a function of its inputs: the engine it is given draws, whatever is in force.
TEST_F(TextImage, TheGivenEngineDrawsNotTheOneInForce)
{
    TStyleFontEngine given;
    TBitmap image(0, 0, pf1bit);
    BuildTextImage(ParseMarkup(d->Lines()), d->Font(), given, {spUnderline}, false, false, image);
    EXPECT_TRUE(image.Empty());
    TStringList lines;
    lines.SetStrings({"<u>a</u>b"});
    BuildTextImage(ParseMarkup(lines), d->Font(), given, {spUnderline}, false, false, image);
    EXPECT_EQ(Picture(image), (Rows{"......", "##.##.", "##.##.", "......", "###..."}));
}

TEST_F(TextImage, WithoutEffectsTagsLeaveNoTrace)
{
    UseStyleEngine();
    const Rows plain = Show({"abc de"});
    EXPECT_EQ(Show({"<u><s>a</s><b>b<i>c</i></b></u> <bl>d<inv>e</inv></bl>"}), plain);
}

TEST_F(TextImage, TallerLaterCellsExtendTheLineInTheirBackground)
{
    UseStyleEngine();
    d->SetSpecialEffects({spItalic, spInverse});
    // The italic cell is one row taller; the row it adds under the plain cell takes its colours.
    EXPECT_EQ(Show({"a<i>b</i>"}), (Rows{"......", "##.##.", "##.##.", "......", "......", "......"}));
    EXPECT_EQ(Show({"a<i><inv>b</inv></i>"}), (Rows{"...###", "##...#", "##...#", "...###", "...###", "######"}));
    EXPECT_EQ(Show({"<inv>a</inv><i>b</i>"}), (Rows{"###...", "..###.", "..###.", "###...", "###...", "......"}));
}

TEST_F(TextImage, CharacterCellsOfAnOutlineFontKeepTheirGapsUnlitUnderTallerLaterCells)
{
    UseStyleEngine();
    d->SetSpecialEffects({spItalic, spInverse});
    d->SetCharacterCells(true);
    // Each cell is its advance with one column after it, the line one row deeper than its tallest
    // cell; the taller inverted cell grows the line in its background, but not the gaps.
    EXPECT_EQ(Show({"a<i><inv>b</inv></i>"}),
              (Rows{"....###.", "##....#.", "##....#.", "....###.", "....###.", "....###.", "........"}));
    EXPECT_EQ(Show({"<i><inv>a</inv></i>b"}),
              (Rows{"###.....", "..#.##..", "..#.##..", "###.....", "###.....", "###.....", "........"}));
}

TEST_F(TextImage, BlinkInvertsInPhaseOnlyAndDoubleInversionStaysInverted)
{
    UseStyleEngine();
    d->SetSpecialEffects({spBlink, spInverse});
    const Rows plain = {"...", "##.", "##.", "...", "..."};
    const Rows inverted = {"###", "..#", "..#", "###", "###"};
    struct Case { std::string line; bool phase; Rows expected; };
    const Case cases[] = {
        {"<bl>a", false, plain},
        {"<bl>a", true, inverted},
        {"<bl><inv>a", false, inverted},
        {"<bl><inv>a", true, inverted},
    };
    for (const Case& c : cases) {
        StateOf(*d).BlinkPhase = c.phase;
        EXPECT_EQ(Show({c.line}), c.expected) << c.line << " phase " << c.phase;
    }
}

TEST_F(TextImage, TheDisplayFontsStyleAndColourNeverReachTheImage)
{
    UseStyleEngine();
    const Rows plain = Show({"ab"});
    d->Font().SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
    d->Font().SetColor(clLime);
    EXPECT_EQ(Picture(d->TextImage()), plain);
    EXPECT_EQ(d->Font().Style(), (TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut}));
}

TEST_F(TextImage, RebuildsOnEffectsAndFontAndLeavesOutWhatDoesNotFit)
{
    UseStyleEngine();
    Show({"<b>a"});
    EXPECT_EQ(d->TextImage().Width(), 3);
    d->SetSpecialEffects({spBold});
    EXPECT_EQ(d->TextImage().Width(), 4);

    // Empty bands of an absurd font height: the lines that would overflow an image are left out.
    std::vector<std::string> lines(256, "");
    lines[0] = std::string(255, 'w');
    lines[1] = std::string(255, 'v');
    d->Lines().SetStrings(lines);
    d->Font().SetHeight(-2000000000);
    const TBitmap& t = d->TextImage();
    EXPECT_EQ(t.Width(), 255 * 3);
    EXPECT_LE(static_cast<long long>(t.Width()) * t.Height(), TBitmap::kMaxPixels);
    ASSERT_EQ(t.Height(), 10); // both lines of text, no empty band
    std::string bars;
    for (int k = 0; k < 255; ++k)
        bars += "##.";
    EXPECT_EQ(Picture(t)[6], bars);
}

} // namespace
} // namespace dotlume
