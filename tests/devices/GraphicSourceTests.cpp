// A graphic controller as a display's dots: its picture, its drive as levels, what changed.

#include "Devices/GraphicSource.h"
#include "Dotlume/Dotlume.h"
#include "devices/GraphicTestSupport.h"

namespace dotlume::devices::test {
namespace {

using enum TDataCommand;

std::vector<std::string> Dots(TGraphicSource& source, int w, int h)
{
    TBitmap dots(w, h, pf1bit);
    for (int y = 0; y < h; ++y)
        std::fill_n(dots.ScanLine(y), static_cast<std::size_t>(dots.Pitch()), std::uint8_t{0xFF});
    source.ReadDots(dots);
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string r;
        for (int x = 0; x < w; ++x)
            r += IsLit(dots, x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

std::uint8_t LevelAt(TGraphicSource& source, int x, int y)
{
    const TDotSize size = source.Size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.Columns * size.Rows));
    source.ReadLevels({bytes.data(), size.Columns, size.Columns, size.Rows});
    return bytes[static_cast<std::size_t>(y * size.Columns + x)];
}

// An SSD1306 on, in horizontal addressing, at the given contrast, with the remap that shows
// the module upright.
void Start(TGraphicModel& oled, std::uint8_t contrast)
{
    for (const int b : {0xA8, 0x3F, 0xDA, 0x12, 0xA1, 0xC8, 0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07, 0x81,
                           int{contrast}, 0x8D, 0x14, 0xAF})
        oled.SpiWrite(Command, static_cast<std::uint8_t>(b), 0);
}

TEST(GraphicSource, AnSsd1306ShowsItsRamBytesAsColumnsOfDots)
{
    TGraphicModel oled(*FindGraphicPanel("ssd1306-128x64"));
    TGraphicSource source(oled);
    Start(oled, 0xFF);
    for (std::uint8_t b : {0x01, 0x02, 0x04, 0xFF, 0x80})
        oled.SpiWrite(Data, b, 0);
    EXPECT_EQ(source.Size(), (TDotSize{128, 64}));
    EXPECT_EQ(source.TakeDamage(), (TRect{0, 0, 128, 64}));
    EXPECT_EQ(source.Depth(), TDotDepth::OneBit); // full contrast: the display's fast path
    EXPECT_EQ(Dots(source, 6, 9), (std::vector<std::string>{"#..#..", ".#.#..", "..##..", "...#..", "...#..",
                                                             "...#..", "...#..", "...##.", "......"}));
    // One more byte: only its column of the first page has changed.
    oled.SpiWrite(Data, 0x10, 0);
    EXPECT_EQ(source.TakeDamage(), (TRect{5, 4, 6, 5}));
    EXPECT_TRUE(source.TakeDamage().IsEmpty());
}

TEST(GraphicSource, DriveBecomesLevels)
{
    // SSD1306: (contrast + 1) / 256 of full, and a change of contrast changes every lit dot.
    TGraphicModel oled(*FindGraphicPanel("ssd1306-128x64"));
    TGraphicSource source(oled);
    Start(oled, 0x7F);
    oled.SpiWrite(Data, 0x03, 0);
    source.TakeDamage();
    EXPECT_EQ(source.Depth(), TDotDepth::Levels);
    EXPECT_EQ(LevelAt(source, 0, 0), 128);
    EXPECT_EQ(LevelAt(source, 0, 2), 0);
    oled.SpiWrite(Command, 0x81, 0);
    oled.SpiWrite(Command, 0x3F, 0);
    EXPECT_EQ(source.TakeDamage(), (TRect{0, 0, 1, 2}));
    EXPECT_EQ(LevelAt(source, 0, 1), 64);
    TGraphicSource perceived(oled, TBrightnessCurve::Perceived);
    perceived.TakeDamage();
    EXPECT_EQ(LevelAt(perceived, 0, 0), 136); // 255 * (64 / 256)^(1 / 2.2)

    // MAX7219: the duty over its most, 31/32: intensity 7 is 15/32.
    TGraphicModel leds(*FindGraphicPanel("max7219-8x8"));
    TGraphicSource matrix(leds);
    const auto word = [&](std::uint16_t w) {
        leds.SetChipSelect(false, 0);
        leds.SpiWrite(Data, static_cast<std::uint8_t>(w >> 8), 0);
        leds.SpiWrite(Data, static_cast<std::uint8_t>(w), 0);
        leds.SetChipSelect(true, 0);
    };
    for (std::uint16_t w : {0x0C01, 0x0B07, 0x0900, 0x0A07, 0x0F00, 0x01FF})
        word(w);
    matrix.TakeDamage();
    EXPECT_EQ(matrix.Depth(), TDotDepth::Levels);
    std::uint8_t lit = 0;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            lit = std::max(lit, LevelAt(matrix, x, y));
    EXPECT_EQ(lit, 123); // 255 * 15 / 31
    word(0x0A0F);
    matrix.TakeDamage();
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            lit = std::max(lit, LevelAt(matrix, x, y));
    EXPECT_EQ(lit, 255);
}

TEST(GraphicSource, ApplyingAPanelSetsTheDisplaysGridAndLook)
{
    const TGraphicPanel& panel = *FindGraphicPanel("ssd1306-128x64");
    TDotlume display(nullptr);
    ApplyGraphicPanel(display, panel);
    display.CalcGrid();
    EXPECT_EQ(display.DotColumns(), 128);
    EXPECT_EQ(display.DotRows(), 64);
    EXPECT_EQ(display.PixelSize(), pixCustom);
    EXPECT_EQ(display.PixelWidth(), panel.Look.DotSize);
    EXPECT_EQ(display.PixelSpacing(), panel.Look.DotSpacing);
    EXPECT_EQ(ToPixel(ColorToRGB(display.PixelOn())), panel.Look.Lit);
    EXPECT_EQ(ToPixel(ColorToRGB(display.PixelOff())), panel.Look.Unlit);
    EXPECT_EQ(ToPixel(ColorToRGB(display.Color())), panel.Look.Background);
    EXPECT_TRUE(display.LitBands().empty());

    ApplyGraphicPanel(display, *FindGraphicPanel("ssd1306-128x64-yellow-blue"));
    EXPECT_EQ(ToPixel(ColorToRGB(display.PixelOn())), 0xFFD21Fu) << "the top rows";
    EXPECT_EQ(display.LitBands(), (std::vector<TLitBand>{{16, RGB(0x38, 0xB6, 0xFF)}}));
    ApplyGraphicPanel(display, panel);
    EXPECT_TRUE(display.LitBands().empty()) << "one colour again";
}

} // namespace
} // namespace dotlume::devices::test
