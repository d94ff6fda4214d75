// A character LCD's dots as a display source: glyphs and gaps, the cursor and its blink, damage
// by cell, and the text read back.

#include <cstring>
#include <utility>

#include "Devices/CharacterLcdSource.h"
#include "Devices/LiquidCrystal.h"
#include "Dotlume/ShownText.h"
#include "TestSupport.h"

namespace dotlume::devices {
namespace {

using Rows = std::vector<std::string>;
constexpr TNanoseconds Ms = 1000000;

// The source's dots inside part, '#' lit, read into an image of size (the source's own by default).
Rows Picture(TCharacterLcdSource& source, TRect part, TDotSize size = {})
{
    if (size.Columns == 0)
        size = source.Size();
    TBitmap dots(size.Columns, size.Rows, pf1bit);
    for (int y = 0; y < size.Rows; ++y)
        std::fill_n(dots.ScanLine(y), static_cast<std::size_t>(dots.Pitch()), std::uint8_t{0xFF});
    source.ReadDots(dots);
    Rows rows;
    for (int y = part.Top; y < part.Bottom; ++y) {
        std::string row;
        for (int x = part.Left; x < part.Right; ++x)
            row += IsLit(dots, x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A panel driven as a sketch drives it, its blink at the datasheet's 250 kHz.
struct TPanel {
    explicit TPanel(const char* name, THd44780Options options = {250000})
        : lcd(*FindCharacterPanel(name), options), sketch(lcd), source(lcd)
    {
        sketch.begin(lcd.Panel().Columns, lcd.Panel().Rows);
    }
    TCharacterLcd lcd;
    arduino::LiquidCrystal sketch;
    TCharacterLcdSource source;
};

const std::uint8_t kHeart[8] = {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00};

TEST(CharacterLcdSource, CellsAreFiveDotsWideWithAnUnlitColumnAndRowBetween)
{
    TPanel p("16x2");
    p.sketch.createChar(0, kHeart);
    p.sketch.setCursor(0, 0);
    p.sketch.print("A");
    p.sketch.write(std::uint8_t{0});
    p.sketch.setCursor(0, 1);
    p.sketch.print("_");
    EXPECT_EQ(p.source.Size(), (TDotSize{16 * 6 - 1, 2 * 9 - 1}));
    EXPECT_EQ(p.source.CellDots(1, 2), (TRect{12, 9, 17, 17}));
    EXPECT_EQ(Picture(p.source, {0, 0, 11, 17}), (Rows{
        ".###.......",
        "#...#..#.#.",
        "#...#.#####",
        "#...#.#####",
        "#####..###.",
        "#...#...#..",
        "#...#......",
        "...........",
        "...........", // the row between lines
        "...........",
        "...........",
        "...........",
        "...........",
        "...........",
        "...........",
        "#####......",
        "...........",
    }));
    // A grid smaller than the panel cuts it: the tenth column, past the image, stays unlit.
    EXPECT_EQ(Picture(p.source, {0, 0, 10, 3}, {9, 3}), (Rows{".###......", "#...#..#..", "#...#.###."}));
}

TEST(CharacterLcdSource, TheFiveByTenFontMakesCellsElevenDotsHigh)
{
    TPanel p("16x1");
    p.sketch.begin(16, 1, arduino::LCD_5x10DOTS);
    p.sketch.print("\xE7"); // A00's g with its descender
    EXPECT_EQ(p.source.CellHeight(), 11);
    EXPECT_EQ(p.source.Size(), (TDotSize{95, 11}));
    const Rows g = Picture(p.source, {0, 0, 5, 11});
    EXPECT_EQ(g[7], "....#");
    EXPECT_EQ(g[10], ".....") << "the cursor row";
}

// Underline on the cursor row; the block alternates with the character every half period
// (204.8 ms at 250 kHz), counted from power-on.
TEST(CharacterLcdSource, TheCursorShowsAsUnderlineAndBlinkingBlock)
{
    TPanel p("16x2");
    p.sketch.print("AB");
    p.sketch.setCursor(0, 0);
    p.sketch.cursor();
    p.source.SetTime(p.sketch.Now());
    EXPECT_EQ(Picture(p.source, {0, 6, 11, 8}), (Rows{"#...#.####.", "#####......"}));
    p.sketch.noCursor();
    p.sketch.blink();
    const struct {
        TNanoseconds Time;
        Rows Dots;
    } phases[] = {
        {500 * Ms, {"#####", "#####"}}, // 90.4 ms into a period: lit
        {700 * Ms, {"#...#", "....."}}, // 290.4 ms: the character
        {819 * Ms + Ms / 5 + 1, {"#####", "#####"}},
    };
    for (const auto& phase : phases) {
        p.source.SetTime(phase.Time);
        EXPECT_EQ(Picture(p.source, {0, 6, 5, 8}), phase.Dots) << phase.Time;
    }
}

TEST(CharacterLcdSource, ADisplayTurnedOffShowsNothing)
{
    TPanel p("16x2");
    p.sketch.print("Hello");
    p.sketch.cursor();
    p.sketch.noDisplay();
    const Rows dark(17, std::string(95, '.'));
    EXPECT_EQ(Picture(p.source, {0, 0, 95, 17}), dark);
    EXPECT_EQ(p.source.Text(), (Rows{"", ""}));
}

TEST(CharacterLcdSource, DamageIsTheCellsThatChanged)
{
    TPanel p("20x4");
    p.sketch.print("Hello");
    p.source.SetTime(p.sketch.Now());
    EXPECT_EQ(p.source.TakeDamage(), (TRect{0, 0, 119, 35})) << "the first time: everything";
    EXPECT_TRUE(p.source.TakeDamage().IsEmpty());

    p.sketch.setCursor(3, 2);
    p.sketch.print("x");
    EXPECT_EQ(p.source.TakeDamage(), p.source.CellDots(2, 3));

    p.sketch.createChar(1, kHeart); // only cells that show character 1 change
    p.sketch.setCursor(19, 3);
    p.sketch.write(std::uint8_t{1});
    EXPECT_EQ(p.source.TakeDamage(), p.source.CellDots(3, 19));

    p.sketch.cursor(); // the cursor stands after the last write: the next cell on row 0
    p.sketch.setCursor(5, 1);
    p.source.TakeDamage();
    p.sketch.setCursor(6, 1);
    EXPECT_EQ(p.source.TakeDamage(), p.source.CellDots(1, 5).United(p.source.CellDots(1, 6)));

    p.sketch.scrollDisplayLeft();
    EXPECT_EQ(p.source.TakeDamage(), (TRect{0, 0, 119, 35})) << "a shift moves every cell";
}

TEST(CharacterLcdSource, TheBlinkDamagesOnlyTheCursorCell)
{
    TPanel p("16x2");
    p.sketch.setCursor(4, 1);
    p.sketch.blink();
    p.source.SetTime(500 * Ms);
    p.source.TakeDamage();
    p.source.SetTime(600 * Ms);
    EXPECT_TRUE(p.source.TakeDamage().IsEmpty()) << "the same half period";
    p.source.SetTime(700 * Ms);
    EXPECT_EQ(p.source.TakeDamage(), p.source.CellDots(1, 4));
}

class CharacterLcdDisplay : public PlatformTest {};

// A display draws only the cells that changed, and its frame is the one a whole paint gives.
TEST_F(CharacterLcdDisplay, AChangedCellIsAllThatIsDrawn)
{
    TPanel p("20x4");
    p.sketch.print("Hello, panel");
    TDotlume display(nullptr);
    display.SetBounds(0, 0, 119 * 3 - 1 + 6, 35 * 3 - 1 + 6); // 2 by 2 dots, 1 apart, border 3
    display.SetDotSource(&p.source);
    const auto pixelsOf = [](const TRect& dots) {
        return TRect{3 + 3 * dots.Left, 3 + 3 * dots.Top, 3 + 3 * dots.Right - 1, 3 + 3 * dots.Bottom - 1};
    };
    const struct {
        const char* What;
        void (*Change)(TPanel&);
        TRect Cells; // the cells drawn, in dots
    } steps[] = {
        {"one character", [](TPanel& q) { q.sketch.setCursor(1, 0); q.sketch.print("a"); }, p.source.CellDots(0, 1)},
        {"two apart", [](TPanel& q) { q.sketch.setCursor(0, 1); q.sketch.print("x"); q.sketch.setCursor(19, 3); q.sketch.print("y"); },
         p.source.CellDots(1, 0).United(p.source.CellDots(3, 19))},
        {"the cursor", [](TPanel& q) { q.sketch.setCursor(7, 2); q.sketch.cursor(); }, p.source.CellDots(2, 7)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.What);
        step.Change(p);
        p.source.SetTime(p.sketch.Now());
        display.Paint();
        EXPECT_FALSE(display.LastDamage().IsEmpty());
        EXPECT_EQ(display.LastDamage().United(pixelsOf(step.Cells)), pixelsOf(step.Cells));
        const TBitmap drawn = display.Surface();
        display.DamageAll();
        display.Paint();
        for (int y = 0; y < drawn.Height(); ++y)
            ASSERT_EQ(std::memcmp(drawn.Row32(y), display.Surface().Row32(y), static_cast<std::size_t>(drawn.Width()) * 4), 0)
                << "row " << y;
    }
    display.SetDotSource(nullptr);
}

TEST_F(CharacterLcdDisplay, ShownTextIsThePanelsRowsWithCustomCharactersNamed)
{
    TPanel p("16x2");
    p.sketch.createChar(2, kHeart);
    p.sketch.setCursor(0, 0); // out of CGRAM, as a sketch must
    p.sketch.print("I ");
    p.sketch.write(std::uint8_t{2});
    p.sketch.print(" \xA7\xB1"); // katakana in A00
    p.sketch.setCursor(0, 1);
    p.sketch.print("  indented");
    TDotlume display(nullptr);
    display.Lines().SetStrings({"the display's own lines"});
    display.SetDotSource(&p.source);
    EXPECT_EQ(ShownLines(display), (Rows{"I [c2] \uFF67\uFF71", "  indented"}));
    display.SetDotSource(nullptr);
    EXPECT_EQ(ShownText(display), "the display's own lines");
}

} // namespace
} // namespace dotlume::devices
