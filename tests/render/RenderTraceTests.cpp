// dotlume-render --trace: a character LCD trace rendered with its own timing, and a description
// whose panel plays a trace beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string kHello = std::string(DOTLUME_SOURCE_DIR) + "/examples/hello-16x2.trace";
const std::string kReference = std::string(DOTLUME_SOURCE_DIR) + "/tests/render/lcd/hello-16x2.png";

TEST_F(RenderTool, ATraceRendersToItsReferenceWithItsOwnTiming)
{
    const Result checked = Run({"--trace", kHello, "--check", kReference});
    EXPECT_EQ(checked.Code, 0) << checked.Err;

    ASSERT_EQ(Run({"--trace", kHello, "--gif", P("hello.gif")}).Code, 0);
    // In centiseconds: the first event at 15 ms, the groups of the initialisation, the text
    // 200 and 300 ms apart, then the cursor's blink edges (204.8 ms) and a last second.
    EXPECT_EQ(ReadGif(P("hello.gif")).Delays, (std::vector<int>{2, 21, 30, 30, 30, 11, 20, 100}));
}

TEST_F(RenderTool, ADescriptionPlaysTheTraceBesideIt)
{
    fs::copy_file(kHello, dir / "hello.trace");
    const auto desc = Write("panel.json", R"({"components": [
        {"name": "Panel", "class": "TDotlume", "properties": {"Theme": "lcd-green", "PixelSize": "pix3x3"}},
        {"name": "Lcd", "class": "TLcdController", "properties": {"Display": "Panel", "Trace": "hello.trace"}}]})");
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

} // namespace
} // namespace dotlume::render
