// SH1106 from its datasheet, where it differs from the SSD1306.

#include "Devices/Sh1106.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

using enum TDataCommand;
using Bytes = std::vector<std::uint8_t>;

void Commands(TSh1106& d, const Bytes& b) { d.Write(Command, b, 0); }

// Page 0 with one bit at each listed RAM column, set through the column nibble commands.
void Mark(TSh1106& d, std::initializer_list<int> columns)
{
    for (int c : columns) {
        Commands(d, {0xB0, static_cast<std::uint8_t>(c & 0x0F), static_cast<std::uint8_t>(0x10 | (c >> 4))});
        d.Write(Data, 0x01, 0);
    }
}

struct ColumnCase {
    Bytes setup;
    std::vector<int> litGlassColumns;
};

class Sh1106Columns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(Sh1106Columns, The128WideGlassStartsAtSegmentTwo)
{
    TSh1106 d;
    Mark(d, {0, 1, 2, 129, 130, 131});
    Commands(d, GetParam().setup);
    Commands(d, {0xAF});
    TDotPicture p;
    d.Visible(p);
    std::vector<int> lit;
    for (int x = 0; x < p.Width; ++x)
        if (p.At(x, 0))
            lit.push_back(x);
    EXPECT_EQ(lit, GetParam().litGlassColumns);
}

// RAM columns 2 and 129 are the glass's edges either way round; 0, 1, 130, 131 never show.
INSTANTIATE_TEST_SUITE_P(Remap, Sh1106Columns, ::testing::Values(
    ColumnCase{{0xA0}, {0, 127}},
    ColumnCase{{0xA1}, {0, 127}}));

TEST(Sh1106, RemapActsOnThePictureAtOnce)
{
    TSh1106 d;
    Mark(d, {2, 3});
    Commands(d, {0xAF, 0xA1});
    TDotPicture p;
    d.Visible(p);
    EXPECT_EQ(p.At(127, 0), 1);
    EXPECT_EQ(p.At(126, 0), 1);
    EXPECT_EQ(p.At(0, 0), 0);
}

TEST(Sh1106, ColumnStopsAtTheLastAndThePageStays)
{
    TSh1106 d;
    Commands(d, {0xB5, 0x02, 0x18}); // column 130
    d.Write(Data, {0x11, 0x22, 0x33}, 0);
    EXPECT_EQ(d.RamByte(5, 130), 0x11);
    EXPECT_EQ(d.RamByte(5, 131), 0x33);
    EXPECT_EQ(d.RamByte(6, 0), 0x00);
    EXPECT_EQ(d.State().Page, 5);
}

TEST(Sh1106, ReadModifyWriteRestoresTheColumn)
{
    TSh1106 d;
    Commands(d, {0x04, 0x11, 0xE0}); // column 20
    d.Write(Data, {1, 2, 3}, 0);
    EXPECT_EQ(d.State().Column, 23);
    Commands(d, {0xEE});
    EXPECT_EQ(d.State().Column, 20);
    EXPECT_EQ(d.RamByte(0, 22), 3);
}

TEST(Sh1106, SsdOnlyCommandsAreUnknownAndTheirArgumentsRunAsCommands)
{
    // An SSD1306 driver's "horizontal addressing" sends 20h 00h: 20h is no SH1106 command and
    // 00h sets the column's low nibble.
    TSh1106 d;
    Commands(d, {0x07, 0x20, 0x00, 0x8D, 0x14});
    ASSERT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::UnknownCommand, TDeviceWarningCode::UnknownCommand}));
    EXPECT_EQ(d.Warnings().Kept()[1].Command, 0x8D);
    // 00h cleared the low nibble that 07h set, and the charge pump's 14h set the high one.
    EXPECT_EQ(d.State().Column, 0x40);
}

TEST(Sh1106, OwnCommandsAndTheirChecks)
{
    TSh1106 d;
    Commands(d, {0xAD, 0x8A, 0x31, 0xCB, 0xDA, 0x02});
    EXPECT_FALSE(d.State().DcDcOn);
    EXPECT_EQ(d.State().PumpVoltage, 1);
    EXPECT_EQ(d.State().ComScan, TComScan::Remapped); // C8h-CFh: bit 3 alone decides
    EXPECT_EQ(d.State().ComPins.Layout, TComPinLayout::Sequential);
    Commands(d, {0xAD, 0x10});
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::InvalidArgument}));
    EXPECT_FALSE(d.State().DcDcOn);
}

TEST(Sh1106, WritesPastTheRamAreRefused)
{
    TSh1106 d;
    Commands(d, {0x0F, 0x1F}); // column 255
    d.Write(Data, 0xFF, 0);
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::InvalidArgument}));
}

TEST(Sh1106, I2cDataStreamAndTheRowPipeline)
{
    TSh1106 d;
    d.I2cStart(0);
    for (std::uint8_t b : {0x78, 0x00, 0xAF, 0xC8, 0x02, 0x10, 0xB7})
        EXPECT_TRUE(d.I2cWrite(b, 0));
    d.I2cStop(0);
    d.I2cStart(0);
    for (std::uint8_t b : {0x78, 0x40, 0x80, 0x80})
        d.I2cWrite(b, 0);
    d.I2cStop(0);
    TDotPicture p;
    d.Visible(p);
    // Page 7 bit 7 is RAM row 63; scanned in reverse it lights the top row.
    EXPECT_EQ(Corner(p, 3, 2), (std::vector<std::string>{"##.", "..."}));
}

} // namespace
} // namespace dotlume::devices::test
