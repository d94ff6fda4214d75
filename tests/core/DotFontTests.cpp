#include "TestSupport.h"

#include <climits>
#include <set>

#include "Dotlume/Description.h"
#include "Platform/DotFont.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;

TFontRequest Dot(const std::string& family = "Dotlume 5x7", TFontStyles style = {}, TFontPitch pitch = fpDefault,
                 int height = -7)
{
    return {family, height, style, ANSI_CHARSET, pitch};
}

Rows Picture(const TTextMask& m)
{
    Rows rows;
    for (int y = 0; y < m.Height; ++y) {
        std::string r;
        for (int x = 0; x < m.Width; ++x)
            r += m.Coverage[static_cast<std::size_t>(y * m.Width + x)] == 255 ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }

class DotFont : public ::testing::Test {
protected:
    Rows Draw(const TFontRequest& f, const std::string& text) { return Picture(engine.Render(f, text)); }

    TDotFontEngine engine{std::make_shared<TFixedFontEngine>(6, 10)};
};

TEST_F(DotFont, GlyphsAsDrawnWithTheDotThatPartsThemAndTheRowBelow)
{
    struct Case { std::string family; std::string text; Rows expected; };
    const Case cases[] = {
        {"Dotlume 5x7", "A", {".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", "......"}},
        {"Dotlume 5x7", "i", {".#..", "....", "##..", ".#..", ".#..", ".#..", "###.", "...."}},
        // Descenders folded into seven rows, then given an eighth.
        {"Dotlume 5x7", "g", {"......", "......", ".####.", "#...#.", ".####.", "....#.", ".###..", "......"}},
        {"Dotlume 5x8", "g", {"......", "......", ".####.", "#...#.", "#...#.", ".####.", "....#.", ".###.."}},
        {"Dotlume 5x8", "A", {".###..", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", "......"}},
        // An accent over a capital of five rows, and over the face's own small letter.
        {"Dotlume 5x7", "\xC9", {"...#..", "..#...", "#####.", "#.....", "####..", "#.....", "#####.", "......"}},
        {"Dotlume 5x8", "\xFD", {"...#..", "..#...", "#...#.", "#...#.", "#...#.", ".####.", "....#.", ".###.."}},
        {"Dotlume 5x7", "\xEF", {"#.#.", "....", "##..", ".#..", ".#..", ".#..", "###.", "...."}},
        {"Dotlume 5x7", " ", Rows(8, "....")},
        // Bytes without a glyph: a hollow box.
        {"Dotlume 5x7", "\x7F", {"####.", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "####.", "....."}},
        {"Dotlume 5x7", "\x01", {"####.", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "####.", "....."}},
        {"Dotlume 5x7", "Hi!", {"#...#..#..#.", "#...#.....#.", "#...#.##..#.", "#####..#..#.", "#...#..#..#.",
                                "#...#..#....", "#...#.###.#.", "............"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draw(Dot(c.family), c.text), c.expected) << c.family << " " << c.text;
}

TEST_F(DotFont, EffectsOnAGlyph)
{
    struct Case { TFontStyles style; Rows expected; };
    const Case cases[] = {
        // Bold doubles each dot to its right: one dot wider.
        {{fsBold}, {"##..##.", "##..##.", "##..##.", "######.", "##..##.", "##..##.", "##..##.", "......."}},
        // Italic moves the four upper rows one dot right.
        {{fsItalic}, {".#...#.", ".#...#.", ".#...#.", ".#####.", "#...#..", "#...#..", "#...#..", "......."}},
        {{fsUnderline}, {"#...#.", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", "######"}},
        {{fsStrikeOut}, {"#...#.", "#...#.", "#...#.", "######", "#...#.", "#...#.", "#...#.", "......"}},
        {{fsBold, fsItalic, fsUnderline},
         {".##..##.", ".##..##.", ".##..##.", ".######.", "##..##..", "##..##..", "##..##..", "########"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Draw(Dot("Dotlume 5x7", c.style), "H"), c.expected) << c.style.bits();
        EXPECT_EQ(engine.TextWidth(Dot("Dotlume 5x7", c.style), "H"), static_cast<int>(c.expected[0].size()));
    }
    // Lines run across the whole run, the dots between glyphs included.
    EXPECT_EQ(Draw(Dot("Dotlume 5x7", {fsUnderline}), "ii").back(), "########");
}

TEST_F(DotFont, FixedPitchCentresEachGlyphInCellsOfFiveDots)
{
    const TFontRequest fixed = Dot("Dotlume 5x7", {}, fpFixed);
    EXPECT_EQ(Draw(fixed, "i.")[6], ".###....#...");
    for (const char* text : {"i", "W", " ", "\x7F", "\xE9"})
        EXPECT_EQ(engine.TextWidth(fixed, text), 6) << text;
    const TCharacterCell cell = engine.CharacterCell(Dot("Dotlume 5x8"));
    EXPECT_EQ(cell.Width, 5);
    EXPECT_EQ(cell.Height, 8);
    EXPECT_EQ(cell.Gap, 1);
    EXPECT_EQ(engine.CharacterCell(Dot("Dotlume 5x7", {fsBold, fsItalic})).Width, 7);
    EXPECT_EQ(engine.TextWidth(Dot("Dotlume 5x7", {fsBold, fsItalic}, fpFixed), "ab"), 16);
}

TEST_F(DotFont, HeightsGiveWholeDotsOfOneOrMorePixels)
{
    struct Case { int height; int scale; };
    for (const Case c : {Case{-1, 1}, Case{-7, 1}, Case{-13, 1}, Case{-14, 2}, Case{-21, 3}, Case{8, 1}, Case{15, 1},
                         Case{16, 2}, Case{0, 1}, Case{INT_MIN, TDotFontEngine::kMaxScale},
                         Case{INT_MAX, TDotFontEngine::kMaxScale}}) {
        const TFontRequest f = Dot("Dotlume 5x7", {}, fpDefault, c.height);
        EXPECT_EQ(engine.TextHeight(f, "x"), 8 * c.scale) << c.height;
        EXPECT_EQ(engine.TextWidth(f, "A"), 6 * c.scale) << c.height;
        EXPECT_EQ(engine.CharacterCell(f).Gap, c.scale) << c.height;
    }
    // A dot of two pixels is a square of two by two.
    const Rows one = Draw(Dot(), "7"), two = Draw(Dot("Dotlume 5x7", {}, fpDefault, -14), "7");
    ASSERT_EQ(two.size(), 2 * one.size());
    for (std::size_t y = 0; y < two.size(); ++y)
        for (std::size_t x = 0; x < two[y].size(); ++x)
            EXPECT_EQ(two[y][x], one[y / 2][x / 2]) << x << "," << y;
}

TEST_F(DotFont, FamiliesByNameAndEveryOtherToTheNextEngine)
{
    EXPECT_TRUE(IsDotFontFamily("dotlume 5X8"));
    EXPECT_FALSE(IsDotFontFamily("Dotlume"));
    EXPECT_EQ(DotFontFamilies().size(), 2u);
    for (std::string_view family : DotFontFamilies())
        EXPECT_EQ(engine.TextHeight(Dot(std::string(family)), "x"), 8) << family;
    EXPECT_EQ(Draw(Dot("DOTLUME 5x7"), "A"), Draw(Dot(), "A"));

    const TFontRequest arial = Dot("Arial");
    EXPECT_EQ(engine.TextWidth(arial, "abc"), 18);
    EXPECT_EQ(engine.TextHeight(arial, "abc"), 10);
    EXPECT_EQ(engine.Render(arial, "ab").Width, 12);
    EXPECT_EQ(engine.CharacterCell(arial).Width, 0);

    // Without a next engine, the 5x7 face draws every family.
    TDotFontEngine alone(nullptr);
    EXPECT_EQ(Picture(alone.Render(arial, "A")), Draw(Dot(), "A"));
}

TEST_F(DotFont, EveryPrintableCharacterHasItsOwnGlyphInsideTheCell)
{
    const Rows missing = Draw(Dot(), "\x7F");
    for (std::string_view family : DotFontFamilies()) {
        std::set<Rows> seen;
        for (int c = 0x20; c <= 0xFF; ++c) {
            if (c >= 0x7F && c < 0xA0)
                continue;
            const TFontRequest f = Dot(std::string(family));
            const Rows glyph = Draw(f, Byte(c));
            const bool fraction = c >= 0xBC && c <= 0xBE;
            EXPECT_EQ(glyph == missing, fraction) << family << " " << c;
            // Ink within the cell; the dot after it stays free.
            EXPECT_LE(glyph[0].size(), 6u) << c;
            for (const std::string& row : glyph)
                EXPECT_EQ(row.back(), '.') << family << " " << c;
            // The 5x7 face leaves its eighth row to the underline.
            if (family == "Dotlume 5x7") {
                EXPECT_EQ(glyph[7].find('#'), std::string::npos) << c;
            }
            // No two characters look alike, but the spaces, the hyphens and the accented o:
            // an accented capital's five rows are the small letter's.
            const bool twin = c == 0xA0 || c == 0xAD || (c >= 0xF2 && c <= 0xF6);
            if (!fraction) {
                EXPECT_NE(seen.insert(glyph).second, twin) << family << " " << c;
            }
        }
    }
}

TEST_F(DotFont, TheSystemEngineServesTheDotFamiliesAheadOfFontconfig)
{
    const std::shared_ptr<IFontEngine> system = MakeSystemFontEngine();
    EXPECT_EQ(Picture(system->Render(Dot("Dotlume 5x8"), "gA")), Draw(Dot("Dotlume 5x8"), "gA"));
    EXPECT_EQ(system->CharacterCell(Dot("Liberation Sans")).Width, 0);
    EXPECT_GT(system->TextWidth(Dot("Liberation Sans", {}, fpDefault, -11), "Hello"), 0);
}

// The display's text image in a dot font, flowing and in character cells.
class DotText : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        services->SetFontEngine(std::make_shared<TDotFontEngine>(std::make_shared<TFixedFontEngine>(6, 10)));
        d = std::make_unique<TDotlume>(nullptr);
        d->Font().SetName("Dotlume 5x7");
        d->Font().SetHeight(-7);
    }
    Rows Show(const std::vector<std::string>& lines)
    {
        d->Lines().SetStrings(lines);
        return Picture(d->TextImage());
    }

    std::unique_ptr<TDotlume> d;
};

TEST_F(DotText, CellsPartCharactersAndLinesByOneUnlitDotWhateverTheirEffects)
{
    d->SetSpecialEffects({spInverse, spUnderline, spBlink});
    struct Case { bool cells; std::string line; bool phase; Rows expected; };
    const Case cases[] = {
        // Flowing, an inverted run is one block; in cells each character is a block of its own.
        {false, "<inv>ab</inv>", false,
         {"######.#####", "######.#####", "#...##....##", "####.#.###.#", "#....#.###.#", ".###.#.###.#", "#....#....##",
          "############"}},
        {true, "<inv>ab</inv>", false,
         {"#####..####.", "#####..####.", "#...#.....#.", "####...###..", "#......###..", ".###...###..", "#.........#.",
          "#####.#####.", "............"}},
        {true, "<bl>ab</bl>", true,
         {"#####..####.", "#####..####.", "#...#.....#.", "####...###..", "#......###..", ".###...###..", "#.........#.",
          "#####.#####.", "............"}},
        // Fixed pitch centres the narrow i in its cell; the underline stops at the cell's edge.
        {true, "<u>i!</u>", false,
         {"..#.....#...", "........#...", ".##.....#...", "..#.....#...", "..#.....#...", "..#.........", ".###....#...",
          "#####.#####.", "............"}},
        {false, "<u>i!</u>", false,
         {".#..#.", "....#.", "##..#.", ".#..#.", ".#..#.", ".#....", "###.#.", "######"}},
    };
    for (const Case& c : cases) {
        d->SetCharacterCells(c.cells);
        StateOf(*d).BlinkPhase = c.phase;
        EXPECT_EQ(Show({c.line}), c.expected) << c.line << (c.cells ? " in cells" : " flowing");
    }
}

TEST_F(DotText, LinesOfCellsStandNineRowsApartAndEmptyLinesAreRowsOfCells)
{
    struct Case { bool cells; std::vector<std::string> lines; int width, height; };
    const Case cases[] = {
        {false, {"AB", "il"}, 12, 16},
        {true, {"AB", "il"}, 12, 18},
        {false, {"A", "", "B"}, 6, 8 + 7 + 8},
        {true, {"A", "", "B"}, 6, 27},
        {true, {"", ""}, 0, 18},
    };
    for (const Case& c : cases) {
        d->SetCharacterCells(c.cells);
        Show(c.lines);
        EXPECT_EQ(d->TextImage().Width(), c.width) << c.lines[0] << " " << c.cells;
        EXPECT_EQ(d->TextImage().Height(), c.height) << c.lines[0] << " " << c.cells;
    }
    d->SetCharacterCells(true);
    d->Font().SetHeight(-14);
    Show({"AB", "C"});
    EXPECT_EQ(d->TextImage().Width(), 24);
    EXPECT_EQ(d->TextImage().Height(), 36);
}

TEST_F(DotText, AnOutlineFontInCellsGetsItsAdvanceAndAGapOfOnePixel)
{
    d->Font().SetName("Arial");
    d->SetSpecialEffects({spInverse});
    d->SetCharacterCells(true);
    const Rows image = Show({"<inv>ab</inv>"});
    ASSERT_EQ(image.size(), 11u);
    EXPECT_EQ(image[0], "######.######.");
    EXPECT_EQ(image[1], "#....#.#....#.");
    EXPECT_EQ(image[10], "..............");
    EXPECT_EQ(d->Font().Pitch(), fpDefault); // the display's font is left as it was
}

TEST_F(DotText, TheDisplayShowsTheGlyphsDotForDot)
{
    d->SetBounds(0, 0, 200, 60);
    d->SetPixelSize(pix1x1);
    d->SetPixelSpacing(0);
    d->SetBorderSpace(0);
    d->SetBorderStyle(bsNone);
    d->Lines().SetStrings({"Hi!"});
    d->Paint();
    const Rows dots = DotPicture(*d);
    ASSERT_GE(dots.size(), 8u);
    const Rows expected = {"#...#..#..#.", "#...#.....#.", "#...#.##..#.", "#####..#..#.", "#...#..#..#.",
                           "#...#..#....", "#...#.###.#.", "............"};
    for (std::size_t y = 0; y < expected.size(); ++y)
        EXPECT_EQ(dots[y].substr(0, 12), expected[y]) << y;
}

TEST_F(DotText, EveryByteInEveryEffectAndAbsurdHeightsStayWithinTheImageLimits)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += c == '<' ? ' ' : static_cast<char>(c);
    d->SetSpecialEffects({spBlink, spBold, spInverse, spItalic, spUnderline, spStrike});
    for (const bool cells : {false, true})
        for (const int height : {-7, -30, 1000, INT_MIN, INT_MAX}) {
            d->SetCharacterCells(cells);
            d->Font().SetHeight(height);
            StateOf(*d).BlinkPhase = true;
            d->Lines().SetStrings({"<b><i><u><s><inv><bl>" + all, "", all});
            const TBitmap& t = d->TextImage();
            EXPECT_LE(static_cast<long long>(t.Width()) * t.Height(), TBitmap::kMaxPixels) << height;
            EXPECT_GT(t.Height(), 0) << height;
        }
}

TEST_F(DotText, ASaveLeavesCharacterCellsOutUntilTheyAreOn)
{
    TComponent owner(nullptr);
    auto* board = new TDotlume(&owner);
    board->SetName("Board");
    EXPECT_EQ(SaveDescription({board}).find("CharacterCells"), std::string::npos);
    board->SetCharacterCells(true);
    const std::string saved = SaveDescription({board});
    EXPECT_NE(saved.find("\"CharacterCells\": true"), std::string::npos) << saved;
    TComponent other(nullptr);
    const std::vector<TComponent*> loaded = LoadDescription(saved, &other);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(static_cast<TDotlume*>(loaded[0])->CharacterCells());
}

} // namespace
} // namespace dotlume
