// dotlume-render --trace: a character LCD trace rendered with its own timing, and a description
// whose panel plays a trace beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Devices/GraphicSource.h"
#include "Dotlume/Dotlume.h"
#include "Platform/Services.h"
#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Both paths start at DOTLUME_SOURCE_DIR, so the tests find their inputs whatever directory they
// are run from.
const std::string kHello = std::string(DOTLUME_SOURCE_DIR) + "/examples/hello-16x2.trace";
const std::string kReference = std::string(DOTLUME_SOURCE_DIR) + "/tests/render/lcd/hello-16x2.png";

TEST_F(RenderTool, ATraceRendersToItsReferenceWithItsOwnTiming)
{
    // The exit code carries the result of the comparison: 0 is a match. Err is streamed so that a
    // failure shows what the tool reported.
    const Result checked = Run({"--trace", kHello, "--check", kReference});
    EXPECT_EQ(checked.Code, 0) << checked.Err;

    // ASSERT rather than EXPECT, since ReadGif below needs the file this run writes. The delays
    // are whole centiseconds: 15 ms is 1.5 and is expected as 2, a blink edge of 204.8 ms as 20.
    ASSERT_EQ(Run({"--trace", kHello, "--gif", P("hello.gif")}).Code, 0);
    // In centiseconds: the first event at 15 ms, the groups of the initialisation, the text
    // 200 and 300 ms apart, then the cursor's blink edges (204.8 ms) and a last second.
    EXPECT_EQ(ReadGif(P("hello.gif")).Delays, (std::vector<int>{2, 21, 30, 30, 30, 11, 20, 100}));
}

TEST_F(RenderTool, ADescriptionPlaysTheTraceBesideIt)
{
    // The description names its trace by bare file name, so a copy goes into the test's own
    // directory under that name.
    fs::copy_file(kHello, dir / "hello.trace");
    const auto desc = Write("panel.json", R"({"components": [
        {"name": "Panel", "class": "TDotlume", "properties": {"Theme": "lcd-green", "PixelSize": "pix3x3"}},
        {"name": "Lcd", "class": "TLcdController", "properties": {"Display": "Panel", "Trace": "hello.trace"}}]})");
    // The same reference as for the plain --trace run, so the theme and dot size in the
    // description have to give the very picture that --trace gives by default.
    const Result r = Run({"--check", kReference, desc.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
}

TEST_F(RenderTool, ABadTraceSaysWhereAndWritesNothing)
{
    const auto trace = Write("bad.trace", "@15ms cmd 0x38\n+1ms text \"ok\n");
    const Result r = Run({"--trace", trace.string(), "--png", P("out.png")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(trace.string() + ":2:"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));

    // Wrong usage exits with 2, where bad file content above exits with 1. This test creates
    // neither t.trace nor d.json, so each message has to come from the arguments alone.
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } usage[] = {
        {{"--panel", "20x4", "--png", "x.png", "d.json"}, "--panel needs --trace"},
        {{"--trace", "t.trace", "--panel", "17x2", "--png", "x.png"}, "unknown panel '17x2' (one of 8x1, 8x2,"},
        {{"--trace", "t.trace", "--rom", "A01", "--png", "x.png"}, "unknown ROM 'A01' (A00 or A02)"},
        {{"--trace", "t.trace", "--png", "x.png", "d.json"}, "--trace takes the place of a description"},
        {{"--trace", "t.trace", "--pin-map", "RS=rs", "--png", "x.png"}, "--pin-map is for a VCD file (.vcd), not 't.trace'"},
    };
    for (const auto& u : usage) {
        const Result e = Run(u.Args);
        EXPECT_EQ(e.Code, 2) << u.Error;
        EXPECT_NE(e.Err.find(u.Error), std::string::npos) << e.Err;
    }
}

// An SSD1306 of 32 rows woken up over I2C, a column window and four data bytes.
const std::vector<std::vector<std::uint8_t>> kOledTransfers = {
    {0x00, 0xA8, 0x1F, 0xDA, 0x02, 0xA1, 0xC8, 0x8D, 0x14, 0x20, 0x00, 0x21, 0x10, 0x13, 0x22, 0x02, 0x03, 0xAF},
    {0x40, 0x81, 0x42, 0x24, 0x18},
    {0x80, 0x81, 0x80, 0xFF}, // Co set: one command byte and its argument, contrast 255
};

TEST_F(RenderTool, AGraphicTraceRendersAsTheControllerDrivenDirectly)
{
    std::string trace = "device oled\n";
    for (std::size_t i = 0; i < kOledTransfers.size(); ++i) {
        // The first transfer becomes "@1ms i2c 0x3C 0 168 31 ...": the address in hex, the bytes
        // in decimal, one transfer a line and a millisecond apart.
        trace += "@" + std::to_string(i + 1) + "ms i2c 0x3C";
        for (std::uint8_t b : kOledTransfers[i])
            trace += " " + std::to_string(b);
        trace += "\n";
    }
    const auto file = Write("oled.trace", trace);
    const Result r = Run({"--trace", file.string(), "--panel", "ssd1306-128x32", "--png", P("oled.png"), "--gif", P("oled.gif")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The three transfers less than 10 ms apart: one frame for them all, shown for a second.
    EXPECT_EQ(ReadGif(P("oled.gif")).Delays, (std::vector<int>{100}));

    // Declared before the display and therefore destroyed after it, so the services scope spans
    // the display's whole life.
    const TServicesScope scope(std::make_shared<TServices>());
    // The result is dereferenced unchecked, so the name must be a known panel. It has to stay the
    // one passed to --panel above, or the two pictures are of different panels.
    const devices::TGraphicPanel& preset = *devices::FindGraphicPanel("ssd1306-128x32");
    devices::TGraphicModel model(preset);
    for (std::size_t i = 0; i < kOledTransfers.size(); ++i) {
        // Nanoseconds, matching the trace's stamps: i = 0 gives 1000000, which is @1ms.
        const std::uint64_t t = (i + 1) * 1000000;
        model.I2cStart(t);
        // On the bus the 7-bit address sits above the read/write bit: 0x3C << 1 is 0x78, a write.
        // The trace gives the address unshifted.
        model.I2cWrite(0x3C << 1, t);
        for (std::uint8_t b : kOledTransfers[i])
            model.I2cWrite(b, t);
        model.I2cStop(t);
    }
    devices::TDotPicture picture;
    // One nanosecond before 10 ms, well after the last transfer at 3 ms. The source below is set
    // to the same time.
    model.Visible(9999999, picture);
    // The window starts at column 0x10 = 16 and page 2, which is row 16. Each byte is a column of
    // eight dots with bit 0 on top, so row 16 takes bit 0 of 0x81, 0x42, 0x24, 0x18: 1, 0, 0, 0.
    // Row 19 takes bit 3: 0, 0, 0, 1.
    EXPECT_EQ(picture.Ascii()[16].substr(16, 4), "#...") << "the bytes reached the RAM";
    EXPECT_EQ(picture.Ascii()[19].substr(16, 4), "...#");
    devices::TGraphicSource source(model);
    source.SetTime(9999999);
    TDotlume display(nullptr);
    devices::ApplyGraphicPanel(display, preset);
    // The display is handed a plain pointer. Source and model are declared before it and so
    // outlive it.
    display.SetDotSource(&source);
    display.Paint();
    const RgbImage direct = RgbImage::Of(display.Surface());
    const RgbImage rendered = ReadPng(P("oled.png"));
    EXPECT_EQ(rendered.Width, direct.Width);
    EXPECT_EQ(rendered.Height, direct.Height);
    // EXPECT_TRUE on the comparison keeps a failure to this message instead of printing pixel
    // values.
    EXPECT_TRUE(rendered.Pixels == direct.Pixels) << "the rendered trace differs from the controller's own picture";
}

TEST_F(RenderTool, AScrollingOledTraceGetsAFrameForEachStep)
{
    const std::string kOled = std::string(DOTLUME_SOURCE_DIR) + "/examples/oled-128x64.trace";
    const Result r = Run({"--trace", kOled, "--panel", "ssd1306-128x64", "--gif", P("oled.gif")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::vector<int> delays = ReadGif(P("oled.gif")).Delays;
    // Must stop the test when it fails: the middle element is read next, and an empty list has
    // none. That middle delay serves as the sample of a scroll step.
    ASSERT_GT(delays.size(), 10u);
    // Between the scroll's start at 500 ms and its stop at 2 s, a frame a step, all alike.
    const auto steps = std::count(delays.begin(), delays.end(), delays[delays.size() / 2]);
    EXPECT_GT(steps, 10) << ::testing::PrintToString(delays);
}

TEST_F(RenderTool, AFrameBufferFileRendersOrIsRefusedWithWhatItLacks)
{
    // A MAX7219 8 x 8 module showing a checkerboard, row-major, MSB first.
    const auto good = Write("chess.bin", std::string(4, '\x55') + std::string(4, '\xAA'));
    // 0x55 is 01010101, so with the MSB leftmost dot (0, 0) is dark and (1, 0) lit. Rows 4 to 7
    // hold 0xAA, which starts lit.
    const Result r = Run({"--framebuffer", good.string(), "--panel", "max7219-8x8", "--layout", "mono1-msb", "--png", P("chess.png")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const RgbImage picture = ReadPng(P("chess.png"));
    // Round 10-pixel dots 4 apart: the centre of dot (x, y) at 5 + 14 x, in a border.
    const int border = (picture.Width - (8 * 10 + 7 * 4)) / 2;
    // A dot of 10 and a gap of 4 make a step of 14, so dot (1, 0) has its centre at border + 19.
    // The border is worked out from the width and used for y too.
    const auto centre = [&](int x, int y) { return picture.At(border + 14 * x + 5, border + 14 * y + 5); };
    EXPECT_NE(centre(0, 0), centre(1, 0));
    EXPECT_EQ(centre(1, 0), centre(0, 4)) << "row 4 starts lit, as 0xAA does";

    // A dot size set after the panel's look still holds every dot: the display is fitted again.
    ASSERT_EQ(Run({"--framebuffer", good.string(), "--panel", "max7219-8x8", "--set", "PixelSize=pix2x2", "--png", P("small.png")}).Code, 0);
    // Only the dots shrink, from 10 pixels to 2. The gaps of 4 and the border stay, giving 16 + 28
    // = 44 pixels plus both borders.
    const RgbImage small = ReadPng(P("small.png"));
    EXPECT_EQ(small.Width, 8 * 2 + 7 * 4 + 2 * border);
    EXPECT_EQ(small.Height, small.Width);
    // Once with a dot size set and once with no option, where the expected dot is 3 pixels.
    for (const std::vector<std::string>& lcd : {std::vector<std::string>{"--set", "PixelSize=pix2x2"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"--trace", std::string(DOTLUME_SOURCE_DIR) + "/examples/hello-16x2.trace", "--png", P("lcd.png")};
        args.insert(args.end(), lcd.begin(), lcd.end());
        ASSERT_EQ(Run(args).Code, 0);
        const int dot = lcd.empty() ? 3 : 2;
        // Sixteen characters of 6 dot columns, less the blank one after the last, are 95. At 3
        // pixels a dot and 1 a gap that is 95 * 4 - 1 = 379, plus 3 on either side: 385. At 2
        // pixels it is 290.
        EXPECT_EQ(ReadPng(P("lcd.png")).Width, (16 * 6 - 1) * (dot + 1) - 1 + 2 * 3) << "a 16x2 panel at " << dot << " pixels a dot";
    }

    // One byte below and one above the 8 that 64 one-bit dots take, to pin both wordings of the
    // size error.
    const auto shortFile = Write("short.bin", std::string(7, '\0'));
    const auto longFile = Write("long.bin", std::string(9, '\0'));
    const struct {
        std::vector<std::string> Args;
        int Code;
        std::string Error;
    } cases[] = {
        {{"--framebuffer", shortFile.string(), "--panel", "max7219-8x8", "--layout", "mono1-msb"}, 1,
         shortFile.string() + ": 7 bytes, but a 8 x 8 mono1-msb framebuffer takes 8 (1 byte short)"},
        {{"--framebuffer", longFile.string(), "--panel", "max7219-8x8", "--layout", "mono1-msb"}, 1,
         longFile.string() + ": 9 bytes, but a 8 x 8 mono1-msb framebuffer takes 8 (1 byte too many)"},
        {{"--framebuffer", good.string(), "--layout", "mono3"}, 2, "unknown layout 'mono3' (mono1-msb, mono1-lsb,"},
        {{"--framebuffer", good.string(), "--panel", "16x2"}, 2, "--framebuffer needs a graphic panel"},
        {{"--layout", "grey4", "d.json"}, 2, "--layout needs --framebuffer"},
        {{"--trace", "t.trace", "--panel", "sh1106-128x64", "--rom", "A02"}, 2, "--rom is for character LCD panels"},
        {{"--trace", "t.trace", "--framebuffer", good.string()}, 2, "--trace and --framebuffer exclude each other"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        // Each case asks for a picture, so the missing out.png shows that the refusal came before
        // any output. The cases share that name: a file left by one would fail the later ones too.
        args.insert(args.end(), {"--png", P("out.png")});
        const Result e = Run(args);
        EXPECT_EQ(e.Code, c.Code) << c.Error;
        EXPECT_NE(e.Err.find(c.Error), std::string::npos) << e.Err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

} // namespace
} // namespace dotlume::render
