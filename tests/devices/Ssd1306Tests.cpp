// SSD1306 from its datasheet: addressing, the row pipeline, scroll, the I2C and SPI framing.

#include <utility>

#include "Devices/Ssd1306.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

using enum TDataCommand;
using Bytes = std::vector<std::uint8_t>;

void Commands(TSsd1306& d, const Bytes& b, std::uint64_t t = 0) { d.Write(Command, b, t); }

TSsd1306Options Glass(int w, int h, TComPinLayout wiring = TComPinLayout::Alternative, int firstSegment = 0)
{
    TSsd1306Options o;
    o.Width = w;
    o.Height = h;
    o.Glass.Layout = wiring;
    o.FirstSegment = firstSegment;
    return o;
}

// Where each data byte lands, as (page, segment), for a window and an addressing mode.
struct WindowCase {
    const char* name;
    Bytes setup;
    int bytes;
    std::vector<std::pair<int, int>> landing;
};

class Ssd1306Addressing : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Ssd1306Addressing, DataLandsAndWrapsAtTheWindowEdges)
{
    const WindowCase& c = GetParam();
    TSsd1306 d;
    Commands(d, c.setup);
    for (int i = 0; i < c.bytes; ++i)
        d.Write(Data, static_cast<std::uint8_t>(i + 1), 0);
    for (std::size_t i = 0; i < c.landing.size(); ++i) {
        // A later byte may overwrite an earlier one at a wrapped position.
        std::uint8_t last = 0;
        for (std::size_t j = i; j < c.landing.size(); ++j)
            if (c.landing[j] == c.landing[i])
                last = static_cast<std::uint8_t>(j + 1);
        EXPECT_EQ(d.RamByte(c.landing[i].first, c.landing[i].second), last) << c.name << " byte " << i;
    }
    EXPECT_EQ(d.Warnings().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, Ssd1306Addressing, ::testing::Values(
    WindowCase{"horizontal", {0x20, 0x00, 0x21, 126, 127, 0x22, 6, 7}, 5,
               {{6, 126}, {6, 127}, {7, 126}, {7, 127}, {6, 126}}},
    WindowCase{"vertical", {0x20, 0x01, 0x21, 0, 1, 0x22, 0, 1}, 5,
               {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}}},
    WindowCase{"page mode wraps in its page", {0xB3, 0x0E, 0x17}, 3, {{3, 126}, {3, 127}, {3, 0}}},
    WindowCase{"vertical, last page to next column", {0x20, 0x01, 0x21, 10, 12, 0x22, 7, 7}, 4,
               {{7, 10}, {7, 11}, {7, 12}, {7, 10}}}));

TEST(Ssd1306, SegmentRemapActsOnLaterWritesOnly)
{
    TSsd1306 d(Glass(128, 8));
    Commands(d, {0xAF, 0xA1});
    d.Write(Data, 0x01, 0); // column 0 goes to segment 127
    Commands(d, {0xA0});
    d.Write(Data, 0x01, 0); // column 1 to segment 1
    TDotPicture p;
    d.Visible(0, p);
    EXPECT_EQ(p.At(127, 0), 1);
    EXPECT_EQ(p.At(1, 0), 1);
    EXPECT_EQ(p.At(0, 0), 0);
}

// Each RAM row r lit at segment r: the lit column of a glass row names the RAM row it shows.
std::vector<int> RowSources(const TSsd1306Options& o, const Bytes& setup)
{
    TSsd1306 d(o);
    Commands(d, {0x20, 0x01}); // vertical: 8 bytes fill one segment top to bottom
    for (int seg = 0; seg < 64; ++seg)
        for (int page = 0; page < 8; ++page)
            d.Write(Data, static_cast<std::uint8_t>(page == seg / 8 ? 1u << (seg % 8) : 0), 0);
    Commands(d, setup);
    TDotPicture p;
    d.Visible(0, p);
    std::vector<int> sources(static_cast<std::size_t>(p.Height), -1);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < 64; ++x)
            if (p.At(x, y))
                sources[static_cast<std::size_t>(y)] = x;
    return sources;
}

struct RowCase {
    const char* name;
    TSsd1306Options glass;
    Bytes setup;
    std::vector<std::pair<int, int>> rowSource; // glass row, RAM row or -1 for dark
};

class Ssd1306Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Ssd1306Rows, GlassRowsShowTheRamRowsTheDatasheetMaps)
{
    const RowCase& c = GetParam();
    Bytes setup = c.setup;
    setup.push_back(0xAF);
    const std::vector<int> sources = RowSources(c.glass, setup);
    for (auto [y, r] : c.rowSource)
        EXPECT_EQ(sources[static_cast<std::size_t>(y)], r) << c.name << ", glass row " << y;
}

const TSsd1306Options k128x64{};
const TSsd1306Options k128x32 = Glass(128, 32, TComPinLayout::Sequential);

// Glass whose top row sits on its last COM, as the usual modules are mounted.
TSsd1306Options RowsFromTheLastCom(TSsd1306Options o)
{
    o.GlassScan = TComScan::Remapped;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Ssd1306Rows, ::testing::Values(
    RowCase{"reset", k128x64, {}, {{0, 0}, {1, 1}, {31, 31}, {32, 32}, {63, 63}}},
    RowCase{"start line 8", k128x64, {0x48}, {{0, 8}, {55, 63}, {56, 0}}},
    RowCase{"offset 16", k128x64, {0xD3, 16}, {{0, 16}, {47, 63}, {48, 0}}},
    RowCase{"COM scan remapped", k128x64, {0xC8}, {{0, 63}, {63, 0}}},
    RowCase{"sequential pins on an alternative glass", k128x64, {0xDA, 0x02},
            {{0, 0}, {1, 2}, {31, 62}, {32, 1}, {33, 3}}},
    RowCase{"left/right swap", k128x64, {0xDA, 0x32}, {{0, 32}, {32, 0}}},
    RowCase{"multiplex 48 with offset 8", k128x64, {0xA8, 47, 0xD3, 8},
            {{0, 8}, {39, 47}, {40, -1}, {55, -1}, {56, 0}, {63, 7}}},
    RowCase{"128x32 as wired", k128x32, {0xA8, 31, 0xDA, 0x02}, {{0, 0}, {1, 1}, {31, 31}}},
    RowCase{"128x32 with the reset pins: every other row dark", k128x32, {0xA8, 31},
            {{0, 0}, {1, -1}, {2, 1}, {3, -1}}},
    RowCase{"128x32 flipped", k128x32, {0xA8, 31, 0xDA, 0x02, 0xC8}, {{0, 31}, {31, 0}}},
    RowCase{"mounted from the last COM, at reset", RowsFromTheLastCom(k128x64), {}, {{0, 63}, {63, 0}}},
    RowCase{"mounted from the last COM, scan remapped", RowsFromTheLastCom(k128x64), {0xC8}, {{0, 0}, {1, 1}, {63, 63}}},
    RowCase{"128x32 mounted from its last COM, scan remapped", RowsFromTheLastCom(k128x32), {0xA8, 31, 0xDA, 0x02, 0xC8},
            {{0, 0}, {31, 31}}}));

// A glass mounted mirrored shows its segments from the last: under A1h column 0 is at its left,
// and a scroll toward the last segment ("right") moves the picture to the left.
TEST(Ssd1306, AMirroredGlassShowsItsLastSegmentLeftmost)
{
    TSsd1306Options o = Glass(128, 8);
    o.GlassSegments = TSegmentOrder::Mirrored;
    TSsd1306 d(o);
    Commands(d, {0xAF, 0xA1});
    d.Write(Data, Bytes{0x00, 0x01}, 0); // column 1: segment 126
    TDotPicture p;
    d.Visible(0, p);
    EXPECT_EQ(p.Ascii()[0].substr(0, 4), ".#..");
    Commands(d, {0x26, 0x00, 0, 7, 0, 0x00, 0xFF, 0x2F}, 1000);
    d.Visible(1000 + 2 * d.FrameNs(), p);
    EXPECT_EQ(p.Ascii()[0].substr(0, 4), "#...");
    EXPECT_EQ(FirstColumn(o), 0);
    EXPECT_EQ(FirstColumn(Glass(64, 48, TComPinLayout::Alternative, 32)), 32);
}

struct LookCase {
    Bytes setup;
    std::vector<std::string> picture;
};

class Ssd1306Look : public ::testing::TestWithParam<LookCase> {};

TEST_P(Ssd1306Look, InverseEntireOnAndDisplayOffInTheirOrder)
{
    TSsd1306 d(Glass(4, 4, TComPinLayout::Alternative, 2));
    d.Write(Data, {0x00, 0x00, 0x05, 0x0A, 0x05, 0x0A}, 0);
    Commands(d, {0xA8, 15}); // rows 0..15 scanned
    Commands(d, GetParam().setup);
    TDotPicture p;
    d.Visible(0, p);
    EXPECT_EQ(p.Ascii(), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(Modes, Ssd1306Look, ::testing::Values(
    LookCase{{}, {"....", "....", "....", "...."}},
    LookCase{{0xAF}, {"#.#.", ".#.#", "#.#.", ".#.#"}},
    LookCase{{0xAF, 0xA7}, {".#.#", "#.#.", ".#.#", "#.#."}},
    LookCase{{0xAF, 0xA7, 0xA5}, {"####", "####", "####", "####"}},
    LookCase{{0xAF, 0xA5, 0xA4}, {"#.#.", ".#.#", "#.#.", ".#.#"}},
    LookCase{{0xAF, 0xA5, 0xAE}, {"....", "....", "....", "...."}},
    LookCase{{0xAF, 0xD3, 14, 0xA5}, {"####", "####", "....", "...."}}));

TEST(Ssd1306, FrameRateFollowsTheClockAndPrechargeSettings)
{
    TSsd1306 d;
    // Reset: divide 1, 370 kHz, precharge 2 + 2 + 50 clocks a row, 64 rows.
    EXPECT_EQ(d.FrameNs(), static_cast<std::uint64_t>(1e9 * 54 * 64 / 370000.0));
    Commands(d, {0xD5, 0x81, 0xD9, 0xF1, 0xA8, 31});
    EXPECT_EQ(d.FrameNs(), static_cast<std::uint64_t>(1e9 * 2 * 66 * 32 / 370000.0));
}

class Ssd1306Scroll : public ::testing::Test {
protected:
    // 128 x 16 glass; page 0 has a dot at segment 0 (row 0), page 1 at segment 4 (row 8).
    Ssd1306Scroll()
    {
        Commands(d, {0xA8, 15, 0xAF, 0x20, 0x00});
        Bytes page(256, 0);
        page[0] = 0x01;
        page[128 + 4] = 0x01;
        d.Write(Data, page, 0);
    }
    std::vector<std::string> At(std::uint64_t t)
    {
        d.Visible(t, p);
        return {p.Ascii()[0].substr(0, 6), p.Ascii()[8].substr(0, 6)};
    }
    std::uint64_t Step() const { return d.FrameNs() * 2; } // interval code 7: 2 frames

    TSsd1306 d{Glass(128, 16)};
    TDotPicture p;
};

TEST_F(Ssd1306Scroll, HorizontalMovesItsPagesOneColumnAStep)
{
    Commands(d, {0x26, 0x00, 0, 7, 0, 0x00, 0xFF, 0x2F}, 1000);
    EXPECT_EQ(At(1000), (std::vector<std::string>{"#.....", "....#."}));
    EXPECT_EQ(At(1000 + Step() - 1), (std::vector<std::string>{"#.....", "....#."}));
    EXPECT_EQ(At(1000 + Step()), (std::vector<std::string>{".#....", "....#."}));
    EXPECT_EQ(At(1000 + 3 * Step()), (std::vector<std::string>{"...#..", "....#."}));
}

TEST_F(Ssd1306Scroll, LeftWrapsAroundTheRamAndStopFreezesThePicture)
{
    Commands(d, {0x27, 0x00, 0, 7, 1, 0x00, 0xFF, 0x2F}, 0);
    d.Visible(Step(), p);
    EXPECT_EQ(p.At(127, 0), 1);
    EXPECT_EQ(At(2 * Step()).back(), "..#...");
    Commands(d, {0x2E}, 2 * Step());
    EXPECT_EQ(At(100 * Step()).back(), "..#...");
    EXPECT_EQ(d.RamByte(1, 2), 0x01);
    EXPECT_EQ(d.Warnings().Count(), 0u);
}

TEST_F(Ssd1306Scroll, DiagonalMovesTheScrollAreaUpAndLeavesTheFixedRows)
{
    // Rows 0..7 fixed, 8..15 scroll by one row a step.
    Commands(d, {0xA3, 8, 8, 0x29, 0x00, 0, 7, 1, 1, 0x2F}, 0);
    d.Visible(Step(), p);
    EXPECT_EQ(p.At(1, 0), 1);  // page 0 moved right, row 0 fixed
    EXPECT_EQ(p.At(5, 15), 1); // row 8 came round to the bottom of the area
    EXPECT_EQ(p.At(4, 8), 0);
}

TEST(Ssd1306, AFullTurnOfTheScrollShowsTheStillPicture)
{
    // The still picture takes a direct path; 128 steps of a scroll over every page take the
    // scrolled one and must come back to the same dots.
    TSsd1306 d(Glass(100, 48, TComPinLayout::Alternative, 20));
    std::vector<std::uint8_t> ram(1024);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = static_cast<std::uint8_t>(i * 73 + (i >> 3));
    Commands(d, {0xAF, 0x20, 0x00, 0xA8, 47, 0xD3, 5, 0x4B, 0xC8, 0xDA, 0x22, 0xA7});
    d.Write(Data, ram, 0);
    TDotPicture still, turned;
    d.Visible(0, still);
    Commands(d, {0x26, 0, 0, 7, 7, 0, 0xFF, 0x2F});
    d.Visible(128 * 2 * d.FrameNs(), turned);
    EXPECT_EQ(d.ScrollSteps(128 * 2 * d.FrameNs()), 128u);
    EXPECT_EQ(turned.Levels, still.Levels);
    d.Visible(2 * d.FrameNs(), turned);
    EXPECT_NE(turned.Levels, still.Levels);
}

TEST_F(Ssd1306Scroll, DiagonalStepsCarryADotUpAndRightFrameAfterFrame)
{
    // Only the dot of row 0, segment 0; the whole 16-row area scrolls up a row a step.
    d.Write(Command, {0x21, 4, 4, 0x22, 1, 1}, 0);
    d.Write(Data, 0x00, 0);
    Commands(d, {0xA3, 0, 16, 0x29, 0x00, 0, 7, 1, 1, 0x2F}, 0);
    const std::vector<std::pair<int, std::pair<int, int>>> path{{0, {0, 0}}, {1, {1, 15}}, {2, {2, 14}}, {5, {5, 11}}, {16, {16, 0}}};
    for (auto [steps, at] : path) {
        d.Visible(static_cast<std::uint64_t>(steps) * Step(), p);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                if (p.At(x, y))
                    lit.emplace_back(x, y);
        EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{at})) << steps << " steps";
    }
}

TEST_F(Ssd1306Scroll, SetupAndWritesWhileScrollingAreWarned)
{
    Commands(d, {0x26, 0x00, 0, 7, 0, 0x00, 0xFF, 0x2F, 0x27, 0, 0, 7, 0, 0, 0xFF});
    d.Write(Data, Bytes(128, 0xFF), 0); // one warning for the lot
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::ScrollSetupWhileActive,
                                                TDeviceWarningCode::RamAccessDuringScroll}));
    EXPECT_EQ(d.State().Scroll.Direction, TScrollDirection::Right);
}

// I2C transfers: address byte 0x78 (0x3C, write), then control bytes.
void Transfer(TSsd1306& d, const Bytes& bytes)
{
    d.I2cStart(0);
    for (std::uint8_t b : bytes)
        d.I2cWrite(b, 0);
    d.I2cStop(0);
}

TEST(Ssd1306I2c, ControlBytesRouteCommandsAndData)
{
    TSsd1306 d;
    Transfer(d, {0x78, 0x80, 0xAF, 0x80, 0xA7});           // Co = 1: single commands
    Transfer(d, {0x78, 0x00, 0x81, 0x10, 0xB2});           // Co = 0: a command stream
    Transfer(d, {0x78, 0xC0, 0x11, 0x80, 0x05, 0x40, 0x22, 0x33}); // one data byte, a command, data
    Transfer(d, {0x78, 0x00, 0x81});                       // arguments may come later
    Transfer(d, {0x78, 0x00, 0x20});
    const TSsd1306State& s = d.State();
    EXPECT_TRUE(s.DisplayOn);
    EXPECT_TRUE(s.Inverse);
    EXPECT_EQ(s.Contrast, 0x20);
    EXPECT_EQ(d.RamByte(2, 0), 0x11);
    EXPECT_EQ(d.RamByte(2, 5), 0x22);
    EXPECT_EQ(d.RamByte(2, 6), 0x33);
    EXPECT_EQ(d.Warnings().Count(), 0u);
}

TEST(Ssd1306I2c, OtherAddressesReadsAndStrayBytesAreIgnored)
{
    TSsd1306 d;
    d.I2cStart(0);
    EXPECT_FALSE(d.I2cWrite(0x7A, 0)); // 0x3D
    EXPECT_FALSE(d.I2cWrite(0x80, 0));
    EXPECT_FALSE(d.I2cWrite(0xAF, 0));
    d.I2cStop(0);
    Transfer(d, {0x79, 0x80, 0xAF}); // a read
    d.I2cWrite(0xAF, 0);              // no START
    EXPECT_FALSE(d.State().DisplayOn);
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::I2cOtherAddress, TDeviceWarningCode::I2cRead,
                                                TDeviceWarningCode::I2cByteOutsideTransfer}));
    EXPECT_EQ(d.Warnings().Kept()[0].Value, 0x3Du);
    EXPECT_EQ(d.Warnings().Kept()[2].ByteIndex, 6u);
}

struct BadCase {
    Bytes commands;
    TDeviceWarningCode code;
    std::uint8_t op;
};

class Ssd1306Bad : public ::testing::TestWithParam<BadCase> {};

TEST_P(Ssd1306Bad, WarnsAtTheByteAndKeepsTheState)
{
    TSsd1306 d;
    Commands(d, GetParam().commands, 42);
    d.EndOfStream(50);
    ASSERT_EQ(d.Warnings().Count(), 1u);
    const TDeviceWarning& w = d.Warnings().Kept()[0];
    EXPECT_EQ(w.Code, GetParam().code);
    EXPECT_EQ(w.Command, GetParam().op);
    EXPECT_FALSE(w.Message().empty());
    const TSsd1306State reset;
    EXPECT_EQ(d.State().Mode, reset.Mode);
    EXPECT_EQ(d.State().Multiplex, reset.Multiplex);
    EXPECT_EQ(d.State().PageEnd, reset.PageEnd);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Ssd1306Bad, ::testing::Values(
    BadCase{{0x20, 0x03}, TDeviceWarningCode::InvalidArgument, 0x20},
    BadCase{{0xA8, 14}, TDeviceWarningCode::InvalidArgument, 0xA8},
    BadCase{{0x22, 5, 2}, TDeviceWarningCode::InvalidArgument, 0x22},
    BadCase{{0x26, 0, 5, 0, 2, 0, 0xFF}, TDeviceWarningCode::InvalidArgument, 0x26},
    BadCase{{0x1F}, TDeviceWarningCode::InvalidArgument, 0x1F},
    BadCase{{0xFF}, TDeviceWarningCode::UnknownCommand, 0xFF},
    BadCase{{0x22, 5}, TDeviceWarningCode::TruncatedCommand, 0x22}));

TEST(Ssd1306Spi, DataCutsAPendingCommandShortWithItsPlace)
{
    TSsd1306 d;
    Commands(d, {0xAF, 0x81}, 10);
    d.Write(Data, 0x5A, 20);
    ASSERT_EQ(d.Warnings().Count(), 1u);
    const TDeviceWarning& w = d.Warnings().Kept()[0];
    EXPECT_EQ(w.Code, TDeviceWarningCode::TruncatedCommand);
    EXPECT_EQ(w.ByteIndex, 2u);
    EXPECT_EQ(w.TimeNs, 20u);
    EXPECT_EQ(d.RamByte(0, 0), 0x5A);
    EXPECT_EQ(d.State().Contrast, 0x7F);
    // The next command byte starts afresh.
    Commands(d, {0xA7}, 30);
    EXPECT_TRUE(d.State().Inverse);
}

TEST(Ssd1306Spi, ThreeWireWordsCarryTheirDataCommandBit)
{
    TSsd1306 d;
    for (std::uint16_t w : {0x0AF, 0x081, 0x042, 0x1F0, 0x0A7})
        d.Write9(w, 0);
    EXPECT_EQ(d.State().Contrast, 0x42);
    EXPECT_EQ(d.RamByte(0, 0), 0xF0);
    EXPECT_TRUE(d.State().Inverse);
}

TEST(Ssd1306, ResetRestoresRegistersAndKeepsRam)
{
    TSsd1306 d;
    Commands(d, {0xAF, 0xA1, 0x81, 0x01, 0x20, 0x00});
    d.Write(Data, 0x77, 0);
    d.Reset(0);
    EXPECT_FALSE(d.State().DisplayOn);
    EXPECT_EQ(d.State().Contrast, 0x7F);
    EXPECT_EQ(d.State().Mode, TAddressingMode::Page);
    EXPECT_EQ(d.RamByte(0, 127), 0x77);
}

} // namespace
} // namespace dotlume::devices::test
