// TGraphicPanelController in descriptions: a trace on the board's clock gives what the controller
// driven directly gives, a framebuffer file shows as laid out, and bad files are refused with
// their place.

#include <filesystem>
#include <fstream>

#include "Devices/GraphicPanelController.h"
#include "Devices/LcdController.h"
#include "Dotlume/Board.h"
#include "Dotlume/Description.h"
#include "TestSupport.h"

namespace dotlume::devices {
namespace {

using Rows = std::vector<std::string>;
namespace fs = std::filesystem;

std::string Board(const std::string& panel)
{
    return R"({"components": [{"name": "D", "class": "TDotlume", "properties": {}},
        {"name": "Oled", "class": "TGraphicPanelController", "properties": {)" + panel + "}}]}";
}

// The display's dots as rows of '#' (lit at any level) and '.'.
Rows Dots(TDotlume& display)
{
    TDotSource& source = *display.DotSource();
    const TDotSize size = source.Size();
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(size.Columns * size.Rows));
    source.TakeDamage();
    source.ReadLevels({levels.data(), size.Columns, size.Columns, size.Rows});
    Rows rows(static_cast<std::size_t>(size.Rows), std::string(static_cast<std::size_t>(size.Columns), '.'));
    for (int y = 0; y < size.Rows; ++y)
        for (int x = 0; x < size.Columns; ++x)
            if (levels[static_cast<std::size_t>(y * size.Columns + x)])
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    return rows;
}

class GraphicPanelController : public PlatformTest {
protected:
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }
    std::string BoardPath() const { return (folder / "board.json").string(); }

    std::string LoadError(const std::string& text)
    {
        TBoard board(tcAll, BoardPath());
        try {
            board.Load(text);
        } catch (const EDescriptionError& e) {
            EXPECT_TRUE(board.Components().empty()) << "nothing is loaded";
            return e.what();
        }
        return "loaded";
    }

    TClassRegistration registration{GraphicPanelControllerClass()};
    fs::path folder = fs::temp_directory_path() / ("dotlume-graphic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// A MAX7219 chain of four: set up, then one row of each module, then a second row later.
constexpr std::string_view kChainTrace = "@1ms spi16 0x0C01 0x0C01 0x0C01 0x0C01 load\n"
                                         "+0   spi16 0x0F00 0x0F00 0x0F00 0x0F00 load\n"
                                         "+0   spi16 0x0B07 0x0B07 0x0B07 0x0B07 load\n"
                                         "+0   spi16 0x0900 0x0900 0x0900 0x0900 load\n"
                                         "@20ms spi16 0x0181 0x0118 0x013C 0x01FF load\n"
                                         "@40ms pins LOAD=0\n"
                                         "+0   spi16 0x0801 0x0802 0x0804 0x0808\n"
                                         "+0   pins LOAD=1\n";

// What the events above do, on the controller itself.
void DriveChain(TGraphicModel& model)
{
    for (std::uint16_t word : {0x0C01, 0x0F00, 0x0B07, 0x0900}) {
        for (int i = 0; i < 4; ++i) {
            model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(word >> 8), 1000000);
            model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(word), 1000000);
        }
        model.SetChipSelect(false, 1000000);
        model.SetChipSelect(true, 1000000);
    }
    for (const auto& [words, t] : {std::pair{std::array<std::uint16_t, 4>{0x0181, 0x0118, 0x013C, 0x01FF}, 20000000},
                                   std::pair{std::array<std::uint16_t, 4>{0x0801, 0x0802, 0x0804, 0x0808}, 40000000}}) {
        model.SetChipSelect(false, static_cast<std::uint64_t>(t));
        for (std::uint16_t w : words) {
            model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(w >> 8), static_cast<std::uint64_t>(t));
            model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(w), static_cast<std::uint64_t>(t));
        }
        model.SetChipSelect(true, static_cast<std::uint64_t>(t));
    }
}

TEST_F(GraphicPanelController, ATracePlaysOnTheBoardsClockAsTheControllerDrivenDirectly)
{
    Write("leds.trace", std::string(kChainTrace));
    TBoard board(tcAll, BoardPath());
    board.Load(Board(R"("Panel": "max7219-32x8", "Trace": "leds.trace", "Display": "D")"));
    auto& panel = dynamic_cast<TGraphicPanelController&>(*board.Find("Oled"));
    TDotlume& display = *board.FindDisplay("D");
    EXPECT_EQ(display.DotSource(), &panel.Source());
    EXPECT_EQ(panel.TraceFile(), (folder / "leds.trace").string());

    board.AdvanceTo(30);
    const Rows first = Dots(display);
    board.AdvanceTo(50);
    const Rows second = Dots(display);

    TGraphicModel direct(*FindGraphicPanel("max7219-32x8"));
    DriveChain(direct);
    TDotPicture picture;
    direct.Visible(50000000, picture);
    EXPECT_EQ(second, picture.Ascii());
    EXPECT_NE(first, second) << "the second row came at 40 ms";
    EXPECT_EQ(panel.WarningCount(), 0u);

    const TJson saved = TJson::parse(SaveDescription({&panel}))["components"][0]["properties"];
    EXPECT_EQ(saved, TJson::parse(R"({"Panel": "max7219-32x8", "Trace": "leds.trace", "Display": "D"})"));

    // Sized to the panel at its own look: 10-pixel round red dots, 4 apart.
    display.Paint();
    EXPECT_EQ(display.DotColumns(), 32);
    EXPECT_EQ(display.DotRows(), 8);
    EXPECT_EQ(display.PixelShape(), psRound);
    SetDescribedProperty(panel, "Display", "null");
    EXPECT_EQ(display.DotSource(), nullptr);
    EXPECT_EQ(display.PixelSize(), pix2x2) << "unlinked, the display has its own look back";
    EXPECT_EQ(display.PixelShape(), psSquare);
}

// The common 0.96" module: its top 16 rows yellow, the other 48 blue; the bands go with the panel.
TEST_F(GraphicPanelController, ATwoColourPanelLightsItsBandsOfRowsInTheirColours)
{
    Write("full.bin", std::string(1024, '\xFF'));
    TBoard board(tcAll, BoardPath());
    board.Load(Board(R"("Panel": "ssd1306-128x64-yellow-blue", "FrameBuffer": "full.bin", "Display": "D")"));
    TDotlume& display = *board.FindDisplay("D");
    display.Paint();
    const int pitch = display.PixelHeight() + display.PixelSpacing(), bs = display.BorderSpace();
    const auto dotColour = [&](int row) { return ToPixel(ColorToRGB(display.Surface().Pixel(bs + 1, bs + row * pitch + 1))); };
    EXPECT_EQ(dotColour(0), 0xFFD21Fu);
    EXPECT_EQ(dotColour(15), 0xFFD21Fu);
    EXPECT_EQ(dotColour(16), 0x38B6FFu);
    EXPECT_EQ(dotColour(63), 0x38B6FFu);

    auto& panel = dynamic_cast<TGraphicPanelController&>(*board.Find("Oled"));
    SetDescribedProperty(panel, "Panel", R"("ssd1306-128x64")");
    display.Paint();
    EXPECT_TRUE(display.LitBands().empty()) << "a white panel is one colour";
    EXPECT_EQ(dotColour(16), dotColour(0));
    SetDescribedProperty(panel, "Panel", R"("ssd1306-128x64-yellow-blue")");
    SetDescribedProperty(panel, "Display", "null");
    EXPECT_TRUE(display.LitBands().empty()) << "unlinked, the display has its own look back";

    // Colours of the user's own stay after the link, the panel's bands do not.
    SetDescribedProperty(panel, "Display", R"("D")");
    ASSERT_FALSE(display.LitBands().empty());
    display.SetPixelOn(clLime);
    SetDescribedProperty(panel, "Display", "null");
    EXPECT_TRUE(display.LitBands().empty());
    EXPECT_EQ(display.PixelOn(), clLime);
}

TEST_F(GraphicPanelController, AnOledTraceOverI2cWarnsWithItsLines)
{
    Write("oled.trace", "device oled\n"
                        "@1ms i2c 0x3C 0x00 0xA1 0xC8 0x8D 0x14 0x20 0x00 0xAF\n"
                        "@2ms i2c 0x3C 0x40 0xFF 0x81\n"
                        "@3ms i2c 0x3D 0x00 0xA7\n"
                        "@4ms i2c 0x3C 0x00 0x81\n");
    TBoard board(tcAll, BoardPath());
    board.Load(Board(R"("Display": "D", "Trace": "oled.trace")"));
    auto& panel = dynamic_cast<TGraphicPanelController&>(*board.Find("Oled"));
    board.AdvanceTo(100);
    const Rows dots = Dots(*board.FindDisplay("D"));
    EXPECT_EQ(dots[0].substr(0, 4), "##..");
    EXPECT_EQ(dots[7].substr(0, 4), "##..");
    EXPECT_EQ(dots[1].substr(0, 4), "#...");
    ASSERT_EQ(panel.Warnings().size(), 2u);
    EXPECT_EQ(panel.Warnings()[0].Line, 4u);
    EXPECT_NE(panel.Warnings()[0].Message.find("I2C transfer to address 0x3D"), std::string::npos);
    EXPECT_EQ(panel.Warnings()[1].Line, 5u);
    EXPECT_NE(panel.Warnings()[1].Text().find("5: command 0x81 cut short after 0 of its argument bytes"), std::string::npos);
}

// SPI words as a logic analyser records them: CS low, sixteen bits on MOSI sampled at each rise
// of SCLK, most significant first, then CS high.
std::string SpiCapture(std::initializer_list<std::uint16_t> words)
{
    std::string vcd = "$timescale 1us $end\n$scope module top $end\n$var wire 1 ! clk $end\n$var wire 1 \" din $end\n"
                      "$var wire 1 # load $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n0\"\n1#\n";
    int t = 1000;
    for (std::uint16_t w : words) {
        vcd += "#" + std::to_string(t++) + "\n0#\n";
        for (int bit = 15; bit >= 0; --bit) {
            vcd += "#" + std::to_string(t++) + "\n" + std::to_string((w >> bit) & 1) + "\"\n";
            vcd += "#" + std::to_string(t++) + "\n1!\n";
            vcd += "#" + std::to_string(t++) + "\n0!\n";
        }
        vcd += "#" + std::to_string(t++) + "\n1#\n";
    }
    return vcd;
}

TEST_F(GraphicPanelController, ASpiCaptureDrivesTheChainAsItsTraceDoes)
{
    Write("leds.vcd", SpiCapture({0x0C01, 0x0B07, 0x0900, 0x0181, 0x0442, 0x083C}));
    Write("leds.trace", "@1ms spi16 0x0C01 load\n spi16 0x0B07 load\n spi16 0x0900 load\n spi16 0x0181 load\n"
                        " spi16 0x0442 load\n spi16 0x083C load\n");
    // The file is read with the panel and the pin map in whatever order they are written.
    const std::string setup = R"("Panel": "max7219-8x8", "PinMap": "SCLK=clk,MOSI=din,CS=load")";
    std::vector<Rows> pictures;
    for (const std::string file : {"leds.vcd", "leds.trace"})
        for (const bool setupFirst : {true, false}) {
            const std::string trace = R"("Trace": ")" + file + "\"";
            TBoard board(tcAll, BoardPath());
            board.Load(Board((setupFirst ? setup + ", " + trace : trace + ", " + setup) + R"(, "Display": "D")"));
            board.AdvanceTo(100);
            pictures.push_back(Dots(*board.FindDisplay("D")));
            EXPECT_EQ(dynamic_cast<TGraphicPanelController&>(*board.Find("Oled")).WarningCount(), 0u) << file;
        }
    for (const Rows& picture : pictures)
        EXPECT_EQ(picture, pictures[0]);
    EXPECT_NE(pictures[0], Rows(8, "........"));
}

TEST_F(GraphicPanelController, AFrameBufferFileShowsAsItsLayoutSays)
{
    // An 8 x 8 arrow pointing right, row-major, the leftmost dot in the MSB.
    const std::string arrow("\x08\x0C\xFE\xFF\xFE\x0C\x08\x00", 8);
    Write("arrow.bin", arrow);
    const Rows picture{"....#...", "....##..", "#######.", "########", "#######.", "....##..", "....#...", "........"};
    // The file named first is read with the panel and layout written after it.
    TBoard first(tcAll, BoardPath());
    first.Load(Board(R"("FrameBuffer": "arrow.bin", "Layout": "mono1-msb", "Panel": "max7219-8x8", "Display": "D")"));
    EXPECT_EQ(Dots(*first.FindDisplay("D")), picture);

    TBoard board(tcAll, BoardPath());
    board.Load(Board(R"("Panel": "max7219-8x8", "Layout": "mono1-msb", "FrameBuffer": "arrow.bin", "Display": "D")"));
    auto& panel = dynamic_cast<TGraphicPanelController&>(*board.Find("Oled"));
    EXPECT_EQ(panel.FrameBufferFile(), (folder / "arrow.bin").string());
    EXPECT_EQ(Dots(*board.FindDisplay("D")), picture);

    // The same picture in pages of eight rows: one byte a column, the top row in bit 0.
    std::string pages(8, '\0');
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if (static_cast<unsigned char>(arrow[static_cast<std::size_t>(y)]) & (0x80u >> x))
                pages[static_cast<std::size_t>(x)] = static_cast<char>(pages[static_cast<std::size_t>(x)] | (1 << y));
    panel.ShowFrameBuffer({pages.begin(), pages.end()});
    EXPECT_EQ(panel.FrameBuffer(), "") << "bytes given in code name no file";
    SetDescribedProperty(panel, "Layout", R"("mono1-pages")");
    EXPECT_EQ(Dots(*board.FindDisplay("D"))[3], "########");
}

TEST_F(GraphicPanelController, BadFilesAndValuesAreRefusedWithTheirPlaceAndLoadNothing)
{
    Write("short.bin", std::string(1000, '\xFF'));
    Write("long.bin", std::string(1025, '\xFF'));
    Write("full.bin", std::string(1024, '\xFF'));
    Write("bad.trace", "@1ms i2c 0x3C 0x00 0xAF\n@2ms i2c 0x3C 0x400\n");
    const std::string at = " (at /components/1/properties/";
    const struct {
        std::string Properties;
        std::string Error;
    } cases[] = {
        {R"("FrameBuffer": "short.bin")", "Oled.FrameBuffer: " + (folder / "short.bin").string() +
                                              ": 1000 bytes, but a 128 x 64 mono1-pages framebuffer takes 1024 (24 bytes short)" + at + "FrameBuffer)"},
        {R"("FrameBuffer": "long.bin")", "Oled.FrameBuffer: " + (folder / "long.bin").string() +
                                             ": 1025 bytes, but a 128 x 64 mono1-pages framebuffer takes 1024 (1 byte too many)" + at + "FrameBuffer)"},
        {R"("FrameBuffer": "full.bin", "Layout": "grey4")", "Oled.FrameBuffer: " + (folder / "full.bin").string() +
                                                                ": 1024 bytes, but a 128 x 64 grey4 framebuffer takes 4096 (3072 bytes short)" + at + "FrameBuffer)"},
        {R"("Trace": "leds.vcd", "Panel": "max7219-8x8")",
         "Oled.Trace: PinMap: a VCD file needs one, such as SDA=sda,SCL=scl or SCLK=clk,MOSI=din,CS=load" + at + "Trace)"},
        {R"("Layout": "grey3")", "Oled.Layout: unknown value \"grey3\" (one of mono1-msb, mono1-lsb, mono1-pages, grey2, grey4, grey8)" + at + "Layout)"},
        {R"("FrameBuffer": "none.bin")", "Oled.FrameBuffer: " + (folder / "none.bin").string() +
                                             ": cannot open: No such file or directory" + at + "FrameBuffer)"},
        {R"("FrameBuffer": "../full.bin")", "Oled.FrameBuffer: framebuffer \"../full.bin\" is not a file beside the description "
                                            "(a relative path without \"..\")" + at + "FrameBuffer)"},
        {R"("Trace": "bad.trace")", "Oled.Trace: " + (folder / "bad.trace").string() + ":2:15: '0x400' is more than a byte (255)" +
                                        at + "Trace)"},
        {R"("Panel": "ssd1306-128x65")", "Oled.Panel: unknown value \"ssd1306-128x65\" (did you mean \"ssd1306-128x64\"?)" + at +
                                             "Panel)"},
    };
    Write("leds.vcd", SpiCapture({0x0C01}));
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(Board(c.Properties)), c.Error);

    // A layout that no longer fits the framebuffer shown is refused where it is set.
    TBoard board(tcAll, BoardPath());
    board.Load(Board(R"("FrameBuffer": "full.bin", "Display": "D")"));
    try {
        SetDescribedProperty(*board.Find("Oled"), "Layout", R"("grey4")");
        ADD_FAILURE() << "grey4 was taken";
    } catch (const EDescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), "Oled.Layout: 1024 bytes, but a 128 x 64 grey4 framebuffer takes 4096 (3072 bytes short) (at /Layout)");
    }
}

TEST_F(GraphicPanelController, AScrollMovesThePictureWithoutEvents)
{
    TGraphicPanelController panel(nullptr);
    panel.PlayEvents(ReadTrace("@1ms cmd 0xAF 0x20 0x00\n+0 data 0xFF\n@2ms cmd 0x27 0x00 0x00 0x00 0x07 0x00 0xFF 0x2F\n"));
    EXPECT_EQ(panel.NextChangeAfter(0), UINT64_MAX) << "no scroll yet";
    panel.AdvanceTo(2000000);
    const TNanoseconds step = panel.NextChangeAfter(2000000);
    ASSERT_NE(step, UINT64_MAX);
    EXPECT_GT(step, 2000000u);
    EXPECT_EQ(panel.NextChangeAfter(step), 2000000 + 2 * (step - 2000000)) << "steps come at an even rate";
}

} // namespace
} // namespace dotlume::devices
