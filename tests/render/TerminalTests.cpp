// dotlume-render on a terminal: each test runs it under a pseudo-terminal of script(1).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Result;

// Heavy enough per tick (two million dots) that a run of a hundred ticks lasts a second or more.
std::string Large(const std::string& code = R"(["[HorzScroll(1); ]"])", bool repeating = true)
{
    return R"({"components": [
  {"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": )" + code + R"(}},
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 2000, "Height": 1000, "PixelSize": "pix1x1", "PixelSpacing": 0, "Lines": ["progress"],
    "AnimationDelay": 10, "AnimationRepeating": )" + (repeating ? "true" : "false") + R"(, "VEDIridozav": "Mover" }}]})";
}

// A 9 by 7 display of 4 by 3 one-pixel dots, one pixel apart, inside a one-pixel margin:
// border shadow S and highlight H, background k, unlit dots o; its animator moves a lit dot.
const std::string kSmall = R"({"components": [
  {"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}},
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 9, "Height": 7, "BorderSpace": 1, "BorderStyle": "bsLowered", "Color": "clBlack",
    "PixelSize": "pix1x1", "PixelSpacing": 1, "PixelOff": "clRed", "Intensity": 127,
    "Font": {"Color": "clLime"}, "DisplayMode": "dmBitmap", "AnimationDelay": 120,
    "Bitmap": {"Rows": ["#"]}, "VEDIridozav": "Mover", "AnimationRepeating": true }}]})";

const std::vector<std::string> kSmallPicture = {
    "SSSSSSSSS",
    "S#kokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "HHHHHHHHH",
};

const std::map<std::uint32_t, char> kLegend = {
    {0x000000, 'k'}, {0xFF0000, 'o'}, {0xFFFFFF, 'H'}, {0x808080, 'S'}, {0x808000, '#'}};

// The frames a terminal was shown, as pictures of legend letters ('?' for another colour): the
// colours of the half blocks, upper pixel in the foreground and lower in the background, a
// lower one on the terminal's own background left out. A cursor moved up starts a new frame.
std::vector<std::vector<std::string>> Frames(const std::string& text)
{
    std::vector<std::vector<std::string>> frames(1);
    std::array<std::int64_t, 2> colour = {-1, -1}; // foreground, background; -1 the terminal's own
    std::string upper, lower;
    const auto letter = [](std::int64_t c) {
        const auto it = kLegend.find(static_cast<std::uint32_t>(c));
        return it == kLegend.end() ? '?' : it->second;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            const std::size_t end = text.find_first_of("ABCDHJKhlm", i + 2);
            const std::string params = text.substr(i + 2, end - i - 2);
            const char command = text[end];
            i = end + 1;
            if (command == 'A' && !frames.back().empty())
                frames.emplace_back();
            if (command != 'm')
                continue;
            int r = 0, g = 0, b = 0, layer = 0;
            if (std::sscanf(params.c_str(), "%d;2;%d;%d;%d", &layer, &r, &g, &b) == 4 && (layer == 38 || layer == 48))
                colour[layer == 38 ? 0 : 1] = r << 16 | g << 8 | b;
            else if (params == "49")
                colour[1] = -1;
            else if (params == "0")
                colour = {-1, -1};
        } else if (text.compare(i, 3, "\u2580") == 0) {
            upper += letter(colour[0]);
            lower += colour[1] == -1 ? ' ' : letter(colour[1]);
            i += 3;
        } else {
            if (text[i] == '\n' && !upper.empty()) {
                frames.back().push_back(upper);
                if (lower.find_first_not_of(' ') != std::string::npos)
                    frames.back().push_back(lower);
                upper.clear();
                lower.clear();
            }
            ++i;
        }
    }
    if (frames.back().empty())
        frames.pop_back();
    return frames;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class Terminal : public test::ToolTest {
protected:
    Terminal() : ToolTest("dotlume-term-") {}

    // Runs shell (which names the tool as $R) on a terminal of cols by rows: both of its
    // output streams go to the terminal, whose every byte is returned.
    Result OnTerminal(const std::string& shell, int cols = 80, int rows = 24)
    {
        const std::string inner = "stty cols " + std::to_string(cols) + " rows " + std::to_string(rows) +
                                  "; R=" + Quote(DOTLUME_RENDER) + "; " + shell;
        const std::string cmd = "script -qec " + Quote(inner) + " /dev/null < /dev/null > " + Quote(P("tty"));
        return Shell(cmd, P("tty"), "");
    }
};

// Two pixels a cell in their very colours, the cursor hidden while shown, and the terminal
// put back at the end: colours reset, cursor shown.
TEST_F(Terminal, TermShowsTheDisplayInHalfBlocksAndRestoresTheTerminal)
{
    const Result r = OnTerminal(Command({"--term", Write("small.json", kSmall)}));
    ASSERT_EQ(r.Code, 0) << r.Out;
    EXPECT_EQ(Frames(r.Out), (std::vector<std::vector<std::string>>{kSmallPicture})) << r.Out;
    EXPECT_TRUE(r.Out.starts_with("\x1b[?25l")) << r.Out;
    EXPECT_TRUE(r.Out.ends_with("\x1b[0m\x1b[?25h")) << r.Out;
}

// Too large for the terminal, the picture shrinks by whole pixels, each cell the mean of its
// block: 9 by 7 into 5 columns and 3 rows (one kept free) takes halving.
TEST_F(Terminal, TermShrinksAPictureToFitTheTerminal)
{
    const Result r = OnTerminal(Command({"--term", Write("small.json", kSmall)}), 5, 4);
    ASSERT_EQ(r.Code, 0) << r.Out;
    const auto frames = Frames(r.Out);
    ASSERT_EQ(frames.size(), 1u) << r.Out;
    EXPECT_EQ(frames[0].size(), 4u) << r.Out;
    EXPECT_EQ(frames[0][0].size(), 5u) << r.Out;
    // The top left block: shadow three times and a lit dot, (128 * 3 + 128) / 4 red and green.
    EXPECT_TRUE(r.Out.starts_with("\x1b[?25l\x1b[38;2;128;128;96m")) << r.Out;
}

// --crop takes dots 1 to 3 of the second and third rows, from the first dot's top-left pixel
// to the last one's bottom-right.
TEST_F(Terminal, CropShowsOnlyItsDots)
{
    const Result r = OnTerminal(Command({"--crop", "1,1,3,2", "--term", Write("small.json", kSmall)}));
    ASSERT_EQ(r.Code, 0) << r.Out;
    EXPECT_EQ(Frames(r.Out), (std::vector<std::vector<std::string>>{{"okoko", "kkkkk", "okoko"}})) << r.Out;
}

// With --ticks, one frame after another in place, each shown for its delay.
TEST_F(Terminal, TermAnimatesInRealTime)
{
    const Result r = OnTerminal(Command({"--term", "--ticks", "3", Write("small.json", kSmall)}));
    ASSERT_EQ(r.Code, 0) << r.Out;
    const auto frames = Frames(r.Out);
    ASSERT_EQ(frames.size(), 4u) << r.Out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string dots = "SokokokoH";
        dots[1 + 2 * i] = '#';
        EXPECT_EQ(frames[i][1], dots) << i;
    }
    EXPECT_GE(r.Seconds, 0.36); // three frames of 120 ms before the last
    EXPECT_TRUE(r.Out.ends_with("\x1b[0m\x1b[?25h")) << r.Out;
}

// Stopped by a signal mid-animation, the tool puts the terminal back, writes none of its
// files, and ends by that signal.
TEST_F(Terminal, TermRestoresTheTerminalWhenInterrupted)
{
    const std::string desc = Write("small.json", kSmall);
    for (const char* sig : {"INT", "TERM"}) {
        SCOPED_TRACE(sig);
        const Result r = OnTerminal("timeout --preserve-status -s " + std::string(sig) + " 1 " +
                                    Command({"--term", "--ticks", "1000", "--gif", P("a.gif"), desc}) +
                                    "; echo \"status $?\"");
        EXPECT_LT(r.Seconds, 10);
        const std::string end = std::string("\x1b[0m\x1b[?25hstatus ") + (sig[0] == 'I' ? "130" : "143") + "\r\n";
        EXPECT_TRUE(r.Out.ends_with(end)) << r.Out;
        EXPECT_GE(Frames(r.Out).size(), 3u);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{"small.json", "tty"}));
    }
}

// A long run shows its ticks, frames and time in one line redrawn in place a few times a
// second and ended with a newline; the same run into a pipe or file shows none of it.
TEST_F(Terminal, ALongRunShowsProgressOnATerminalOnly)
{
    const std::string desc = Write("large.json", Large());
    const std::vector<std::string> args = {"--ticks", "60", "--gif", P("a.gif"), desc};
    const Result r = OnTerminal(Command(args));
    ASSERT_EQ(r.Code, 0) << r.Out;
    EXPECT_NE(r.Out.find("\rdotlume-render: tick "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" of 60, "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" frames written, "), std::string::npos) << r.Out;
    // The last state, then the terminal's newline (\r\n), and nothing after it.
    const std::string last = "\rdotlume-render: tick 60 of 60, 61 frames written, ";
    const auto at = r.Out.rfind(last);
    ASSERT_NE(at, std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find('\n', at), r.Out.size() - 1) << r.Out;
    EXPECT_TRUE(r.Out.ends_with(" s\x1b[K\r\n")) << r.Out;
    // At most four a second, and the last.
    EXPECT_LE(Count(r.Out, "\rdotlume-render"), static_cast<std::size_t>(r.Seconds * 4) + 2) << r.Out;

    const Result piped = Run(args);
    EXPECT_EQ(piped.Code, 0);
    EXPECT_EQ(piped.Err, "");
    EXPECT_GT(piped.Seconds, 0.5) << "too short a run to have shown progress";
}

// A message of a tick goes on a line of its own, not into the progress line.
TEST_F(Terminal, AMessageDuringProgressClearsTheLineFirst)
{
    // The error comes once the line is up (its ticks take well over the half second before the
    // line is first drawn), and ends the animation.
    std::string code = "[";
    for (int i = 0; i < 400; ++i)
        code += "\"[HorzScroll(1); ]\", ";
    code += "\"[HorzScroll(x); ]\"]";
    const Result r = OnTerminal(Command({"--ticks", "800", "--png", P("a.png"), Write("fail.json", Large(code, false))}));
    ASSERT_EQ(r.Code, 0) << r.Out;
    const auto progress = r.Out.find("\rdotlume-render: tick ");
    ASSERT_NE(progress, std::string::npos) << r.Out;
    // Every error after the first drawing starts on a cleared line.
    const std::string error = "dotlume-render: " + P("fail.json") + ": Board: Mover line 400:";
    std::size_t cleared = 0, after = 0;
    for (auto at = r.Out.find(error, progress); at != std::string::npos; at = r.Out.find(error, at + 1)) {
        ++after;
        if (r.Out.compare(at - 4, 4, "\r\x1b[K") == 0 || r.Out.compare(at - 2, 2, "\r\n") == 0)
            ++cleared;
    }
    EXPECT_GT(after, 0u) << r.Out;
    EXPECT_EQ(cleared, after) << r.Out;
}

// A write that fails mid-run ends it with its message on a line of its own.
TEST_F(Terminal, AFailedWriteDuringProgressClearsTheLineFirst)
{
    fs::create_directory(dir / "frames");
    fs::create_symlink("/dev/full", dir / "frames" / "frame-000150.png");
    const Result r = OnTerminal(Command({"--ticks", "200", "--frames", P("frames"), Write("large.json", Large())}));
    ASSERT_EQ(r.Code, 1) << r.Out;
    const std::string error = "dotlume-render: cannot write " + P("frames/frame-000150.png");
    const auto at = r.Out.find(error);
    ASSERT_NE(at, std::string::npos) << r.Out;
    if (r.Out.find("\rdotlume-render: tick ") == std::string::npos) {
        GTEST_SKIP() << "the run failed before the progress line was up";
    }
    EXPECT_EQ(r.Out.compare(at - 4, 4, "\r\x1b[K"), 0) << r.Out;
}

} // namespace
} // namespace dotlume::render
