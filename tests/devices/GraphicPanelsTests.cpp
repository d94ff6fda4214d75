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

// The lit dots of a panel after its usual init and one byte (or word) at its first RAM place.
std::vector<std::pair<int, int>> FirstDot(const TGraphicPanel& panel, TDotPicture& p)
{
    std::visit(Overloaded{
        [&](const TSsd1306Options& o) {
            TSsd1306 d(o);
            const auto first = static_cast<std::uint8_t>(o.FirstSegment);
            d.Write(Command, {0xA8, static_cast<std::uint8_t>(o.Height - 1), 0xDA,
                              static_cast<std::uint8_t>(o.Glass.Layout == TComPinLayout::Alternative ? 0x12 : 0x02),
                              0x20, 0x00, 0x21, first, static_cast<std::uint8_t>(first + o.Width - 1), 0x8D, 0x14, 0xAF}, 0);
            d.Write(Data, 0x01, 0);
            d.Visible(0, p);
        },
        [&](const TSh1106Options& o) {
            TSh1106 d(o);
            d.Write(Command, {0xAF, 0x02, 0x10, 0xB0}, 0);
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
