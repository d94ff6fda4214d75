// Panel presets and what a panel shows: cell addresses, shift, cursor cell and the text read back.

#include <gtest/gtest.h>

#include "Devices/CharacterPanels.h"

using namespace dotlume::devices;

namespace {

constexpr TNanoseconds Ms = 1000000;

struct TPresetCase {
    const char* name;
    int columns;
    int rows;
    int controllers;
    // The place of each row's first and last cell, as controller * 0x100 + address.
    std::vector<int> firstAndLast;
};

class Presets : public ::testing::TestWithParam<TPresetCase> {};

TEST_P(Presets, RowsSitAtTheirDdramAddresses)
{
    const TPresetCase c = GetParam();
    const TCharacterPanel* panel = FindCharacterPanel(c.name);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Columns, c.columns);
    EXPECT_EQ(panel->Rows, c.rows);
    EXPECT_EQ(panel->Controllers(), c.controllers);
    std::vector<int> places;
    for (int row = 0; row < c.rows; ++row) {
        for (int column : {0, c.columns - 1}) {
            const TPanelCell cell = panel->Cell(row, column);
            places.push_back(cell.Controller * 0x100 + cell.Address);
        }
    }
    EXPECT_EQ(places, c.firstAndLast);
}

INSTANTIATE_TEST_SUITE_P(
    All, Presets,
    ::testing::Values(TPresetCase{"8x1", 8, 1, 1, {0x00, 0x07}}, TPresetCase{"8x2", 8, 2, 1, {0x00, 0x07, 0x40, 0x47}},
                      TPresetCase{"16x1", 16, 1, 1, {0x00, 0x0F}}, TPresetCase{"16x1-split", 16, 1, 1, {0x00, 0x47}},
                      TPresetCase{"16x2", 16, 2, 1, {0x00, 0x0F, 0x40, 0x4F}},
                      TPresetCase{"16x4", 16, 4, 1, {0x00, 0x0F, 0x40, 0x4F, 0x10, 0x1F, 0x50, 0x5F}},
                      TPresetCase{"20x2", 20, 2, 1, {0x00, 0x13, 0x40, 0x53}},
                      TPresetCase{"20x4", 20, 4, 1, {0x00, 0x13, 0x40, 0x53, 0x14, 0x27, 0x54, 0x67}},
                      TPresetCase{"24x2", 24, 2, 1, {0x00, 0x17, 0x40, 0x57}},
                      TPresetCase{"40x2", 40, 2, 1, {0x00, 0x27, 0x40, 0x67}},
                      TPresetCase{"40x4", 40, 4, 2, {0x000, 0x027, 0x040, 0x067, 0x100, 0x127, 0x140, 0x167}}));

TEST(PresetNames, ListEveryPresetAndRefuseOthers)
{
    EXPECT_EQ(CharacterPanelNames(), "8x1, 8x2, 16x1, 16x1-split, 16x2, 16x4, 20x2, 20x4, 24x2, 40x2, 40x4");
    EXPECT_EQ(FindCharacterPanel("16X2"), nullptr);
    EXPECT_EQ(FindCharacterPanel(""), nullptr);
}

// A panel's controllers after a function set and display on, ready for text.
class PanelTest : public ::testing::Test {
protected:
    void Make(const char* name)
    {
        lcd = std::make_unique<TCharacterLcd>(*FindCharacterPanel(name));
        for (int i = 0; i < lcd->ControllerCount(); ++i) {
            Send(i, lcd->Panel().Lines == lmTwoLines ? 0x38 : 0x30);
            Send(i, 0x0C);
        }
    }
    void Send(int controller, std::uint8_t code, THd44780Register reg = rsInstruction)
    {
        lcd->Controller(controller).Write(reg, code, t += 1 * Ms);
    }
    void Put(int controller, std::uint8_t address, std::string_view text)
    {
        Send(controller, static_cast<std::uint8_t>(0x80 | address));
        for (char c : text)
            Send(controller, static_cast<std::uint8_t>(c), rsData);
    }

    std::unique_ptr<TCharacterLcd> lcd;
    TNanoseconds t = 20 * Ms;
};

TEST_F(PanelTest, TextReadsTheVisibleCellsOfEachRow)
{
    Make("20x4");
    Put(0, 0x00, "row 0");
    Put(0, 0x40, "row 1");
    Put(0, 0x14, "row 2");
    Put(0, 0x54, "row 3 runs past the end");
    // Past 0x67 the counter wraps to 0x00: the overflow lands on the first row.
    EXPECT_EQ(lcd->Text(), (std::vector<std::string>{"end 0               ", "row 1               ",
                                                      "row 2               ", "row 3 runs past the "}));
}

TEST_F(PanelTest, SplitSixteenByOneShowsTheSecondLineOnItsRightHalf)
{
    Make("16x1-split");
    Put(0, 0x00, "left hal");
    Put(0, 0x40, "right ha");
    EXPECT_EQ(lcd->RowText(0), "left halright ha");
}

TEST_F(PanelTest, ShiftMovesTheCellsAndTheCursorFollowsItsAddress)
{
    Make("16x2");
    Put(0, 0x00, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    Put(0, 0x40, "0123456789");
    Send(0, 0x18); // display left
    EXPECT_EQ(lcd->RowText(0), "BCDEFGHIJKLMNOPQ");
    EXPECT_EQ(lcd->RowText(1), "123456789       ");
    Send(0, 0x1C);
    Send(0, 0x1C); // right: the line's last address comes round to the first column
    EXPECT_EQ(lcd->RowText(0), "dABCDEFGHIJKLMNO");

    Send(0, 0x0E);
    Send(0, 0x83);
    const std::vector<TCursorCell> cursors = lcd->Cursors(t);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].Row, 0);
    EXPECT_EQ(cursors[0].Column, 4);
    EXPECT_TRUE(cursors[0].Look.Underline);
    Send(0, 0xA0); // an address off the panel shows no cursor
    EXPECT_TRUE(lcd->Cursors(t).empty());
}

TEST_F(PanelTest, CustomCharactersAreNamedAndTheMapIsUsed)
{
    Make("8x1");
    Put(0, 0x00, std::string_view("\x00\x09\xA5\x5C" "ab\xFF~", 8));
    EXPECT_EQ(lcd->RowText(0), "[c0][c1][xA5]\\ab[xFF]~");
    const TCharacterMap rom = [](std::uint8_t code) -> char32_t {
        return code == 0x5C ? U'\u00A5' : code == 0xFF ? U'\u2588' : 0;
    };
    EXPECT_EQ(lcd->RowText(0, rom), "[c0][c1][xA5]\u00A5ab\u2588~");
}

TEST_F(PanelTest, FortyByFourReadsBothControllers)
{
    Make("40x4");
    Put(0, 0x40, "second row");
    Put(1, 0x00, "third row");
    EXPECT_EQ(lcd->RowText(1).substr(0, 10), "second row");
    EXPECT_EQ(lcd->RowText(2).substr(0, 9), "third row");
    EXPECT_EQ(lcd->CodeAt(4, 0), 0x20);
    EXPECT_EQ(lcd->CodeAt(0, 40), 0x20);
}

} // namespace
