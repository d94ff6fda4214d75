// SSD1327 from its datasheet: the window, the remap bits, grey levels and the command lock.

#include "Devices/Ssd1327.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

using enum TDataCommand;
using Bytes = std::vector<std::uint8_t>;

void Commands(TSsd1327& d, const Bytes& b) { d.Write(Command, b, 0); }

struct WindowCase {
    Bytes setup;
    std::vector<std::pair<int, int>> landing; // (row, column byte) of each data byte in turn
};

class Ssd1327Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Ssd1327Window, DataWrapsAtTheWindowEdges)
{
    TSsd1327 d;
    Commands(d, GetParam().setup);
    const auto& landing = GetParam().landing;
    for (std::size_t i = 0; i < landing.size(); ++i) {
        d.Write(Data, static_cast<std::uint8_t>(0x10 + i), 0);
        EXPECT_EQ(d.RamByte(landing[i].first, landing[i].second), 0x10 + i) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Ssd1327Window, ::testing::Values(
    WindowCase{{0x15, 62, 63, 0x75, 126, 127}, {{126, 62}, {126, 63}, {127, 62}, {127, 63}, {126, 62}}},
    WindowCase{{0xA0, 0x04, 0x15, 0, 1, 0x75, 0, 1}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}}},
    WindowCase{{0x15, 5, 5}, {{0, 5}, {1, 5}, {2, 5}}},
    WindowCase{{}, {{0, 0}, {0, 1}}}));

struct NibbleCase {
    std::uint8_t remap;
    int x0, x1, x126, x127; // levels of those glass columns on row 0
};

class Ssd1327Nibbles : public ::testing::TestWithParam<NibbleCase> {};

TEST_P(Ssd1327Nibbles, ColumnAndNibbleRemapPlaceTheTwoDotsOfAByte)
{
    TSsd1327 d;
    d.Write(Data, {0x1F}, 0);
    Commands(d, {0xA0, GetParam().remap, 0xAF});
    TDotPicture p;
    d.Visible(p);
    EXPECT_EQ(p.MaxLevel, 15);
    EXPECT_EQ((std::vector<int>{p.At(0, 0), p.At(1, 0), p.At(126, 0), p.At(127, 0)}),
              (std::vector<int>{GetParam().x0, GetParam().x1, GetParam().x126, GetParam().x127}));
}

INSTANTIATE_TEST_SUITE_P(Remap, Ssd1327Nibbles, ::testing::Values(
    NibbleCase{0x00, 1, 15, 0, 0},
    NibbleCase{0x02, 15, 1, 0, 0},
    NibbleCase{0x01, 0, 0, 15, 1},
    NibbleCase{0x03, 0, 0, 1, 15}));

// RAM row r lit at segment r, both as the glass straight sees them: a glass row's lit column
// names the RAM row it shows.
std::vector<int> RowSources(const TSsd1327Options& o, const Bytes& setup)
{
    TSsd1327 d(o);
    for (int r = 0; r < 128; ++r) {
        Commands(d, {0x15, static_cast<std::uint8_t>(r / 2), static_cast<std::uint8_t>(r / 2), 0x75,
                     static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r)});
        d.Write(Data, static_cast<std::uint8_t>(r % 2 ? 0x0F : 0xF0), 0);
    }
    Commands(d, setup);
    Commands(d, {0xAF});
    TDotPicture p;
    d.Visible(p);
    std::vector<int> sources(static_cast<std::size_t>(p.Height), -1);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            if (p.At(x, y) == 15)
                sources[static_cast<std::size_t>(y)] = x;
    return sources;
}

struct RowCase {
    const char* name;
    TSsd1327Options glass;
    Bytes setup;
    std::vector<std::pair<int, int>> rowSource;
};

class Ssd1327Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Ssd1327Rows, GlassRowsShowTheRamRowsTheDatasheetMaps)
{
    const std::vector<int> sources = RowSources(GetParam().glass, GetParam().setup);
    for (auto [y, r] : GetParam().rowSource)
        EXPECT_EQ(sources[static_cast<std::size_t>(y)], r) << GetParam().name << ", glass row " << y;
}

TSsd1327Options CommonModule()
{
    TSsd1327Options o;
    o.GlassSegments = TSegmentOrder::Mirrored;
    o.GlassComs.Layout = TComPinLayout::Alternative;
    o.GlassScan = TComScan::Remapped;
    return o;
}

TSsd1327Options StraightGlass()
{
    TSsd1327Options o;
    o.GlassComs.Layout = TComPinLayout::Sequential;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Ssd1327Rows, ::testing::Values(
    RowCase{"reset", StraightGlass(), {}, {{0, 0}, {127, 127}}},
    RowCase{"COM remap", StraightGlass(), {0xA0, 0x10}, {{0, 127}, {127, 0}}},
    RowCase{"COM split", StraightGlass(), {0xA0, 0x40}, {{0, 0}, {1, 64}, {2, 1}}},
    RowCase{"start line 10", StraightGlass(), {0xA1, 10}, {{0, 10}, {117, 127}, {118, 0}}},
    RowCase{"offset 5, 64 lines", StraightGlass(), {0xA8, 63, 0xA2, 5}, {{0, 5}, {58, 63}, {59, -1}, {123, 0}}},
    RowCase{"the common module with 51h", CommonModule(), {0xA0, 0x51}, {{0, 0}, {1, 1}, {64, 64}, {127, 127}}}));

struct ModeCase {
    Bytes setup;
    int level; // of the dot whose RAM nibble is 5
};

class Ssd1327Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Ssd1327Modes, DisplayModesAndOff)
{
    TSsd1327 d;
    d.Write(Data, 0x50, 0);
    Commands(d, GetParam().setup);
    TDotPicture p;
    d.Visible(p);
    EXPECT_EQ(p.At(0, 0), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Modes, Ssd1327Modes, ::testing::Values(
    ModeCase{{}, 0}, ModeCase{{0xAF}, 5}, ModeCase{{0xAF, 0xA7}, 10}, ModeCase{{0xAF, 0xA5}, 15},
    ModeCase{{0xAF, 0xA6}, 0}, ModeCase{{0xAF, 0xA7, 0xA4}, 5}));

TEST(Ssd1327, GreyScaleTableMustRise)
{
    TSsd1327 d;
    EXPECT_EQ(d.Brightness(15), 255);
    EXPECT_EQ(d.Brightness(5), 255 * 5 / 15);
    Bytes table{0xB8};
    for (int i = 1; i <= 15; ++i)
        table.push_back(static_cast<std::uint8_t>(i * 4));
    Commands(d, table);
    EXPECT_EQ(d.State().GreyScale[15], 60);
    EXPECT_EQ(d.Brightness(1), 255 * 4 / 60);
    table[5] = 0; // GS5 below GS4
    Commands(d, table);
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::InvalidArgument}));
    EXPECT_EQ(d.State().GreyScale[5], 20);
    Commands(d, {0xB9});
    EXPECT_EQ(d.State().GreyScale[15], 15);
}

TEST(Ssd1327, CommandLockIgnoresAllButTheUnlock)
{
    TSsd1327 d;
    Commands(d, {0xFD, 0x16, 0xAF, 0x81, 0x10, 0xFD, 0x12, 0xA7});
    EXPECT_FALSE(d.State().DisplayOn);
    EXPECT_EQ(d.State().Contrast, 0x7F);
    EXPECT_EQ(d.State().Mode, TDisplayMode::Inverse);
    EXPECT_EQ(d.Warnings().Count(), 0u);
}

TEST(Ssd1327, ScrollSetupTakesItsSevenArguments)
{
    TSsd1327 d;
    Commands(d, {0x27, 0x00, 0, 7, 127, 0, 63, 0x00, 0xAF, 0x2F});
    EXPECT_TRUE(d.State().DisplayOn);
    EXPECT_TRUE(d.State().ScrollActive);
    EXPECT_FALSE(d.State().ScrollRight);
    Commands(d, {0x26, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::ScrollSetupWhileActive}));
}

TEST(Ssd1327, I2cStreamsAndBadArguments)
{
    TSsd1327 d;
    d.I2cStart(0);
    for (std::uint8_t b : {0x78, 0x00, 0xA8, 0x05, 0x15, 9, 3, 0x81, 0x33})
        d.I2cWrite(b, 0);
    d.I2cStop(0);
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::InvalidArgument, TDeviceWarningCode::InvalidArgument}));
    EXPECT_EQ(d.State().Multiplex, 127);
    EXPECT_EQ(d.State().ColumnEnd, 63);
    EXPECT_EQ(d.State().Contrast, 0x33);
}

} // namespace
} // namespace dotlume::devices::test
