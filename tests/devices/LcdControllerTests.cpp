// TLcdController in descriptions: its properties, its link to a display, a trace on the board's
// clock, and its errors with their places.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "Devices/LcdController.h"
#include "Dotlume/Board.h"
#include "Dotlume/Description.h"
#include "Dotlume/ShownText.h"
#include "TestSupport.h"

namespace dotlume::devices {
namespace {

using Rows = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr std::string_view kHeart = "..... .#.#. ##### ##### .###. ..#.. ..... .....";

std::string Board(const std::string& controller)
{
    return R"({"components": [{"name": "D", "class": "TDotlume", "properties": {"PixelSize": "pix3x3"}},
        {"name": "Lcd", "class": "TLcdController", "properties": {)" + controller + "}}]}";
}

class LcdController : public PlatformTest {
protected:
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& text)
    {
        fs::create_directories(folder);
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }

    std::string LoadError(TBoard& board, const std::string& text)
    {
        try {
            board.Load(text);
        } catch (const EDescriptionError& e) {
            return e.what();
        }
        return "loaded";
    }

    TClassRegistration registration{LcdControllerClass()};
    fs::path folder = fs::temp_directory_path() / ("dotlume-lcd-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(LcdController, ADescriptionLinksThePanelToItsDisplayAndSavesItBack)
{
    TBoard board;
    const std::string text = Board(R"("Display": "D", "Panel": "20x4", "Rom": "A02", "Cursor": true,
        "CustomChars": [")" + std::string(kHeart) + R"("], "Lines": ["Caf\u00e9 [c0]", "", "row 3"])");
    board.Load(text);
    auto& lcd = dynamic_cast<TLcdController&>(*board.Find("Lcd"));
    TDotlume& display = *board.FindDisplay("D");
    EXPECT_EQ(display.DotSource(), &lcd.Source());
    EXPECT_EQ(lcd.Text(), (Rows{"Caf\u00e9 [c0]" + std::string(14, ' '), std::string(20, ' '), "row 3" + std::string(15, ' '),
                                std::string(20, ' ')}));
    EXPECT_EQ(ShownLines(display), (Rows{"Caf\u00e9 [c0]", "", "row 3"}));
    display.Paint();
    EXPECT_EQ(display.DotColumns(), 20 * 6 - 1) << "the display is sized to the panel";
    EXPECT_EQ(display.DotRows(), 4 * 9 - 1);
    EXPECT_EQ(display.Theme(), "lcd-green") << "a display in the look of a new one takes a panel's";

    const TJson saved = TJson::parse(SaveDescription({&lcd}))["components"][0]["properties"];
    EXPECT_EQ(saved, TJson::parse(R"({"Panel": "20x4", "Rom": "A02", "CustomChars": [")" + std::string(kHeart) +
                                  R"("], "Lines": ["Caf\u00e9 [c0]", "", "row 3"], "Cursor": true, "Display": "D"})"));
    TBoard again;
    again.Load(R"({"components": [{"name": "D", "class": "TDotlume", "properties": {}},
        {"name": "Lcd", "class": "TLcdController", "properties": )" + saved.dump() + "}]}");
    EXPECT_EQ(dynamic_cast<TLcdController&>(*again.Find("Lcd")).Text(), lcd.Text());

    SetDescribedProperty(lcd, "Display", "null");
    EXPECT_EQ(display.DotSource(), nullptr) << "unlinked, the display shows its own lines";
    EXPECT_EQ(display.Theme(), "classic");
    display.SetDotStyle(dsGlow);
    SetDescribedProperty(lcd, "Display", R"("D")");
    EXPECT_EQ(display.Theme(), "classic") << "a look the user gave stays";
}

TEST_F(LcdController, BadValuesAreRefusedWithTheirPlaceAndLoadNothing)
{
    const struct {
        std::string Properties;
        std::string Error;
    } cases[] = {
        {R"("Panel": "16x3")",
         "Lcd.Panel: unknown value \"16x3\" (one of 8x1, 8x2, 16x1, 16x1-split, 16x2, 16x4, 20x2, 20x4, 24x2, 40x2, 40x4) "
         "(at /components/1/properties/Panel)"},
        {R"("Rom": "A01")", "Lcd.Rom: unknown value \"A01\" (did you mean \"A00\" or \"A02\"?) (at /components/1/properties/Rom)"},
        {R"("CustomChars": ["#####", "#### ....."])",
         "Lcd.CustomChars: row 1 \"####\" is not five '#' or '.' (at /components/1/properties/CustomChars/1)"},
        {R"("Trace": "../elsewhere.trace")",
         "Lcd.Trace: trace \"../elsewhere.trace\" is not a file beside the description (a relative path without \"..\") "
         "(at /components/1/properties/Trace)"},
        {R"("Backpack": "RS,RW,E")",
         "Lcd.Backpack: PCF8574 map: eight items needed, one for each of P0..P7; 3 given (at /components/1/properties/Backpack)"},
    };
    for (const auto& c : cases) {
        TBoard board;
        EXPECT_EQ(LoadError(board, Board(c.Properties)), c.Error);
        EXPECT_TRUE(board.Components().empty());
    }
}

// Events run when the board's clock reaches them; a bad trace fails the load with its place.
TEST_F(LcdController, ATracePlaysOnTheBoardsClock)
{
    Write("hello.trace", "@20ms cmd 0x38 0x0C 0x06\n@30ms text \"Hi\"\n@50ms cmd 0xC0\n+1ms text \"there\"\n");
    TBoard board(tcAll, (folder / "board.json").string());
    board.Load(Board(R"("Display": "D", "Trace": "hello.trace")"));
    auto& lcd = dynamic_cast<TLcdController&>(*board.Find("Lcd"));
    EXPECT_EQ(lcd.TraceFile(), (folder / "hello.trace").string());
    board.AdvanceTo(40);
    EXPECT_EQ(ShownLines(*board.FindDisplay("D")), (Rows{"Hi"}));
    board.AdvanceTo(60);
    EXPECT_EQ(ShownLines(*board.FindDisplay("D")), (Rows{"Hi", "there"}));

    Write("bad.trace", "@20ms cmd 0x38\n@30ms cmd 0x1FF\n");
    TBoard other(tcAll, (folder / "board.json").string());
    EXPECT_EQ(LoadError(other, Board(R"("Display": "D", "Trace": "bad.trace")")),
              "Lcd.Trace: " + (folder / "bad.trace").string() + ":2:11: '0x1FF' is more than a byte (255) "
              "(at /components/1/properties/Trace)");
    EXPECT_TRUE(other.Components().empty());
}

// A description is read unattended, by the viewer on its main thread too: a trace beside it that
// is a FIFO is refused at once, as a trace or a capture, where reading it would wait for good.
TEST_F(LcdController, ATraceThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    fs::create_directories(folder);
    for (const char* name : {"pipe.trace", "pipe.vcd"}) {
        const fs::path fifo = folder / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        TBoard board(tcAll, (folder / "board.json").string());
        const std::string map = std::string(name).ends_with(".vcd") ? R"(, "PinMap": "RS=rs,E=en,D=data")" : "";
        EXPECT_EQ(LoadError(board, Board(R"("Display": "D")" + map + R"(, "Trace": ")" + name + "\"")),
                  "Lcd.Trace: " + fifo.string() + ": is no regular file (at /components/1/properties/Trace)");
        EXPECT_TRUE(board.Components().empty());
    }
}

// The same text through the parallel pins of a VCD capture and through an I2C backpack.
TEST_F(LcdController, CapturesAndBackpackBytesDriveThePanel)
{
    std::string vcd = "$timescale 1us $end\n$scope module top $end\n$var wire 1 ! RS $end\n$var wire 1 \" E $end\n"
                      "$var wire 8 # D [7:0] $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n0\"\nb0 #\n";
    std::uint64_t t = 20000;
    const auto write = [&](int rs, int byte) {
        std::string bits;
        for (int i = 7; i >= 0; --i)
            bits += (byte >> i & 1) ? '1' : '0';
        vcd += "#" + std::to_string(t) + "\n" + std::to_string(rs) + "!\nb" + bits + " #\n1\"\n";
        vcd += "#" + std::to_string(t + 1) + "\n0\"\n";
        t += 2000;
    };
    for (int b : {0x38, 0x0C, 0x06})
        write(0, b);
    for (char c : std::string("Pins"))
        write(1, c);
    Write("capture.vcd", vcd);

    std::string trace = "@20ms i2c 0x27 0x08\n";
    const auto nibble = [&trace](int port) {
        trace += "+5ms i2c 0x27 " + std::to_string(port | 0x04) + " " + std::to_string(port) + "\n";
    };
    for (int n : {0x30, 0x30, 0x30, 0x20})
        nibble(n | 0x08);
    const auto send = [&](int rs, int byte) {
        nibble((byte & 0xF0) | 0x08 | rs);
        nibble((byte << 4 & 0xF0) | 0x08 | rs);
    };
    for (int b : {0x28, 0x0C, 0x06})
        send(0, b);
    for (char c : std::string("I2C"))
        send(1, c);
    trace += "+5ms i2c 0x27 0x00\n"; // the backlight bit low
    Write("backpack.trace", trace);

    // The capture is read with the pin map whether the map comes before it or after.
    TBoard after(tcAll, (folder / "board.json").string());
    after.Load(Board(R"("Display": "D", "Trace": "capture.vcd", "PinMap": "RS=RS,E=E,D=D")"));
    dynamic_cast<TLcdController&>(*after.Find("Lcd")).AdvanceTo(100'000'000);
    EXPECT_EQ(ShownLines(*after.FindDisplay("D")), (Rows{"Pins"}));

    TBoard board(tcAll, (folder / "board.json").string());
    board.Load(Board(R"("Display": "D", "PinMap": "RS=RS,E=E,D=D", "Trace": "capture.vcd")"));
    auto& lcd = dynamic_cast<TLcdController&>(*board.Find("Lcd"));
    lcd.AdvanceTo(100'000'000);
    EXPECT_EQ(ShownLines(*board.FindDisplay("D")), (Rows{"Pins"}));

    SetDescribedProperty(lcd, "Trace", R"("backpack.trace")");
    lcd.AdvanceTo(200'000'000);
    EXPECT_EQ(ShownLines(*board.FindDisplay("D")), (Rows{"I2C"}));
    EXPECT_EQ(lcd.Source().LightPercent(), TLcdController::kUnlitPercent) << "the backpack turned the backlight off";
}

// Lit and unlit dots dim to 40 % of their colour; the bezel stays; the description does not change.
TEST_F(LcdController, WithoutBacklightTheDotsDimAndComeBack)
{
    TBoard board;
    board.Load(Board(R"("Display": "D", "CustomChars": ["##### ##### ##### ##### ##### ##### ##### #####"], "Lines": ["[c0]"])"));
    TDotlume& display = *board.FindDisplay("D");
    display.SetTheme("lcd-blue");
    display.Paint();
    const TBitmap lit = display.Surface();
    const auto dim = [](TColor c) { return RGB(GetRValue(c) * 2 / 5, GetGValue(c) * 2 / 5, GetBValue(c) * 2 / 5); };
    auto& lcd = dynamic_cast<TLcdController&>(*board.Find("Lcd"));
    const std::string saved = SaveDescription({&display, &lcd});
    lcd.SetBacklight(false);
    EXPECT_EQ(display.Surface().Pixel(4, 4), dim(lit.Pixel(4, 4))) << "a lit dot of cell 0";
    EXPECT_EQ(display.Surface().Pixel(24, 4), dim(lit.Pixel(24, 4))) << "an unlit dot of cell 1";
    EXPECT_EQ(display.Surface().Pixel(0, 0), lit.Pixel(0, 0)) << "the bezel";
    EXPECT_NE(SaveDescription({&display, &lcd}), saved);
    EXPECT_EQ(TJson::parse(SaveDescription({&display}))["components"][0], TJson::parse(saved)["components"][0]);
    lcd.SetBacklight(true);
    EXPECT_EQ(display.Surface().Pixel(4, 4), lit.Pixel(4, 4));
    EXPECT_EQ(display.Surface().Pixel(24, 4), lit.Pixel(24, 4));
}

} // namespace
} // namespace dotlume::devices
