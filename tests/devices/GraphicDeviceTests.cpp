// What the graphic models share: packed pictures, the warning log and the bus clock.

#include "Devices/Ssd1306.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

TEST(DotPicture, PacksRowsMostSignificantBitFirstWithWholeBytes)
{
    TDotPicture p;
    p.Resize(10, 2, 1);
    for (int x : {0, 7, 8})
        p.Levels[static_cast<std::size_t>(x)] = 1;
    p.Levels[10 + 9] = 1;
    EXPECT_EQ(p.PackedBits(), (std::vector<std::uint8_t>{0x81, 0x80, 0x00, 0x40}));
    EXPECT_EQ(p.Ascii(), (std::vector<std::string>{"#......##.", ".........#"}));
}

TEST(DeviceWarnings, KeepsTheFirstOnesCountsAllAndHandsEachOn)
{
    TSsd1306 d;
    int handled = 0;
    d.Warnings().SetHandler([&](const TDeviceWarning& w) {
        ++handled;
        EXPECT_EQ(w.Code, TDeviceWarningCode::UnknownCommand);
    });
    d.Write(TDataCommand::Command, std::vector<std::uint8_t>(300, 0xFF), 0);
    EXPECT_EQ(handled, 300);
    EXPECT_EQ(d.Warnings().Count(), 300u);
    EXPECT_EQ(d.Warnings().Kept().size(), TDeviceWarnings::kKept);
    EXPECT_EQ(d.Warnings().Kept().back().ByteIndex, TDeviceWarnings::kKept - 1);
    EXPECT_EQ(d.Warnings().Kept()[0].Message(), "unknown command 0xFF ignored (byte 0, 0 ns)");
}

TEST(BusClock, TimeThatGoesBackIsWarnedAndHeld)
{
    TSsd1306 d;
    d.Write(TDataCommand::Command, {0x26, 0, 0, 7, 0, 0, 0xFF}, 500);
    d.Write(TDataCommand::Command, 0x2F, 100);
    EXPECT_EQ(Codes(d.Warnings()), (std::vector{TDeviceWarningCode::TimeWentBack}));
    EXPECT_EQ(d.Warnings().Kept()[0].TimeNs, 500u);
    EXPECT_EQ(d.State().ScrollSinceNs, 500u);
}

} // namespace
} // namespace dotlume::devices::test
