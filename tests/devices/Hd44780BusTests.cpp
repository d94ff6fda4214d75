// The parallel bus at pin level, the 4-bit interface's initialisation and nibble pairing, and
// the PCF8574 backpack, which must decode to the same controller state as the parallel bus.

#include <gtest/gtest.h>

#include <vector>

#include "Devices/Hd44780Bus.h"

using namespace dotlume::devices;

namespace {

constexpr TNanoseconds Ms = 1000000;
constexpr TNanoseconds Us = 1000;

// A host on a parallel bus that waits long enough after every transfer.
struct TPinHost {
    TParallelBus& bus;
    TNanoseconds t = 50 * Ms;

    void Pulse(std::uint16_t pins, std::uint16_t enable = pinE, TNanoseconds after = 2 * Ms)
    {
        bus.SetPins(pins, t);
        bus.SetPins(static_cast<std::uint16_t>(pins | enable), t += 1 * Us);
        bus.SetPins(pins, t += 1 * Us);
        t += after;
    }
    void Nibble(std::uint8_t nibble, std::uint16_t rs = 0) { Pulse(static_cast<std::uint16_t>(rs | nibble << 4)); }
    void Byte4(std::uint8_t value, std::uint16_t rs = 0)
    {
        Nibble(value >> 4, rs);
        Nibble(value & 0x0F, rs);
    }
    std::uint8_t Read4(std::uint16_t rs = 0)
    {
        std::uint8_t value = 0;
        for (int half = 0; half < 2; ++half) {
            const std::uint16_t pins = rs | pinRw | 0xF0;
            bus.SetPins(pins, t);
            bus.SetPins(pins | pinE, t += 1 * Us);
            value = static_cast<std::uint8_t>(value << 4 | bus.DataPins() >> 4);
            bus.SetPins(pins, t += 1 * Us);
            t += 10 * Us;
        }
        t += 50 * Us; // a data read runs as long as a write
        return value;
    }
};

// The datasheet's 4-bit initialisation: three 8-bit function sets, the switch to 4 bits, then
// function set, display off, clear and entry mode as byte pairs.
void Init4Bit(TPinHost& host)
{
    host.Nibble(0x3);
    host.Nibble(0x3);
    host.Nibble(0x3);
    host.Nibble(0x2);
    for (std::uint8_t code : {0x28, 0x08, 0x01, 0x06, 0x0C})
        host.Byte4(code);
}

void ExpectReady4Bit(const THd44780& lcd)
{
    EXPECT_EQ(lcd.Interface(), iw4Bit);
    EXPECT_EQ(lcd.Lines(), lmTwoLines);
    EXPECT_TRUE(lcd.DisplayOn());
    EXPECT_EQ(lcd.Direction(), edIncrement);
    EXPECT_FALSE(lcd.NibblePending());
}

TEST(ParallelBus, EightBitWriteLatchesOnTheFallingEdgeOnly)
{
    THd44780 lcd;
    TParallelBus bus(bw8Bit, lcd);
    const TNanoseconds t = 20 * Ms;
    bus.SetPins(pinRs | 'A', t);
    bus.SetPins(pinRs | pinE | 'A', t + 1 * Us);
    EXPECT_EQ(lcd.Ddram(0), ' ') << "nothing happens while E is high";
    bus.SetPins(pinRs | pinE | 'B', t + 2 * Us);
    bus.SetPins(pinRs | 'B', t + 3 * Us);
    EXPECT_EQ(lcd.Ddram(0), 'B') << "the data present at the falling edge";
    EXPECT_EQ(lcd.AddressCounter(), 1);
    EXPECT_EQ(lcd.WarningCount(), 0u);
}

TEST(ParallelBus, FourBitInitialisationFromPowerOnAndFromAHalfByte)
{
    for (bool halfByteFirst : {false, true}) {
        THd44780 lcd;
        TParallelBus bus(bw4Bit, lcd);
        TPinHost host{bus};
        if (halfByteFirst) {
            // The host restarted while the controller was in 4-bit mode, a nibble in.
            Init4Bit(host);
            host.Nibble(0x8);
        }
        Init4Bit(host);
        host.Byte4('H', pinRs);
        host.Byte4('i', pinRs);
        ExpectReady4Bit(lcd);
        EXPECT_EQ(lcd.Ddram(0), 'H');
        EXPECT_EQ(lcd.Ddram(1), 'i');
        EXPECT_EQ(lcd.AddressCounter(), 2);
        EXPECT_EQ(lcd.WarningCount(), 0u) << (lcd.Warnings().empty() ? "" : lcd.Warnings()[0].Message());
    }
}

TEST(ParallelBus, FourBitReadsDriveTheHighNibbleThenTheLow)
{
    THd44780 lcd;
    TParallelBus bus(bw4Bit, lcd);
    TPinHost host{bus};
    Init4Bit(host);
    host.Byte4(0xC5);
    host.Byte4('Z', pinRs);
    EXPECT_EQ(host.Read4(), 0x46) << "busy flag clear, counter 0x46";
    host.Byte4(0xC5);
    EXPECT_EQ(host.Read4(pinRs), 'Z');
    EXPECT_EQ(lcd.AddressCounter(), 0x46);

    // While busy the flag shows on D7 of the first nibble.
    host.Byte4(0x01);
    host.t -= 2 * Ms - 20 * Us;
    EXPECT_EQ(host.Read4() & 0x80, 0x80);
    EXPECT_EQ(lcd.WarningCount(), 0u) << (lcd.Warnings().empty() ? "" : lcd.Warnings()[0].Message());
}

TEST(ParallelBus, LostNibbleSyncIsReportedAndThePairingStartsAgain)
{
    THd44780 lcd;
    TParallelBus bus(bw4Bit, lcd);
    TPinHost host{bus};
    Init4Bit(host);
    host.Nibble(0x4, pinRs);   // half of a data byte...
    host.Byte4(0x80);          // ...then an instruction
    host.Byte4('Q', pinRs);
    ASSERT_EQ(lcd.WarningCount(), 1u);
    EXPECT_EQ(lcd.Warnings()[0].Kind, wkNibbleSync);
    EXPECT_NE(lcd.Warnings()[0].Message().find("nibble"), std::string::npos);
    EXPECT_EQ(lcd.Ddram(0), 'Q');
}

TEST(ParallelBus, SecondEnableLineDrivesTheSecondController)
{
    THd44780 top;
    THd44780 bottom;
    TParallelBus bus(bw8Bit, top, &bottom);
    TPinHost host{bus};
    host.Pulse(pinRs | 'T', pinE);
    host.Pulse(pinRs | 'B', pinE2);
    host.Pulse(0x38, pinE | pinE2);
    EXPECT_EQ(top.Ddram(0), 'T');
    EXPECT_EQ(bottom.Ddram(0), 'B');
    EXPECT_EQ(top.Lines(), lmTwoLines);
    EXPECT_EQ(bottom.Lines(), lmTwoLines);
}

// The I2C bytes a host sends through a backpack for one 4-bit transfer: E high, then E low.
void BackpackNibble(std::vector<std::uint8_t>& bytes, const TPcf8574Map& map, std::uint8_t nibble, bool rs)
{
    std::uint8_t port = static_cast<std::uint8_t>(1u << map.Backlight);
    if (rs)
        port |= static_cast<std::uint8_t>(1u << map.Rs);
    for (int i = 0; i < 4; ++i)
        if ((nibble >> i) & 1)
            port |= static_cast<std::uint8_t>(1u << map.Data[i]);
    bytes.push_back(static_cast<std::uint8_t>(port | 1u << map.E));
    bytes.push_back(port);
}

std::vector<std::uint8_t> BackpackStream(const TPcf8574Map& map)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t n : {0x3, 0x3, 0x3, 0x2})
        BackpackNibble(bytes, map, n, false);
    const auto byte = [&](std::uint8_t v, bool rs) {
        BackpackNibble(bytes, map, v >> 4, rs);
        BackpackNibble(bytes, map, v & 0x0F, rs);
    };
    for (std::uint8_t code : {0x28, 0x08, 0x01, 0x06, 0x0F})
        byte(code, false);
    for (char c : std::string_view("I2C ok"))
        byte(static_cast<std::uint8_t>(c), true);
    byte(0xC3, false);
    byte('*', true);
    byte(0x1C, false);
    return bytes;
}

void ExpectSameState(const THd44780& a, const THd44780& b)
{
    for (int address = 0; address < 128; ++address)
        EXPECT_EQ(a.Ddram(static_cast<std::uint8_t>(address)), b.Ddram(static_cast<std::uint8_t>(address))) << address;
    EXPECT_EQ(a.AddressCounter(), b.AddressCounter());
    EXPECT_EQ(a.DisplayShift(), b.DisplayShift());
    EXPECT_EQ(a.Interface(), b.Interface());
    EXPECT_EQ(a.Lines(), b.Lines());
    EXPECT_EQ(a.DisplayOn(), b.DisplayOn());
    EXPECT_EQ(a.CursorOn(), b.CursorOn());
    EXPECT_EQ(a.BlinkOn(), b.BlinkOn());
}

TEST(Pcf8574Backpack, ByteStreamDecodesToTheSameStateAsTheParallelBus)
{
    TPcf8574Map remapped;
    remapped.Rs = 4;
    remapped.Rw = 5;
    remapped.E = 6;
    remapped.Backlight = 7;
    remapped.Data = {0, 1, 2, 3};
    for (const TPcf8574Map& map : {TPcf8574Map{}, remapped}) {
        THd44780 viaI2c;
        TPcf8574Backpack backpack(viaI2c, map);
        TNanoseconds t = 50 * Ms;
        for (std::uint8_t b : BackpackStream(map))
            backpack.WriteByte(b, t += 2 * Ms);
        EXPECT_TRUE(backpack.Backlight());

        THd44780 viaPins;
        TParallelBus bus(bw4Bit, viaPins);
        TPinHost host{bus};
        Init4Bit(host);
        host.Byte4(0x0F);
        for (char c : std::string_view("I2C ok"))
            host.Byte4(static_cast<std::uint8_t>(c), pinRs);
        host.Byte4(0xC3);
        host.Byte4('*', pinRs);
        host.Byte4(0x1C);

        ExpectSameState(viaI2c, viaPins);
        EXPECT_EQ(viaI2c.Ddram(0x43), '*');
        EXPECT_EQ(viaI2c.WarningCount(), 0u);
    }
}

TEST(Pcf8574Backpack, ReadsReturnTheLinesTheControllerPullsLow)
{
    THd44780 lcd;
    TPcf8574Backpack backpack(lcd);
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t n : {0x3, 0x3, 0x3, 0x2, 0x2, 0x8, 0x8, 0x5})
        BackpackNibble(bytes, {}, n, false); // 4-bit, two lines, DDRAM 0x05
    TNanoseconds t = 50 * Ms;
    for (std::uint8_t b : bytes)
        backpack.WriteByte(b, t += 2 * Ms);
    // Read the status: R/W high, data lines released high, then E high.
    backpack.WriteByte(0xFA, t += 1 * Ms);
    backpack.WriteByte(0xFE, t += 1 * Us);
    EXPECT_EQ(backpack.ReadByte(), 0x0E) << "busy clear, counter high nibble 0";
    backpack.WriteByte(0xFA, t += 1 * Us);
    backpack.WriteByte(0xFE, t += 1 * Us);
    EXPECT_EQ(backpack.ReadByte(), 0x5E) << "counter low nibble 5";
    backpack.WriteByte(0xFA, t += 1 * Us);
    EXPECT_EQ(backpack.ReadByte(), 0xFA) << "released once E falls";
}

TEST(Pcf8574Backpack, MapsThatReuseOrMissABitAreRefused)
{
    THd44780 lcd;
    TPcf8574Map clash;
    clash.E = 0;
    TPcf8574Map missing;
    missing.Data[3] = 9;
    EXPECT_EQ(clash.Problem(), "PCF8574 port bit 0 is given to two signals");
    EXPECT_EQ(missing.Problem(), "PCF8574 port bit 9 does not exist (0 to 7)");
    EXPECT_THROW(TPcf8574Backpack(lcd, clash), std::invalid_argument);
    EXPECT_TRUE(TPcf8574Map{}.Problem().empty());
}

TEST(Pcf8574Map, TextRoundTripsAndBadTextsSayWhy)
{
    EXPECT_EQ(TPcf8574Map{}.Text(), "RS,RW,E,BL,D4,D5,D6,D7");
    const auto swapped = TPcf8574Map::Parse(" d4, d5,d6 ,D7,rs,rw,e,bl ");
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->Rs, 4);
    EXPECT_EQ(swapped->Backlight, 7);
    EXPECT_EQ(swapped->Data[0], 0);
    EXPECT_EQ(swapped->Text(), "D4,D5,D6,D7,RS,RW,E,BL");

    const std::pair<const char*, const char*> bad[] = {
        {"RS,RW,E,BL,D4,D5,D6", "PCF8574 map: eight items needed, one for each of P0..P7; 7 given"},
        {"RS,RW,E,BL,D4,D5,D6,D7,RS", "PCF8574 map: more than eight items"},
        {"RS,RW,EN,BL,D4,D5,D6,D7", "PCF8574 map: item 3 \"EN\" is not one of RS, RW, E, BL, D4, D5, D6, D7"},
        {"RS,RW,E,BL,D4,D5,D6,RS", "PCF8574 map: RS is on P0 and P7"},
        {"", "PCF8574 map: item 1 \"\" is not one of RS, RW, E, BL, D4, D5, D6, D7"},
    };
    for (const auto& [text, reason] : bad) {
        std::string error;
        EXPECT_FALSE(TPcf8574Map::Parse(text, &error)) << text;
        EXPECT_EQ(error, reason);
    }
}

} // namespace
