// The panel presets: each with the init sequence its modules usually get shows RAM upright.

#include "Devices/GraphicPanels.h"
#include "devices/GraphicTestSupport.h"

#include <set>

namespace dotlume::devices::test {
namespace {

using enum TDataCommand;

template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// How an OLED's driver sets its remap: as the usual drivers do (A1h, C8h), or left at reset.
enum class TRemap : std::uint8_t { Drivers, Reset };

// The lit dots of a panel after its usual init and one byte (or word) at its first RAM place.
std::vector<std::pair<int, int>> FirstDot(const TGraphicPanel& panel, TDotPicture& p, TRemap remap = TRemap::Drivers)
{
    const std::uint8_t segments = remap == TRemap::Drivers ? 0xA1 : 0xA0, scan = remap == TRemap::Drivers ? 0xC8 : 0xC0;
    std::visit(Overloaded{
        [&](const TSsd1306Options& o) {
            TSsd1306 d(o);
            const auto first = static_cast<std::uint8_t>(FirstColumn(o));
            d.Write(Command, {0xA8, static_cast<std::uint8_t>(o.Height - 1), 0xDA,
                              static_cast<std::uint8_t>(o.Glass.Layout == TComPinLayout::Alternative ? 0x12 : 0x02),
                              0x20, 0x00, 0x21, first, static_cast<std::uint8_t>(first + o.Width - 1), 0x8D, 0x14, segments,
                              scan, 0xAF}, 0);
            d.Write(Data, 0x01, 0);
            d.Visible(0, p);
        },
        [&](const TSh1106Options& o) {
            TSh1106 d(o);
            d.Write(Command, {segments, scan, 0xAF, 0x02, 0x10, 0xB0}, 0);
            d.Write(Data, 0x01, 0);
            d.Visible(p);
        },
        [&](const TSsd1327Options& o) {
            TSsd1327 d(o);
            d.Write(Command, {0xFD, 0x12, 0xA0, 0x51, 0xAF}, 0);
            d.Write(Data, 0xF0, 0);
            d.Visible(p);
        },
        [&](const TMax7219Options& o) {
            TMax7219Chain chain(o);
            for (std::uint16_t w : {0x0C01, 0x0B07, 0x0A08, 0x0900, 0x0F00})
                chain.WriteWords(std::vector<std::uint16_t>(static_cast<std::size_t>(o.Modules), w), 0);
            std::vector<std::uint16_t> words(static_cast<std::size_t>(o.Modules), 0);
            words[0] = 0x0180;
            chain.WriteWords(words, 0);
            chain.Visible(p);
        }},
        panel.Options);
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x)
            if (p.At(x, y))
                lit.emplace_back(x, y);
    return lit;
}

TEST(GraphicPanels, EachPanelShowsItsFirstRamPlaceAtItsTopLeft)
{
    for (const TGraphicPanel& panel : GraphicPanels()) {
        TDotPicture p;
        const auto lit = FirstDot(panel, p);
        EXPECT_EQ(p.Width, panel.Columns) << panel.Name;
        EXPECT_EQ(p.Height, panel.Rows) << panel.Name;
        // A stacked chain's first word goes to its last module, the bottom row's first.
        const int top = panel.Name == "max7219-32x16" ? 8 : 0;
        EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{0, top}})) << panel.Name;
    }
}

// The OLED modules sit turned half round over their controller: left at its reset remap, the
// first RAM place shows at the bottom right of a glass 128 columns wide.
TEST(GraphicPanels, AnOledAtTheResetRemapShowsRamTurnedHalfRound)
{
    for (const TGraphicPanel& panel : GraphicPanels()) {
        const bool oled = panel.Controller() == TGraphicController::Ssd1306 || panel.Controller() == TGraphicController::Sh1106;
        if (!oled || panel.Columns != 128)
            continue;
        TDotPicture p;
        EXPECT_EQ(FirstDot(panel, p, TRemap::Reset), (std::vector<std::pair<int, int>>{{panel.Columns - 1, panel.Rows - 1}}))
            << panel.Name;
    }
}

TEST(GraphicPanels, NamesAreUniqueAndFound)
{
    const auto names = GraphicPanelNames();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.front(), "ssd1306-128x64");
    for (std::string_view n : names) {
        const TGraphicPanel* p = FindGraphicPanel(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(n.substr(0, ControllerName(p->Controller()).size()), ControllerName(p->Controller()));
    }
    EXPECT_EQ(FindGraphicPanel("ssd1306"), nullptr);
    EXPECT_EQ(FindGraphicPanel("max7219-32x8")->Look.Shape, TDotShape::Round);
}

TEST(GraphicModel, OneBusForEveryKind)
{
    for (const TGraphicPanel& panel : GraphicPanels()) {
        TGraphicModel m(panel);
        EXPECT_EQ(m.Controller(), panel.Controller()) << panel.Name;
        TDotPicture p;
        m.Visible(0, p);
        EXPECT_EQ(p.Width * p.Height, panel.Columns * panel.Rows) << panel.Name;
    }
    TGraphicModel oled(*FindGraphicPanel("ssd1306-128x32"));
    oled.I2cStart(0);
    EXPECT_TRUE(oled.I2cWrite(0x78, 0));
    EXPECT_TRUE(oled.I2cWrite(0x80, 0));
    EXPECT_TRUE(oled.I2cWrite(0xAF, 0));
    oled.I2cStop(0);
    EXPECT_TRUE(std::get<TSsd1306>(oled.Model()).State().DisplayOn);

    TGraphicModel matrix(*FindGraphicPanel("max7219-8x8"));
    matrix.I2cStart(0);
    EXPECT_FALSE(matrix.I2cWrite(0x78, 0));
    for (std::uint8_t b : {0x0C, 0x01})
        matrix.SpiWrite(TDataCommand::Data, b, 0);
    matrix.SetChipSelect(false, 1);
    matrix.SetChipSelect(true, 2);
    EXPECT_FALSE(std::get<TMax7219Chain>(matrix.Model()).Module(0).Shutdown);
    EXPECT_EQ(matrix.Warnings().Count(), 0u);
}

} // namespace
} // namespace dotlume::devices::test
