// The LiquidCrystal interface: sketch calls give the DDRAM and state they give on a board.

#include <gtest/gtest.h>

#include <functional>

#include "Devices/LiquidCrystal.h"

using dotlume::arduino::LiquidCrystal;
using namespace dotlume::arduino;
using namespace dotlume::devices;

namespace {

void ExpectQuiet(LiquidCrystal& lcd)
{
    for (int i = 0; i < lcd.Lcd().ControllerCount(); ++i) {
        const THd44780& c = lcd.Lcd().Controller(i);
        EXPECT_EQ(c.WarningCount(), 0u) << (c.Warnings().empty() ? "" : c.Warnings()[0].Message());
    }
}

TEST(LiquidCrystal, BeginRunsTheFourBitInitialisation)
{
    LiquidCrystal lcd(12, 11, 5, 4, 3, 2);
    lcd.begin(16, 2);
    const THd44780& c = lcd.Lcd().Controller(0);
    EXPECT_EQ(c.Interface(), iw4Bit);
    EXPECT_EQ(c.Lines(), lmTwoLines);
    EXPECT_TRUE(c.DisplayOn());
    EXPECT_FALSE(c.CursorOn());
    EXPECT_FALSE(c.BlinkOn());
    EXPECT_EQ(c.Direction(), edIncrement);
    EXPECT_FALSE(c.ShiftOnEntry());
    EXPECT_GT(lcd.Now(), 50000000u);
    EXPECT_FALSE(c.Busy(lcd.Now()));
    // Again, as a sketch restarting without a power cycle does: the controller is in 4-bit mode.
    lcd.print("x");
    lcd.begin(16, 2);
    EXPECT_EQ(c.Interface(), iw4Bit);
    EXPECT_EQ(lcd.Lcd().RowText(0), "                ");
    ExpectQuiet(lcd);
}

struct TSketchCase {
    const char* what;
    const char* panel;
    std::function<void(LiquidCrystal&)> sketch;
    std::vector<std::string> rows;
};

class Sketch : public ::testing::TestWithParam<TSketchCase> {};

TEST_P(Sketch, GivesTheRowsItWouldOnABoard)
{
    const TSketchCase& c = GetParam();
    const TCharacterPanel* panel = FindCharacterPanel(c.panel);
    LiquidCrystal lcd(7, 8, 9, 10, 11, 12);
    lcd.begin(panel->Columns, panel->Rows);
    c.sketch(lcd);
    EXPECT_EQ(lcd.Lcd().Text(), c.rows) << c.what;
    ExpectQuiet(lcd);
}

const std::uint8_t Heart[8] = {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Calls, Sketch,
    ::testing::Values(
        TSketchCase{"print and setCursor", "16x2",
                    [](LiquidCrystal& l) {
                        l.print("hello, world!");
                        l.setCursor(0, 1);
                        l.print(1234);
                        l.setCursor(13, 1);
                        l.print('x');
                    },
                    {"hello, world!   ", "1234         x  "}},
        TSketchCase{"numbers as Arduino prints them", "20x4",
                    [](LiquidCrystal& l) {
                        l.print(255, HEX);
                        l.print(' ');
                        l.print(5, BIN);
                        l.print(' ');
                        l.print(-12);
                        l.print(' ');
                        l.print(-1, HEX);
                        l.setCursor(0, 1);
                        l.print(3.14159);
                        l.print(' ');
                        l.print(-2.5, 3);
                        l.print(' ');
                        l.print(7u, OCT);
                        l.setCursor(0, 2);
                        l.print(0.0 / 0.0);
                        l.print(' ');
                        l.print(1e10);
                        l.print(' ');
                        l.print(static_cast<unsigned char>(65));
                        l.print(' ');
                        l.print(65, 0);
                    },
                    {"FF 101 -12 FFFFFFFF ", "3.14 -2.500 7       ", "nan ovf 65 A        ",
                     "                    "}},
        TSketchCase{"rows three and four of a 20x4", "20x4",
                    [](LiquidCrystal& l) {
                        l.setCursor(2, 2);
                        l.print("third");
                        l.setCursor(19, 3);
                        l.print("#");
                        l.setCursor(0, 9); // rows past the last clamp to it
                        l.print("4");
                    },
                    {"                    ", "                    ", "  third             ",
                     "4                  #"}},
        TSketchCase{"custom character", "16x2",
                    [](LiquidCrystal& l) {
                        l.createChar(3, Heart);
                        l.setCursor(0, 0);
                        l.write(byte(3));
                        l.print(" ok");
                    },
                    {"[c3] ok            ", "                "}},
        TSketchCase{"right to left", "16x2",
                    [](LiquidCrystal& l) {
                        l.setCursor(5, 0);
                        l.rightToLeft();
                        l.print("abc");
                        l.leftToRight();
                        l.print("Z");
                    },
                    {"  Zcba          ", "                "}},
        TSketchCase{"autoscroll keeps the cursor still on the glass", "16x2",
                    [](LiquidCrystal& l) {
                        l.setCursor(15, 0);
                        l.autoscroll();
                        l.print("12345");
                        l.noAutoscroll();
                    },
                    {"          12345 ", "                "}},
        TSketchCase{"scrolling moves both rows", "16x2",
                    [](LiquidCrystal& l) {
                        l.print("top");
                        l.setCursor(0, 1);
                        l.print("bottom");
                        l.scrollDisplayRight();
                        l.scrollDisplayRight();
                        l.scrollDisplayLeft();
                    },
                    {" top            ", " bottom         "}},
        TSketchCase{"clear and home", "16x2",
                    [](LiquidCrystal& l) {
                        l.print("gone");
                        l.clear();
                        l.print("ab");
                        l.home();
                        l.print("X");
                        l.command(LCD_SETDDRAMADDR | 0x45);
                        l.write("cmd");
                    },
                    {"Xb              ", "     cmd        "}},
        TSketchCase{"println's CR and LF show custom characters 5 and 2, as on the glass", "16x2",
                    [](LiquidCrystal& l) { l.println("hi"); },
                    {"hi[c5][c2]            ", "                "}}));

TEST(LiquidCrystal, CursorBlinkAndDisplayReachTheController)
{
    LiquidCrystal lcd(12, 11, 5, 4, 3, 2);
    lcd.begin(16, 2);
    const THd44780& c = lcd.Lcd().Controller(0);
    lcd.cursor();
    lcd.blink();
    EXPECT_TRUE(c.CursorOn() && c.BlinkOn() && c.DisplayOn());
    lcd.noCursor();
    lcd.noBlink();
    lcd.noDisplay();
    EXPECT_FALSE(c.CursorOn() || c.BlinkOn() || c.DisplayOn());
    lcd.display();
    EXPECT_TRUE(c.DisplayOn());
    ExpectQuiet(lcd);
}

TEST(LiquidCrystal, EightBitWiringAndAPanelOfTheCallers)
{
    TCharacterLcd panel(*FindCharacterPanel("24x2"));
    LiquidCrystal lcd(panel, bw8Bit);
    lcd.begin(24, 2);
    lcd.setCursor(20, 1);
    lcd.print("end");
    EXPECT_EQ(panel.Controller(0).Interface(), iw8Bit);
    EXPECT_EQ(panel.RowText(1), "                    end ");
    ExpectQuiet(lcd);
}

TEST(LiquidCrystal, FortyByFourWritesEachHalfToItsControllerWithOneCursor)
{
    LiquidCrystal lcd(12, 11, 5, 4, 3, 2);
    lcd.begin(40, 4);
    ASSERT_EQ(lcd.Lcd().ControllerCount(), 2);
    lcd.cursor();
    lcd.print("top");
    lcd.setCursor(0, 3);
    lcd.print("bottom");
    EXPECT_EQ(lcd.Lcd().RowText(0).substr(0, 3), "top");
    EXPECT_EQ(lcd.Lcd().RowText(3).substr(0, 6), "bottom");
    EXPECT_FALSE(lcd.Lcd().Controller(0).CursorOn());
    EXPECT_TRUE(lcd.Lcd().Controller(1).CursorOn());
    ASSERT_EQ(lcd.Lcd().Cursors(lcd.Now()).size(), 1u);
    EXPECT_EQ(lcd.Lcd().Cursors(lcd.Now())[0].Row, 3);
    lcd.clear();
    lcd.print("x");
    EXPECT_EQ(lcd.Lcd().RowText(0).substr(0, 2), "x ") << "clear homes to the first row";
    EXPECT_TRUE(lcd.Lcd().Controller(0).CursorOn());
    ExpectQuiet(lcd);
}

TEST(LiquidCrystal, BeginBringsUpAControllerWhoseInternalResetFailed)
{
    for (TBusWiring wiring : {bw4Bit, bw8Bit}) {
        TCharacterLcd panel(*FindCharacterPanel("16x2"), THd44780Options{270000, bpExecute, poNoReset});
        LiquidCrystal lcd(panel, wiring);
        lcd.begin(16, 2);
        lcd.print("up");
        EXPECT_EQ(panel.RowText(0), "up              ");
        EXPECT_EQ(panel.Controller(0).Interface(), wiring == bw4Bit ? iw4Bit : iw8Bit);
        ExpectQuiet(lcd);
    }
}

TEST(LiquidCrystal, TheLibrarysClearDelayIsTooShortForASlowClock)
{
    // At 160 kHz a clear takes 2.57 ms; the library waits 2 ms and goes on.
    TCharacterLcd panel(*FindCharacterPanel("16x2"), THd44780Options{160000});
    LiquidCrystal lcd(panel);
    lcd.begin(16, 2);
    const THd44780& c = panel.Controller(0);
    ASSERT_GE(c.WarningCount(), 1u);
    EXPECT_EQ(c.Warnings()[0].Kind, wkWhileBusy);
}

} // namespace
