// MAX7219 chains from the datasheet: 16-bit words through daisy-chained shift registers, the
// latch on LOAD, the control registers and the module orientations.

#include "Devices/Max7219.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

using Words = std::vector<std::uint16_t>;

TMax7219Options Chain(int modules, TChainStart start = TChainStart::Left, int across = 0)
{
    TMax7219Options o;
    o.Modules = modules;
    o.Start = start;
    o.ModulesAcross = across;
    return o;
}

struct ChainCase {
    int modules;
    Words words;
    std::vector<std::uint8_t> digit0; // module 0 (nearest DIN) first
};

class Max7219Chain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Max7219Chain, TheFirstWordShiftedEndsInTheLastModule)
{
    const ChainCase& c = GetParam();
    TMax7219Chain chain(Chain(c.modules));
    chain.WriteWords(c.words, 0);
    for (int i = 0; i < c.modules; ++i)
        EXPECT_EQ(chain.Module(i).Digits[0], c.digit0[static_cast<std::size_t>(i)]) << "module " << i;
    EXPECT_EQ(chain.Warnings().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Words, Max7219Chain, ::testing::Values(
    ChainCase{3, {0x01AA, 0x0000, 0x0000}, {0x00, 0x00, 0xAA}},
    ChainCase{3, {0x0000, 0x0000, 0x01AA}, {0xAA, 0x00, 0x00}},
    ChainCase{3, {0x0111, 0x0122, 0x0133}, {0x33, 0x22, 0x11}},
    ChainCase{2, {0xF1AA, 0x0E55}, {0x00, 0xAA}},   // D15-D12 ignored; 14 does nothing
    ChainCase{1, {0x0105}, {0x05}}));

TEST(Max7219, AShortLatchGivesTheFarModulesTheWordsStillInTheChain)
{
    TMax7219Chain chain(Chain(4));
    chain.WriteWords({0x0111, 0x0122, 0x0133, 0x0144}, 0);
    chain.WriteWords({0x0155, 0x0166}, 10);
    // Modules 0 and 1 hold the new words; 2 and 3 the words modules 0 and 1 held before.
    EXPECT_EQ(chain.Module(0).Digits[0], 0x66);
    EXPECT_EQ(chain.Module(1).Digits[0], 0x55);
    EXPECT_EQ(chain.Module(2).Digits[0], 0x44);
    EXPECT_EQ(chain.Module(3).Digits[0], 0x33);
    ASSERT_EQ(Codes(chain.Warnings()), (std::vector{TDeviceWarningCode::LoadMisaligned}));
    EXPECT_EQ(chain.Warnings().Kept()[0].Value, 32u);
    EXPECT_EQ(chain.Warnings().Kept()[0].TimeNs, 10u);
}

TEST(Max7219, BitsShiftLikeBytesAndStrayBitsMoveTheWholeChain)
{
    TMax7219Chain chain(Chain(2));
    for (int b = 15; b >= 0; --b)
        chain.ShiftBit((0x0381 >> b) & 1, 0);
    chain.ShiftByte(0x02, 0);
    chain.ShiftByte(0x42, 0);
    EXPECT_EQ(chain.ShiftRegister(1), 0x0381);
    EXPECT_EQ(chain.ShiftRegister(0), 0x0242);
    chain.ShiftBit(true, 0); // one bit more: every register moves on by one
    chain.Load(0);
    EXPECT_EQ(chain.Module(0).Digits[3], 0x85); // 0x0242 << 1 | 1 = 0x0485
    EXPECT_EQ(chain.Module(1).Digits[6], 0x02); // 0x0381 << 1 and the top bit of 0x0242 = 0x0702
    EXPECT_EQ(Codes(chain.Warnings()), (std::vector{TDeviceWarningCode::LoadMisaligned}));
}

TEST(Max7219, LoadLatchesOnItsRisingEdgeOnly)
{
    TMax7219Chain chain;
    chain.ShiftBytes(std::vector<std::uint8_t>{0x01, 0x0F}, 0);
    chain.SetLoad(true, 0);
    EXPECT_EQ(chain.Module(0).Digits[0], 0x00);
    chain.SetLoad(false, 1);
    chain.SetLoad(true, 2);
    EXPECT_EQ(chain.Module(0).Digits[0], 0x0F);
}

// One module: a dot at digit 0 bit 0 and digit 3 bit 0, then the control words.
struct LevelCase {
    Words control;
    int digit0, digit3; // the levels of the two dots, in 32nds
};

class Max7219Levels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Max7219Levels, ShutdownScanLimitIntensityAndDisplayTest)
{
    TMax7219Chain chain;
    chain.WriteWords({0x0101}, 0);
    chain.WriteWords({0x0401}, 0);
    for (std::uint16_t w : GetParam().control)
        chain.WriteWords({w}, 0);
    TDotPicture p;
    chain.Visible(p);
    EXPECT_EQ(p.MaxLevel, 32);
    EXPECT_EQ(p.At(7, 0), GetParam().digit0);
    EXPECT_EQ(p.At(7, 3), GetParam().digit3);
}

INSTANTIATE_TEST_SUITE_P(Registers, Max7219Levels, ::testing::Values(
    LevelCase{{}, 0, 0},                               // power-up: shut down
    LevelCase{{0x0C01}, 1, 0},                         // scan limit 0: digit 0 only, duty 1/32
    LevelCase{{0x0C01, 0x0B07, 0x0A0F}, 31, 31},
    LevelCase{{0x0C01, 0x0B02, 0x0A07}, 15, 0},
    LevelCase{{0x0F01}, 31, 31},                       // display test overrides shutdown
    LevelCase{{0x0F01, 0x0F00, 0x0C01, 0x0B07, 0x0C00}, 0, 0}));

TEST(Max7219, DecodeModeIsRefusedWithAWarningAndDigitsStayRaw)
{
    TMax7219Chain chain(Chain(2));
    chain.WriteWords({0x0C01, 0x0C01}, 0);
    chain.WriteWords({0x09FF, 0x0000}, 5);
    chain.WriteWords({0x0B07, 0x0B07}, 6);
    chain.WriteWords({0x0000, 0x0108}, 7); // "8" in Code B would light seven segments
    ASSERT_EQ(Codes(chain.Warnings()), (std::vector{TDeviceWarningCode::DecodeModeRefused}));
    EXPECT_EQ(chain.Warnings().Kept()[0].TimeNs, 5u);
    EXPECT_EQ(chain.Module(1).DecodeRequested, 0xFF);
    TDotPicture p;
    chain.Visible(p);
    EXPECT_EQ(p.Ascii()[0], "....#...........");
}

struct LayoutCase {
    TChainStart start;
    int across;
    std::vector<std::string> picture;
};

class Max7219Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Max7219Layout, ModulesTakeTheirPlacesInTheGrid)
{
    TMax7219Chain chain(Chain(4, GetParam().start, GetParam().across));
    const std::uint16_t on[] = {0x0C01, 0x0C01, 0x0C01, 0x0C01};
    chain.WriteWords(on, 0);
    chain.WriteWords({0x0B07, 0x0B07, 0x0B07, 0x0B07}, 0);
    // Module i lights digit 0 bit 7, then i more dots to its right.
    chain.WriteWords({0x01F0, 0x01E0, 0x01C0, 0x0180}, 0);
    TDotPicture p;
    chain.Visible(p);
    std::vector<std::string> tops;
    for (int y = 0; y < p.Height; y += 8)
        tops.push_back(p.Ascii()[static_cast<std::size_t>(y)]);
    EXPECT_EQ(tops, GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(Grids, Max7219Layout, ::testing::Values(
    LayoutCase{TChainStart::Left, 0, {"#.......##......###.....####...."}},
    LayoutCase{TChainStart::Right, 0, {"####....###.....##......#......."}},
    LayoutCase{TChainStart::Left, 2, {"#.......##......", "###.....####...."}}));

struct OrientationCase {
    const char* name;
    std::pair<int, int> digit0Bit7, digit1Bit0;
};

class Max7219Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Max7219Orientation, NamedOrientationsPlaceDigitsAndSegments)
{
    const TNamedOrientation* named = FindModuleOrientation(GetParam().name);
    ASSERT_NE(named, nullptr);
    TMax7219Options o;
    o.Orientation = named->Orientation;
    TMax7219Chain chain(o);
    for (std::uint16_t w : {0x0C01, 0x0B07, 0x0180, 0x0201})
        chain.WriteWords({w}, 0);
    TDotPicture p;
    chain.Visible(p);
    EXPECT_TRUE(p.At(GetParam().digit0Bit7.first, GetParam().digit0Bit7.second));
    EXPECT_TRUE(p.At(GetParam().digit1Bit0.first, GetParam().digit1Bit0.second));
}

INSTANTIATE_TEST_SUITE_P(Names, Max7219Orientation, ::testing::Values(
    OrientationCase{"generic", {0, 0}, {7, 1}},
    OrientationCase{"fc16", {0, 0}, {1, 7}},
    OrientationCase{"rows-mirrored", {7, 0}, {0, 1}},
    OrientationCase{"rows-rotated-180", {7, 7}, {0, 6}},
    OrientationCase{"columns-flipped", {0, 7}, {1, 0}},
    OrientationCase{"columns-mirrored", {7, 0}, {6, 7}}));

} // namespace
} // namespace dotlume::devices::test
