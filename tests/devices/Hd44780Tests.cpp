// The HD44780U model against its datasheet: address maps, entry modes, shifts, CGRAM, reads,
// busy flag timing and the warnings.

#include <gtest/gtest.h>

#include <string_view>

#include "Devices/Hd44780.h"

using namespace dotlume::devices;

namespace {

constexpr TNanoseconds Ms = 1000000;
constexpr TNanoseconds Us = 1000;

// A controller past its power-on busy time, driven as a careful host would: each access waits
// for the previous one to finish.
class Hd44780Test : public ::testing::Test {
protected:
    explicit Hd44780Test(THd44780Options options = {}) : lcd(options) {}

    void Cmd(std::uint8_t code)
    {
        lcd.Instruction(code, t);
        Settle();
    }
    void Put(std::string_view text)
    {
        for (char c : text) {
            lcd.Data(static_cast<std::uint8_t>(c), t);
            Settle();
        }
    }
    std::uint8_t Get()
    {
        const std::uint8_t value = lcd.ReadData(t);
        Settle();
        return value;
    }
    void Settle() { t = std::max(t, lcd.ReadyAt()) + 10 * Us; }
    // The DDRAM bytes from address on, as text.
    std::string Ram(std::uint8_t address, int count) const
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>(lcd.Ddram(static_cast<std::uint8_t>(address + i)));
        return text;
    }
    void TearDown() override
    {
        if (expectQuiet) {
            EXPECT_EQ(lcd.WarningCount(), 0u) << (lcd.Warnings().empty() ? "" : lcd.Warnings()[0].Message());
        }
    }

    THd44780 lcd;
    TNanoseconds t = 20 * Ms;
    bool expectQuiet = true;
};

TEST_F(Hd44780Test, PowerOnResetStateIsTheDatasheets)
{
    THd44780 fresh({}, 5 * Ms);
    EXPECT_EQ(fresh.Interface(), iw8Bit);
    EXPECT_EQ(fresh.Lines(), lmOneLine);
    EXPECT_EQ(fresh.Font(), fh5x8);
    EXPECT_FALSE(fresh.DisplayOn());
    EXPECT_FALSE(fresh.CursorOn());
    EXPECT_FALSE(fresh.BlinkOn());
    EXPECT_EQ(fresh.Direction(), edIncrement);
    EXPECT_FALSE(fresh.ShiftOnEntry());
    EXPECT_EQ(fresh.AddressCounter(), 0);
    EXPECT_EQ(fresh.Ddram(0x00), 0x20);
    EXPECT_EQ(fresh.Ddram(0x4F), 0x20);
    // Busy for 10 ms after power rises.
    EXPECT_EQ(fresh.ReadStatus(14 * Ms), 0x80);
    EXPECT_EQ(fresh.ReadStatus(15 * Ms), 0x00);
}

struct TWrapCase {
    std::uint8_t function;
    std::uint8_t entry;
    std::uint8_t start;
    std::uint8_t next;
};

class AddressWrap : public Hd44780Test, public ::testing::WithParamInterface<TWrapCase> {};

TEST_P(AddressWrap, DataWriteStoresAndMovesTheCounterAsTheMapSays)
{
    const TWrapCase c = GetParam();
    Cmd(c.function);
    Cmd(c.entry);
    Cmd(static_cast<std::uint8_t>(0x80 | c.start));
    Put("X");
    EXPECT_EQ(lcd.Ddram(c.start), 'X');
    EXPECT_EQ(lcd.AddressCounter(), c.next);
    // The cursor shift instruction follows the same map.
    Cmd(static_cast<std::uint8_t>(0x80 | c.start));
    Cmd((c.entry & 0x02) ? 0x14 : 0x10);
    EXPECT_EQ(lcd.AddressCounter(), c.next);
}

INSTANTIATE_TEST_SUITE_P(Maps, AddressWrap,
                         ::testing::Values(TWrapCase{0x30, 0x06, 0x00, 0x01}, TWrapCase{0x30, 0x06, 0x27, 0x28},
                                           TWrapCase{0x30, 0x06, 0x4F, 0x00}, TWrapCase{0x30, 0x04, 0x00, 0x4F},
                                           TWrapCase{0x38, 0x06, 0x27, 0x40}, TWrapCase{0x38, 0x06, 0x67, 0x00},
                                           TWrapCase{0x38, 0x04, 0x40, 0x27}, TWrapCase{0x38, 0x04, 0x00, 0x67},
                                           TWrapCase{0x38, 0x06, 0x13, 0x14}, TWrapCase{0x38, 0x04, 0x41, 0x40}));

struct TEntryCase {
    std::uint8_t entry;
    std::uint8_t start;
    std::uint8_t counter;
    std::uint8_t shift;
    std::string_view ram; // from address 0x00
};

class EntryMode : public Hd44780Test, public ::testing::WithParamInterface<TEntryCase> {};

TEST_P(EntryMode, WritesMoveTheCursorAndShiftTheDisplayOnlyWithS)
{
    const TEntryCase c = GetParam();
    Cmd(0x38);
    Cmd(c.entry);
    Cmd(static_cast<std::uint8_t>(0x80 | c.start));
    Put("ABC");
    EXPECT_EQ(lcd.AddressCounter(), c.counter);
    EXPECT_EQ(lcd.DisplayShift(), c.shift);
    EXPECT_EQ(Ram(0x00, 6), c.ram);
}

INSTANTIATE_TEST_SUITE_P(Modes, EntryMode,
                         ::testing::Values(TEntryCase{0x06, 0x00, 0x03, 0, "ABC   "},
                                           TEntryCase{0x07, 0x00, 0x03, 3, "ABC   "},
                                           TEntryCase{0x04, 0x05, 0x02, 0, "   CBA"},
                                           TEntryCase{0x05, 0x05, 0x02, 37, "   CBA"}));

TEST_F(Hd44780Test, DisplayShiftMovesEveryLineTogetherAndWrapsAtTheLineLength)
{
    Cmd(0x38);
    Cmd(0x1C); // display right: the first position shows the line's last address
    EXPECT_EQ(lcd.ShownAddress(0x00), 0x27);
    EXPECT_EQ(lcd.ShownAddress(0x40), 0x67);
    EXPECT_EQ(lcd.ShownAddress(0x01), 0x00);
    for (int i = 0; i < 41; ++i)
        Cmd(0x18); // display left
    EXPECT_EQ(lcd.ShownAddress(0x00), 0x00);
    EXPECT_EQ(lcd.ShownAddress(0x40), 0x40);
    EXPECT_EQ(lcd.AddressCounter(), 0x00) << "a display shift leaves the counter";

    Cmd(0x30); // one line: the display is one 80-character ring
    Cmd(0x18);
    EXPECT_EQ(lcd.ShownAddress(0x4F), 0x00);
}

TEST_F(Hd44780Test, ClearDisplayAndReturnHome)
{
    Cmd(0x38);
    Cmd(0x05); // decrement with shift
    Cmd(0x85);
    Put("AB");
    ASSERT_EQ(lcd.DisplayShift(), 38);

    Cmd(0x02);
    EXPECT_EQ(Ram(0x04, 2), "BA") << "return home keeps DDRAM";
    EXPECT_EQ(lcd.AddressCounter(), 0);
    EXPECT_EQ(lcd.DisplayShift(), 0);
    EXPECT_EQ(lcd.Direction(), edDecrement);

    Cmd(0x01);
    EXPECT_EQ(Ram(0x04, 2), "  ");
    EXPECT_EQ(lcd.AddressCounter(), 0);
    EXPECT_EQ(lcd.Direction(), edIncrement) << "clear display sets I/D";
    EXPECT_TRUE(lcd.ShiftOnEntry()) << "and leaves S";
}

TEST_F(Hd44780Test, CgramWritesAndReadsMoveTheCounterWithinSixBits)
{
    Cmd(0x38);
    Cmd(0x48); // character 1
    for (std::uint8_t row = 0; row < 8; ++row)
        Put(std::string(1, static_cast<char>(0x10 | row)));
    EXPECT_EQ(lcd.AddressCounter(), 0x10);
    EXPECT_EQ(lcd.AddressSpace(), asCgram);
    EXPECT_EQ(lcd.CustomRow(1, 3), 0x13);
    EXPECT_EQ(lcd.CustomRow(9, 3), 0x13) << "codes 8-15 mirror 0-7";
    EXPECT_EQ(lcd.DisplayShift(), 0);

    Cmd(0x07); // increment with shift: CGRAM writes never shift
    Cmd(0x7F);
    Put("Z");
    EXPECT_EQ(lcd.AddressCounter(), 0x00);
    EXPECT_EQ(lcd.DisplayShift(), 0);

    Cmd(0x04);
    Cmd(0x48);
    EXPECT_EQ(Get(), 0x10);
    EXPECT_EQ(lcd.AddressCounter(), 0x07);
    Cmd(0x40);
    Get();
    EXPECT_EQ(lcd.AddressCounter(), 0x3F);
}

TEST_F(Hd44780Test, TenDotFontOnlyInOneLineModeWithFourCharacters)
{
    Cmd(0x34);
    EXPECT_EQ(lcd.Font(), fh5x10);
    Cmd(0x50); // character 1 of the 5x10 set starts at 0x10
    Put("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B");
    EXPECT_EQ(lcd.CustomRow(2, 0), 0x01);
    EXPECT_EQ(lcd.CustomRow(3, 10), 0x0B);
    EXPECT_EQ(lcd.CustomRow(2, 11), 0x00);
    Cmd(0x3C);
    EXPECT_EQ(lcd.Font(), fh5x8) << "two lines force 5x8";
}

TEST_F(Hd44780Test, ReadsComeFromTheDataRegisterAsTheDatasheetWarns)
{
    Cmd(0x38);
    Put("HELLO");
    Cmd(0x81);
    EXPECT_EQ(Get(), 'E');
    EXPECT_EQ(Get(), 'L');
    EXPECT_EQ(lcd.AddressCounter(), 0x03);
    EXPECT_EQ(lcd.DisplayShift(), 0);

    // After a write the first read returns stale data, the second the right byte.
    Cmd(0x84);
    Put("!");
    EXPECT_EQ(Get(), '!');
    ASSERT_EQ(lcd.WarningCount(), 1u);
    EXPECT_EQ(lcd.Warnings()[0].Kind, wkStaleRead);
    EXPECT_EQ(Get(), ' ');
    // A cursor shift loads the register as an address set does.
    for (int i = 0; i < 4; ++i)
        Cmd(0x10);
    EXPECT_EQ(Get(), 'L');
    EXPECT_EQ(lcd.WarningCount(), 1u);
    expectQuiet = false;
}

TEST_F(Hd44780Test, InvalidDdramAddressesWarnAndStoreNothing)
{
    Cmd(0x38);
    lcd.Instruction(0xA8, t); // 0x28 has no RAM in two-line mode
    Settle();
    Put("Q");
    ASSERT_EQ(lcd.WarningCount(), 2u);
    EXPECT_EQ(lcd.Warnings()[0].Kind, wkNoSuchAddress);
    EXPECT_NE(lcd.Warnings()[1].Message().find("0x28"), std::string::npos);
    EXPECT_EQ(lcd.Ddram(0x28), 0x20);
    expectQuiet = false;
}

TEST_F(Hd44780Test, ChangesNameTheBytesWritten)
{
    lcd.TakeChanges();
    Cmd(0x38);
    lcd.TakeChanges();
    const std::uint64_t before = lcd.ChangeCount();
    Cmd(0xC2);
    Put("ab");
    Cmd(0x48);
    Put("\x1F");
    const THd44780Changes changes = lcd.TakeChanges();
    EXPECT_EQ(changes.Ddram.count(), 2u);
    EXPECT_TRUE(changes.Ddram[0x42] && changes.Ddram[0x43]);
    EXPECT_TRUE(changes.Cgram[0x08]);
    EXPECT_TRUE(changes.Cursor);
    EXPECT_FALSE(changes.Layout);
    EXPECT_GT(lcd.ChangeCount(), before);
    Cmd(0x0C);
    EXPECT_TRUE(lcd.TakeChanges().Layout);
}

struct TTimingCase {
    std::uint32_t hz;
    std::uint8_t code;
    THd44780Register reg;
    TNanoseconds busy;
};

class BusyTiming : public ::testing::TestWithParam<TTimingCase> {};

TEST_P(BusyTiming, BusyFlagStaysSetForTheScaledExecutionTime)
{
    const TTimingCase c = GetParam();
    THd44780 lcd({c.hz});
    const TNanoseconds t = 20 * Ms;
    lcd.Write(c.reg, c.code, t);
    EXPECT_EQ(lcd.ReadStatus(t + c.busy - 1) & 0x80, 0x80);
    EXPECT_EQ(lcd.ReadStatus(t + c.busy) & 0x80, 0x00);
    EXPECT_EQ(lcd.WarningCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table6, BusyTiming,
                         ::testing::Values(TTimingCase{270000, 0x01, rsInstruction, 1520 * Us},
                                           TTimingCase{270000, 0x02, rsInstruction, 1520 * Us},
                                           TTimingCase{270000, 0x38, rsInstruction, 37 * Us},
                                           TTimingCase{270000, 'A', rsData, 37 * Us},
                                           TTimingCase{250000, 0x0C, rsInstruction, 39960},
                                           TTimingCase{250000, 0x01, rsInstruction, 1641600}));

TEST_F(Hd44780Test, CounterReadsTheOldAddressUntilTaddAfterBusy)
{
    Cmd(0x85);
    lcd.Data('x', t);
    const TNanoseconds ready = lcd.ReadyAt();
    EXPECT_EQ(lcd.ReadStatus(ready - 1), 0x85);
    EXPECT_EQ(lcd.ReadStatus(ready), 0x05) << "busy clears before the counter moves";
    EXPECT_EQ(lcd.ReadStatus(ready + 5556), 0x06) << "tADD is 1.5 clock periods";
}

TEST_F(Hd44780Test, InstructionWhileBusyWarnsAndRuns)
{
    lcd.Instruction(0x01, t);
    lcd.Instruction(0x0F, t + 100 * Us);
    ASSERT_EQ(lcd.WarningCount(), 1u);
    const THd44780Warning& w = lcd.Warnings()[0];
    EXPECT_EQ(w.Kind, wkWhileBusy);
    EXPECT_EQ(w.Time, t + 100 * Us);
    EXPECT_EQ(w.Message(), "instruction 0x0F at 20100.000 us was sent while the controller was busy");
    EXPECT_TRUE(lcd.DisplayOn());
    lcd.ReadData(t + 120 * Us);
    ASSERT_GE(lcd.WarningCount(), 2u);
    EXPECT_EQ(lcd.Warnings()[1].Message(), "data read at 20120.000 us came while the controller was busy");
    expectQuiet = false;
}

TEST(Hd44780Busy, IgnorePolicyDropsTheAccessAndHandlerGetsTheWarning)
{
    THd44780 lcd({270000, bpIgnore});
    std::vector<THd44780WarningKind> seen;
    lcd.SetOnWarning([&](const THd44780Warning& w) { seen.push_back(w.Kind); });
    lcd.Instruction(0x0F, 1 * Ms);
    lcd.Data('A', 20 * Ms);
    lcd.Data('B', 20 * Ms + 10 * Us);
    EXPECT_FALSE(lcd.DisplayOn());
    EXPECT_EQ(lcd.Ddram(0), 'A');
    EXPECT_EQ(lcd.Ddram(1), 0x20);
    EXPECT_EQ(seen, (std::vector<THd44780WarningKind>{wkWhileBusy, wkWhileBusy}));
    EXPECT_TRUE(lcd.Warnings().empty());
}

TEST(Hd44780Time, TimeRunningBackwardsWarnsAndKeepsTheLastTime)
{
    THd44780 lcd;
    lcd.Instruction(0x38, 30 * Ms);
    lcd.Instruction(0x0C, 29 * Ms);
    ASSERT_EQ(lcd.WarningCount(), 2u); // and, at the clamped time, busy
    EXPECT_EQ(lcd.Warnings()[0].Kind, wkTimeBackwards);
    EXPECT_EQ(lcd.Warnings()[1].Kind, wkWhileBusy);
}

struct TInitialisationCase {
    TNanoseconds afterFirst;
    TNanoseconds afterSecond;
    std::uint64_t warnings;
};

class InitialisationByInstruction : public ::testing::TestWithParam<TInitialisationCase> {};

TEST_P(InitialisationByInstruction, WithoutTheInternalResetTheWaitsAreNeeded)
{
    const TInitialisationCase c = GetParam();
    THd44780 lcd({270000, bpExecute, poNoReset});
    TNanoseconds t = 15 * Ms;
    lcd.Instruction(0x30, t);
    lcd.Instruction(0x30, t += c.afterFirst);
    lcd.Instruction(0x30, t += c.afterSecond);
    lcd.Instruction(0x38, t += 40 * Us);
    lcd.Instruction(0x0C, t += 40 * Us);
    EXPECT_EQ(lcd.WarningCount(), c.warnings);
    if (c.warnings > 0) {
        EXPECT_EQ(lcd.Warnings()[0].Kind, wkInitialisation);
        EXPECT_NE(lcd.Warnings()[0].Message().find("4.1 ms"), std::string::npos);
    }
    EXPECT_TRUE(lcd.DisplayOn());
    EXPECT_EQ(lcd.Lines(), lmTwoLines);
}

INSTANTIATE_TEST_SUITE_P(Waits, InitialisationByInstruction,
                         ::testing::Values(TInitialisationCase{4100 * Us, 100 * Us, 0},
                                           TInitialisationCase{4000 * Us, 100 * Us, 1},
                                           TInitialisationCase{4100 * Us, 90 * Us, 1},
                                           TInitialisationCase{40 * Us, 40 * Us, 2}));

TEST(Hd44780Init, TheInternalResetNeedsNoWaitsButItsTenMilliseconds)
{
    THd44780 lcd;
    lcd.Instruction(0x38, 10 * Ms);
    lcd.Instruction(0x0C, 10 * Ms + 40 * Us);
    EXPECT_EQ(lcd.WarningCount(), 0u);
}

struct TBlinkCase {
    std::uint32_t hz;
    TNanoseconds period;
};

class Blink : public ::testing::TestWithParam<TBlinkCase> {};

TEST_P(Blink, BlockAlternatesOverThePeriodAndUnderlineStays)
{
    const TBlinkCase c = GetParam();
    THd44780 lcd({c.hz});
    EXPECT_EQ(lcd.BlinkPeriod(), c.period);
    lcd.Instruction(0x0F, 20 * Ms);
    const TNanoseconds start = 10 * c.period;
    EXPECT_TRUE(lcd.Cursor(start).Block);
    EXPECT_TRUE(lcd.Cursor(start + c.period / 2 - 1).Block);
    EXPECT_FALSE(lcd.Cursor(start + c.period / 2).Block);
    EXPECT_TRUE(lcd.Cursor(start + c.period / 2).Underline);
    EXPECT_TRUE(lcd.Cursor(start + c.period).Block);
    EXPECT_EQ(lcd.NextBlinkEdge(start), start + c.period / 2);
    EXPECT_EQ(lcd.NextBlinkEdge(start + c.period / 2), start + c.period);
    lcd.Instruction(0x0B, 21 * Ms); // display off hides both
    EXPECT_FALSE(lcd.Cursor(start).Block || lcd.Cursor(start).Underline);
}

INSTANTIATE_TEST_SUITE_P(Oscillators, Blink,
                         ::testing::Values(TBlinkCase{250000, 409600 * Us}, TBlinkCase{270000, 379259259},
                                           TBlinkCase{125000, 819200 * Us}));

} // namespace
