#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Dotlume/Properties.h"
#include "Dotlume/Version.h"
#include "GifFixtures.h"
#include "PngFixtures.h"
#include "Tools/Image.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;

// A 9 by 7 display of 4 by 3 one-pixel dots, one pixel apart, inside a one-pixel margin:
// border shadow S and highlight H, background k, unlit dots o, lit dots #.
const std::string kSmall = R"({"components": [
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 9, "Height": 7, "BorderSpace": 1, "BorderStyle": "bsLowered", "Color": "clBlack",
    "PixelSize": "pix1x1", "PixelSpacing": 1, "PixelOff": "clRed", "Intensity": 127,
    "Font": {"Color": "clLime"}, "DisplayMode": "dmBitmap", "AnimationDelay": 120 }},
  {"name": "Second", "class": "TDotlume", "properties": { "Width": 20, "Height": 20 }}]})";

const std::vector<std::string> kSmallPicture = {
    "SSSSSSSSS",
    "SokokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "SkkkkkkkH",
    "SokokokoH",
    "HHHHHHHHH",
};

struct Result {
    int Code = -1;
    std::string Out;
    std::string Err;
};

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("dotlume-render-") + info->name() + "-" +
                                           std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir);
    }

    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }

    // Runs the renderer with args; stdinFile, when given, becomes its standard input. Shell
    // commands in prefix run first (limits, traps).
    Result Run(const std::vector<std::string>& args, const fs::path& stdinFile = {}, const std::string& prefix = "")
    {
        std::string cmd = prefix + Quote(DOTLUME_RENDER);
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        if (!stdinFile.empty())
            cmd += " < " + Quote(stdinFile.string());
        cmd += " > " + Quote((dir / "stdout").string()) + " 2> " + Quote((dir / "stderr").string());
        const int status = std::system(cmd.c_str());
        Result r;
        r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = Slurp(dir / "stdout");
        r.Err = Slurp(dir / "stderr");
        return r;
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// The picture with one letter per known colour, '?' for any other.
std::vector<std::string> Letters(const RgbImage& image, const std::map<std::uint32_t, char>& legend)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.Height; ++y) {
        std::string row;
        for (int x = 0; x < image.Width; ++x) {
            const auto it = legend.find(image.At(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The lit colour of red unlit dots under a lime font at intensity 127.
constexpr std::uint32_t kLit = 0x808000;

const std::map<std::uint32_t, char> kLegend = {
    {0x000000, 'k'}, {0xFF0000, 'o'}, {0xFFFFFF, 'H'}, {0x808080, 'S'}, {0x0000FF, 'b'}};

struct Gif {
    int Frames = 0;
    int Width = 0;
    int Height = 0;
    std::vector<int> Delays;
    bool Loops = false;
};

Gif ReadGif(const std::string& path)
{
    Gif g;
    const test::GifFile file = test::ReadGifFile(path);
    if (!file)
        return g;
    GifFileType* f = file.get();
    g.Frames = f->ImageCount;
    g.Width = f->SWidth;
    g.Height = f->SHeight;
    for (int i = 0; i < f->ImageCount; ++i) {
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(f, i, &gcb);
        g.Delays.push_back(gcb.DelayTime);
        const SavedImage& s = f->SavedImages[i];
        for (int e = 0; e < s.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = s.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                g.Loops = true;
        }
    }
    return g;
}

TEST_F(RenderTool, PngShowsBorderBackgroundAndDotsAtTheFittedSize)
{
    const auto desc = Write("small.json", kSmall);
    const Result r = Run({"--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), kSmallPicture);

    // Standard input gives the same frame; a size that does not fit whole dots is fitted.
    const Result fromStdin = Run({"--set", "Width=10", "--png", P("stdin.png"), "-"}, desc);
    ASSERT_EQ(fromStdin.Code, 0) << fromStdin.Err;
    EXPECT_EQ(Letters(ReadPng(P("stdin.png")), kLegend), kSmallPicture);
}

TEST_F(RenderTool, SetOverridesTheDescriptionInOrder)
{
    const auto desc = Write("small.json", kSmall);
    // A bare word is a string; later settings win; a size change refits the frame.
    const Result r = Run({"--set", "Color=clWhite", "--set", "Color=\"clBlue\"", "--set", "BorderStyle=bsNone",
                          "--set", "PixelSpacing=0", "--set", "Height=5", "--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), (std::vector<std::string>{
                                                           "bbbbbbbbb",
                                                           "booooooob",
                                                           "booooooob",
                                                           "booooooob",
                                                           "bbbbbbbbb",
                                                       }));

    const Result other = Run({"--display", "Second", "--png", P("second.png"), desc.string()});
    ASSERT_EQ(other.Code, 0) << other.Err;
    const RgbImage second = ReadPng(P("second.png"));
    EXPECT_NE(second.Width, 9);
}

TEST_F(RenderTool, CheckPassesOnItsOwnFrameAndMarksEveryDifferingPixel)
{
    const auto desc = Write("small.json", kSmall);
    ASSERT_EQ(Run({"--png", P("ref.png"), desc.string()}).Code, 0);

    const Result same = Run({"--check", P("ref.png"), desc.string()});
    EXPECT_EQ(same.Code, 0) << same.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));

    // A white background changes exactly the 23 background pixels between the dots.
    const Result changed = Run({"--set", "Color=clWhite", "--check", P("ref.png"), desc.string()});
    EXPECT_EQ(changed.Code, 1);
    EXPECT_NE(changed.Err.find("23 of 63 pixels differ"), std::string::npos) << changed.Err;
    EXPECT_NE(changed.Err.find(P("ref.png")), std::string::npos) << changed.Err;
    const RgbImage diff = ReadPng(P("ref.png.diff.png"));
    std::vector<std::string> marks;
    for (int y = 0; y < diff.Height; ++y) {
        std::string row;
        for (int x = 0; x < diff.Width; ++x)
            row += diff.At(x, y) == 0xFF0000 ? 'X' : '.';
        marks.push_back(row);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{
                         ".........",
                         "..X.X.X..",
                         ".XXXXXXX.",
                         "..X.X.X..",
                         ".XXXXXXX.",
                         "..X.X.X..",
                         ".........",
                     }));

    // A frame of another size differs everywhere the sizes do not share.
    const Result resized = Run({"--set", "Width=13", "--check", P("ref.png"), desc.string()});
    EXPECT_EQ(resized.Code, 1);
    EXPECT_NE(resized.Err.find("the reference 9x7"), std::string::npos) << resized.Err;
}

TEST_F(RenderTool, CheckToleratesUpToNPixelsAndUpdatesItsReference)
{
    const auto desc = Write("small.json", kSmall);
    // --update writes a reference that is not there yet, and removes a stale difference picture.
    Write("ref.png.diff.png", "stale");
    const Result made = Run({"--check", P("ref.png"), "--update", desc.string()});
    ASSERT_EQ(made.Code, 0) << made.Err;
    EXPECT_EQ(Letters(ReadPng(P("ref.png")), kLegend), kSmallPicture);
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));

    // A white background differs in 23 pixels: a tolerance of 23 passes, of 22 fails.
    const std::vector<std::string> white = {"--set", "Color=clWhite", "--check", P("ref.png")};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = white;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(desc.string());
        return Run(args);
    };
    const Result tight = with({"--tolerance", "22"});
    EXPECT_EQ(tight.Code, 1);
    EXPECT_NE(tight.Err.find("23 of 63 pixels differ (22 allowed)"), std::string::npos) << tight.Err;
    EXPECT_TRUE(fs::exists(dir / "ref.png.diff.png"));
    const Result loose = with({"--tolerance=23"});
    EXPECT_EQ(loose.Code, 0) << loose.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png")) << "a pass leaves no stale difference picture";

    // Another size fails whatever the tolerance.
    EXPECT_EQ(Run({"--set", "Width=13", "--check", P("ref.png"), "--tolerance", "1000", desc.string()}).Code, 1);

    // --update refreshes the reference from the frame; the next check passes without tolerance.
    const Result updated = with({"--update"});
    EXPECT_EQ(updated.Code, 0) << updated.Err;
    EXPECT_FALSE(fs::exists(dir / "ref.png.diff.png"));
    EXPECT_EQ(with({}).Code, 0);
    EXPECT_EQ(Run({"--check", P("ref.png"), desc.string()}).Code, 1);
}

TEST_F(RenderTool, ASetThatChangesNothingIsWarnedOf)
{
    const auto desc = Write("small.json", kSmall);
    const Result idle = Run({"--set", "PixelWidth=5", "--set", "PixelHeight=3", "--png", P("idle.png"), desc.string()});
    EXPECT_EQ(idle.Code, 0) << idle.Err;
    EXPECT_NE(idle.Err.find("small.json: warning: --set PixelWidth has no effect: PixelSize is pix1x1, not pixCustom"),
              std::string::npos)
        << idle.Err;
    EXPECT_NE(idle.Err.find("--set PixelHeight has no effect"), std::string::npos) << idle.Err;
    EXPECT_EQ(ReadPng(P("idle.png")).Width, 9);

    // Under pixCustom, set before or after, the size counts and nothing is said.
    for (const std::vector<std::string>& order : {std::vector<std::string>{"PixelSize=pixCustom", "PixelWidth=2"},
                                                  std::vector<std::string>{"PixelWidth=2", "PixelSize=pixCustom"}}) {
        const Result custom = Run({"--set", order[0], "--set", order[1], "--png", P("custom.png"), desc.string()});
        EXPECT_EQ(custom.Code, 0) << custom.Err;
        EXPECT_EQ(custom.Err, "") << order[0];
    }
}

TEST_F(RenderTool, GifHoldsTheStartFrameAndOneFramePerTickAndLoops)
{
    const auto desc = Write("small.json", kSmall);
    const Result r = Run({"--ticks", "3", "--gif", P("a.gif"), "--frames", P("frames"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 4);
    EXPECT_EQ(g.Width, 9);
    EXPECT_EQ(g.Height, 7);
    EXPECT_TRUE(g.Loops);
    EXPECT_EQ(g.Delays, (std::vector<int>{12, 12, 12, 12}));
    for (const char* name : {"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png"})
        EXPECT_TRUE(fs::exists(dir / "frames" / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "frames" / "frame-000004.png"));
}

TEST_F(RenderTool, DemoDescriptionRendersAsItStands)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    const Result r = Run({"--ticks", "12", "--gif", P("waving.gif"), "--png", P("last.png"), demo});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("waving.gif"));
    EXPECT_EQ(g.Frames, 13);
    EXPECT_EQ(g.Width, 755);
    EXPECT_EQ(g.Height, 215);
    EXPECT_EQ(g.Delays.front(), 5); // AnimationDelay 51 ms
}

// The small display showing a bitmap with one lit pixel, scrolled by an animator.
std::string Scrolled(const std::string& code, bool repeating)
{
    std::string d = kSmall;
    const std::string props = R"("AnimationDelay": 120 )";
    d.replace(d.find(props), props.size(),
              R"("AnimationDelay": 120, "Bitmap": {"Rows": ["#"]}, "VEDIridozav": "Mover", "AnimationRepeating": )" +
                  std::string(repeating ? "true" : "false"));
    const std::string second = R"({"name": "Second")";
    d.replace(d.find(second), second.size(),
              R"({"name": "Mover", "class": "TVEDIridozav", "properties": {"Code": )" + code + "}},\n  " + second);
    return d;
}

// Lit dots read from a frame of the small display, left pixels in: '#' lit, '.' unlit.
std::vector<std::string> Dots(const RgbImage& frame, int left = 0)
{
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r) {
        std::string row;
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t px = frame.At(left + 1 + 2 * c, 1 + 2 * r);
            row += px == 0xFF0000 ? '.' : px == kLit ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Frames store what changed over the one before, and decode to the very frames: the demo's
// wave, a still display, a tick that lights the dots in a colour the first frame lacks.
TEST_F(RenderTool, GifFramesStoreOnlyWhatChangedAndDecodeToEveryFrame)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    const auto still = Write("still.json", kSmall);
    const auto recolour =
        Write("recolour.json", Scrolled(R"(["[HorzScroll(1); ]", "[SetIntensity(255); ]", "[VertScroll(1); ]"])", true));
    struct Case {
        std::string Name, Description;
        int Ticks;
    };
    const std::vector<Case> cases = {{"demo", demo, 12}, {"still", still.string(), 3}, {"recolour", recolour.string(), 5}};
    for (const Case& c : cases) {
        const std::string frames = P(c.Name + "-frames"), gif = P(c.Name + ".gif");
        const Result r = Run({"--ticks", std::to_string(c.Ticks), "--gif", gif, "--frames", frames, c.Description});
        ASSERT_EQ(r.Code, 0) << c.Name << ": " << r.Err;
        const test::Composited got = test::Composite(gif);
        ASSERT_EQ(got.Frames.size(), static_cast<std::size_t>(c.Ticks + 1)) << c.Name;
        for (std::size_t i = 0; i < got.Frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06zu.png", i);
            EXPECT_TRUE(got.Frames[i] == ReadPng(frames + name)) << c.Name << " frame " << i;
        }
        const RgbImage first = got.Frames.front();
        EXPECT_EQ(got.Rects.front(), (std::array<int, 4>{0, 0, first.Width, first.Height})) << c.Name;
        if (c.Name == "still") {
            for (std::size_t i = 1; i < got.Rects.size(); ++i)
                EXPECT_EQ(got.Rects[i], (std::array<int, 4>{0, 0, 1, 1})) << "still frame " << i;
        }
        if (c.Name == "recolour") { // one dot moves: the rectangle holds its old and new place
            EXPECT_EQ(got.Rects[1], (std::array<int, 4>{1, 1, 3, 1})) << "the first scroll";
            EXPECT_GT(got.LocalMaps, 0) << "the brighter dots are colours of a map of their own";
        }
    }
    // The demo's picture as the README shows it, at most half the size of whole frames.
    EXPECT_LE(fs::file_size(dir / "demo.gif"), 22573u);
}

TEST_F(RenderTool, TicksMoveTheScrolledBitmapOneFramePerTick)
{
    const auto desc = Write("scroll.json", Scrolled(R"(["[HorzScroll(1); VertScroll(1); ]"])", true));
    const Result r = Run({"--ticks", "2", "--frames", P("frames"), "--png", P("last.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::vector<std::vector<std::string>> expected = {
        {"#...", "....", "...."},
        {"....", ".#..", "...."},
        {"....", "....", "..#."},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Dots(ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"))), expected[i]) << "frame " << i;
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), expected.back());
    EXPECT_EQ(ReadPng(P("last.png")), ReadPng(P("frames/frame-000002.png")));
}

// The small display's properties under another name and place, and more.
std::string SmallAt(const std::string& name, int left, int top, const std::string& more = "")
{
    std::string props = kSmall.substr(kSmall.find(R"("Width": 9)"));
    props = props.substr(0, props.find(R"(, "AnimationDelay")"));
    if (more.find("AnimationDelay") == std::string::npos)
        props += R"(, "AnimationDelay": 120)";
    return R"({"name": ")" + name + R"(", "class": "TDotlume", "properties": {)" + props + R"(, "Left": )" +
           std::to_string(left) + R"(, "Top": )" + std::to_string(top) + more + "}}";
}

// Every visible display at its place, a later one over an earlier one, cut at the picture's
// edge, on the face colour c; the picture reaches as far as the displays do.
TEST_F(RenderTool, AllShowsEveryDisplayAtItsPlace)
{
    const auto desc = Write("four.json", R"({"components": [)" + SmallAt("Board", 1, 0) + ", " + SmallAt("Over", 6, 3) +
                                             ", " + SmallAt("Cut", -5, 8) + ", " +
                                             SmallAt("Hidden", 40, 40, R"(, "Visible": false)") + "]}");
    const Result r = Run({"--all", "--png", P("all.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    std::map<std::uint32_t, char> legend = kLegend;
    legend[0xC0C0C0] = 'c';
    const std::vector<std::string> expected = {
        "cSSSSSSSSSccccc",
        "cSokokokoHccccc",
        "cSkkkkkkkHccccc",
        "cSokokSSSSSSSSS",
        "cSkkkkSokokokoH",
        "cSokokSkkkkkkkH",
        "cHHHHHSokokokoH",
        "ccccccSkkkkkkkH",
        "SSSSccSokokokoH",
        "okoHccHHHHHHHHH",
        "kkkHccccccccccc",
        "okoHccccccccccc",
        "kkkHccccccccccc",
        "okoHccccccccccc",
        "HHHHccccccccccc",
    };
    EXPECT_EQ(Letters(ReadPng(P("all.png")), legend), expected);

    const auto none = Write("hidden.json", R"({"components": [)" + SmallAt("Hidden", 0, 0, R"(, "Visible": false)") + "]}");
    const Result empty = Run({"--all", "--png", P("none.png"), none.string()});
    EXPECT_EQ(empty.Code, 1);
    EXPECT_NE(empty.Err.find("hidden.json: --all: no visible display"), std::string::npos) << empty.Err;
    const auto far = Write("far.json", R"({"components": [)" + SmallAt("Far", 2000000000, 0) + "]}");
    const Result huge = Run({"--all", "--png", P("far.png"), far.string()});
    EXPECT_EQ(huge.Code, 1);
    EXPECT_NE(huge.Err.find("far.json: --all: the displays span 2000000009x7 pixels"), std::string::npos) << huge.Err;
    EXPECT_FALSE(fs::exists(dir / "far.png"));
}

// Two scrolling displays side by side, each with its own animator and delay.
std::string TwoScrolling(std::uint32_t fastMs, std::uint32_t slowMs)
{
    const auto scrolled = [](const std::string& name, int left, std::uint32_t delay) {
        return R"({"name": ")" + name + R"(Mover", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}}, )" +
               SmallAt(name, left, 0,
                       R"(, "AnimationDelay": )" + std::to_string(delay) + R"(, "Bitmap": {"Rows": ["#"]}, "VEDIridozav": ")" +
                           name + R"(Mover", "AnimationRepeating": true)");
    };
    return R"({"components": [)" + scrolled("Fast", 0, fastMs) + ", " + scrolled("Slow", 9, slowMs) + "]}";
}

// A tick goes to the next moment any display is due at, and each frame lasts until the next:
// at 40 ms the fast one, at 60 the slow one, at 80 the fast, at 120 both.
TEST_F(RenderTool, AllTicksEveryDisplayOnOneClock)
{
    const auto desc = Write("two.json", TwoScrolling(40, 60));
    const Result r = Run({"--all", "--ticks", "4", "--frames", P("frames"), "--gif", P("a.gif"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::vector<int> fast = {0, 1, 1, 2, 3}, slow = {0, 0, 1, 1, 2};
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const RgbImage frame = ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"));
        ASSERT_EQ(frame.Width, 18);
        EXPECT_EQ(Dots(frame, 0)[0].find('#'), static_cast<std::size_t>(fast[i])) << "frame " << i;
        EXPECT_EQ(Dots(frame, 9)[0].find('#'), static_cast<std::size_t>(slow[i])) << "frame " << i;
    }
    EXPECT_EQ(ReadGif(P("a.gif")).Delays, (std::vector<int>{4, 2, 2, 4, 4}));
}

// A display due in 46 days beside one due every millisecond: each tick fires the fast one
// once, never the billions of times a jump by the slow one's delay would.
TEST_F(RenderTool, AllBoundsATicksWorkWhateverTheDelays)
{
    const auto desc = Write("two.json", TwoScrolling(1, 4000000000u));
    const Result r = Run({"--all", "--ticks", "3", "--frames", P("frames"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    for (int i = 0; i <= 3; ++i) {
        const RgbImage frame = ReadPng(P("frames/frame-00000" + std::to_string(i) + ".png"));
        EXPECT_EQ(Dots(frame, 0)[0].find('#'), static_cast<std::size_t>(i)) << "frame " << i;
        EXPECT_EQ(Dots(frame, 9)[0].find('#'), 0u) << "frame " << i;
    }
}

TEST_F(RenderTool, GifDelaysFollowTheScriptAndTheRunEndsWhenTheAnimationStops)
{
    // Not repeating: the tick that runs the last line stops the animation and still gives a frame.
    const auto desc = Write("delays.json", Scrolled(R"(["[AnimationDelay(200); ]", "[AnimationDelay(30); ]"])", false));
    const Result r = Run({"--ticks", "5", "--gif", P("a.gif"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 3);
    EXPECT_EQ(g.Delays, (std::vector<int>{12, 20, 3}));
}

TEST_F(RenderTool, AScriptErrorIsReportedAndItsTickGivesTheLastFrame)
{
    const auto desc = Write("error.json", Scrolled(R"(["[HorzScroll(1); ]", "[HorzScroll(x); ]"])", true));
    const Result r = Run({"--ticks", "5", "--gif", P("a.gif"), "--png", P("last.png"), desc.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    // The file, the display, the animator and the failing line, then what is wrong, in English.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1),
              "dotlume-render: " + P("error.json") +
                  ": Board: Mover line 1: 'x' is not an integer\n");
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 3);
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), (std::vector<std::string>{".#..", "....", "...."}));

    // --strict fails the run once everything is written; a clean run stays 0.
    fs::remove(dir / "a.gif");
    fs::remove(dir / "last.png");
    const Result strict = Run({"--strict", "--ticks", "5", "--gif", P("a.gif"), "--png", P("last.png"), desc.string()});
    EXPECT_EQ(strict.Code, 1) << strict.Err;
    EXPECT_NE(strict.Err.find("Mover line 1: 'x'"), std::string::npos) << strict.Err;
    EXPECT_NE(strict.Err.find("error.json: 1 error in animation ticks (--strict)"), std::string::npos) << strict.Err;
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 3);
    EXPECT_EQ(Dots(ReadPng(P("last.png"))), (std::vector<std::string>{".#..", "....", "...."}));

    const auto clean = Write("clean.json", Scrolled(R"(["[HorzScroll(1); ]"])", true));
    const Result fine = Run({"--strict", "--ticks", "3", "--png", P("clean.png"), clean.string()});
    EXPECT_EQ(fine.Code, 0) << fine.Err;
    EXPECT_EQ(fine.Err, "");
}

// The script's argument is the 8-bit e acute of the component; stderr carries it as UTF-8.
TEST_F(RenderTool, AScriptErrorShowsTheScriptsTextInUtf8)
{
    const auto desc = Write("accent.json", Scrolled(R"(["[HorzScroll(\u00e9); ]"])", true));
    const Result r = Run({"--ticks", "2", "--png", P("out.png"), desc.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("accent.json: Board: Mover line 0: '\u00e9' is not an integer"),
              std::string::npos)
        << r.Err;
}

struct ExitCase {
    const char* Name;
    std::vector<std::string> Args; // "DESC" stands for the small description, "BAD" for a broken one
    int Code;
    std::vector<std::string> ErrHas;
    std::string Stdin{};
};

TEST_F(RenderTool, ThemeAppliesBeforeTheSetsAndListsTheThemes)
{
    const auto desc = Write("small.json", kSmall);
    // oled-blue: black background and no bevel; the set's unlit colour wins over the theme's.
    const Result r = Run({"--set", "PixelOff=clRed", "--theme", "oled-blue", "--png", P("out.png"), desc.string()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Letters(ReadPng(P("out.png")), kLegend), (std::vector<std::string>{
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                           "kokokokok",
                                                           "kkkkkkkkk",
                                                       }));

    // One a line, the name first, without a description.
    const Result list = Run({"--theme", "list"});
    ASSERT_EQ(list.Code, 0) << list.Err;
    std::istringstream lines(list.Out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(names.front(), "classic");
    for (const char* name : {"lcd-green", "lcd-blue", "led-amber", "led-red", "led-green", "oled-white", "oled-blue",
                             "vfd-cyan"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    const Result unknown = Run({"--theme", "plasma", desc.string()});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_NE(unknown.Err.find("unknown theme 'plasma' (--theme list prints the themes)"), std::string::npos)
        << unknown.Err;
}

TEST_F(RenderTool, ExitCodesAndMessages)
{
    const std::string desc = Write("small.json", kSmall).string();
    const std::string bad = Write("bad.json", R"({"components": [{"name": "Board", "class": "TDotlume",
        "properties": {"PixelShape": "psOval"}}]})").string();
    Write("notpng.png", "not a picture");
    const std::string png = test::EncodePng({.Width = 9, .Height = 7, .Samples = std::vector<std::uint16_t>(189, 3)});
    Write("truncated.png", png.substr(0, png.size() / 2));
    fs::create_directory(dir / "dir.png");
    const std::vector<ExitCase> cases = {
        {"no description", {}, 2, {"no description given", "--help shows the usage"}},
        {"two descriptions", {"DESC", "DESC"}, 2, {"more than one description"}},
        {"unknown option", {"--frobnicate", "DESC"}, 2, {"unknown option '--frobnicate'"}},
        {"no output", {"DESC"}, 2, {"no output: give --png, --frames, --gif, --term or --check"}},
        {"no output with ticks and sets", {"--ticks", "3", "--set", "Color=clRed", "DESC"}, 2, {"no output"}},
        {"--update without --check", {"--update", "--png", "OUT", "DESC"}, 2, {"--update needs --check"}},
        {"--tolerance without --check", {"--tolerance", "3", "--png", "OUT", "DESC"}, 2, {"--tolerance needs --check"}},
        {"bad tolerance", {"--tolerance", "many", "--check", "OUT", "DESC"}, 2, {"--tolerance takes a whole number"}},
        {"missing value", {"DESC", "--png"}, 2, {"--png needs a value"}},
        {"empty value after =", {"--png=", "DESC"}, 2, {"--png needs a value"}},
        {"empty value apart", {"--display", "", "--png", "OUT", "DESC"}, 2, {"--display needs a value"}},
        {"flag given a value", {"--strict=1", "--png", "OUT", "DESC"}, 2, {"--strict takes no value"}},
        {"unknown short option", {"-x", "--png", "OUT", "DESC"}, 2, {"unknown option '-x'"}},
        {"unknown option with value", {"--frob=3", "--png", "OUT", "DESC"}, 2, {"unknown option '--frob'"}},
        // After "--" everything is a description, even what looks like an option.
        {"options ended", {"--png", "OUT", "--", "-h"}, 1, {"-h: cannot open"}},
        {"options ended, two", {"--png", "OUT", "DESC", "--", "--png"}, 2, {"more than one description"}},
        {"negative ticks", {"--ticks", "-1", "DESC"}, 2, {"--ticks takes a whole number"}},
        {"too many ticks", {"--ticks", "100001", "DESC"}, 2, {"--ticks takes a whole number"}},
        {"set without =", {"--set", "Color", "DESC"}, 2, {"--set takes PROP=VALUE"}},
        {"missing file", {"--png", "OUT", P("none.json")}, 1, {P("none.json"), "cannot open: No such file"}},
        {"directory", {"--png", "OUT", dir.string()}, 1, {dir.string() + ": is a directory"}},
        {"standard input a directory", {"--png", "OUT", "-"}, 1, {"<stdin>: is a directory, not a description"}, "/"},
        {"bad description", {"--png", "OUT", "BAD"}, 1, {"bad.json", "Board.PixelShape", "psOval"}},
        {"unknown display", {"--display", "Nope", "--png", "OUT", "DESC"}, 1, {"small.json", "no TDotlume named 'Nope'"}},
        {"bad --set value", {"--set", "PixelSize=huge", "--png", "OUT", "DESC"}, 1, {"small.json", "Board.PixelSize", "huge"}},
        {"unknown property", {"--set", "Colour=clRed", "--png", "OUT", "DESC"}, 1, {"Board.Colour"}},
        // A value that starts like JSON must be JSON; a bare word is a string.
        {"--set open object", {"--set", "Font={\"Color\": ", "--png", "OUT", "DESC"}, 1, {"--set Font={\"Color\": : not valid JSON"}},
        {"--set open list", {"--set", "Lines=[\"a\",", "--png", "OUT", "DESC"}, 1, {"--set Lines=[\"a\",: not valid JSON"}},
        {"--set open string", {"--set", "Color=\"clRed", "--png", "OUT", "DESC"}, 1, {"--set Color=\"clRed: not valid JSON"}},
        {"--set number and more", {"--set", "Width=12px", "--png", "OUT", "DESC"}, 1, {"--set Width=12px: not valid JSON"}},
        {"--set minus alone", {"--set", "Width=-", "--png", "OUT", "DESC"}, 1, {"--set Width=-: not valid JSON"}},
        {"--set two words", {"--set", "Enabled=true false", "--png", "OUT", "DESC"}, 1, {"--set Enabled=true false: not valid JSON"}},
        {"--set bare word", {"--set", "Color=nullish", "--png", "OUT", "DESC"}, 1, {"Board.Color", "nullish"}},
        {"reference missing", {"--check", P("none.png"), "DESC"}, 1, {P("none.png") + ": cannot open: No such file"}},
        {"reference not a PNG", {"--check", P("notpng.png"), "DESC"}, 1, {P("notpng.png") + ": not a PNG file"}},
        {"reference truncated", {"--check", P("truncated.png"), "DESC"}, 1, {P("truncated.png") + ": the PNG is truncated"}},
        {"reference a directory", {"--check", P("dir.png"), "DESC"}, 1, {P("dir.png") + ": is a directory"}},
        {"unwritable output", {"--png", P("no/such/dir/out.png"), "DESC"}, 1,
         {"cannot write " + P("no/such/dir/out.png") + ": No such file or directory"}},
        {"output a directory", {"--gif", P("dir.png"), "DESC"}, 1, {"cannot write " + P("dir.png") + ": Is a directory"}},
        {"renders", {"--png", "OUT", "DESC"}, 0, {}},
    };
    for (const ExitCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.Args)
            args.push_back(a == "DESC" ? desc : a == "BAD" ? bad : a == "OUT" ? P("out.png") : a);
        const Result r = Run(args, c.Stdin);
        EXPECT_EQ(r.Code, c.Code) << c.Name << ": " << r.Err;
        for (const std::string& part : c.ErrHas)
            EXPECT_NE(r.Err.find(part), std::string::npos) << c.Name << ": " << r.Err;
        if (c.Code != 0) { // one clear line
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << c.Name << ": " << r.Err;
        }
    }

    const Result help = Run({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Out.rfind("usage: dotlume-render", 0), 0u);
    EXPECT_TRUE(help.Err.empty());
}

// The help, under either name, shows commands that run as printed; the version is the build's.
TEST_F(RenderTool, HelpShowsRunnableExamplesAndVersionIsTheProjects)
{
    const Result help = Run({"--help"});
    const Result h = Run({"-h"});
    ASSERT_EQ(help.Code, 0);
    EXPECT_EQ(h.Code, 0) << h.Err;
    EXPECT_EQ(h.Out, help.Out);
    // Even beside other options, and not taken as a file name.
    EXPECT_EQ(Run({"-h", "--png", P("x.png"), "nothing.json"}).Code, 0);
    EXPECT_FALSE(fs::exists(dir / "x.png"));

    std::istringstream lines(help.Out.substr(help.Out.find("\nExamples:\n")));
    std::vector<std::string> examples;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  dotlume-render "))
            examples.push_back(line.substr(sizeof "  dotlume-render " - 1));
    ASSERT_GE(examples.size(), 2u) << help.Out;
    const std::string source = DOTLUME_SOURCE_DIR;
    const std::string samples = "/usr/share/doc/Dotlume/"; // where the package puts the samples
    for (const std::string& example : examples) {
        // As printed, the samples from the source tree, writing into the test's directory.
        std::string cmd = "cd " + Quote(source) + " && " + Quote(DOTLUME_RENDER);
        std::istringstream words(example);
        for (std::string w; words >> w;)
            cmd += " " + Quote(w.starts_with(samples)                         ? source + "/" + w.substr(samples.size())
                               : w.ends_with(".png") || w.ends_with(".gif") ? P(w)
                                                                            : w);
        cmd += " 2> " + Quote(P("example.err"));
        EXPECT_EQ(std::system(cmd.c_str()), 0) << example << ": " << Slurp(dir / "example.err");
    }

    const Result v = Run({"--version"});
    EXPECT_EQ(v.Code, 0);
    EXPECT_EQ(v.Out, "dotlume-render " DOTLUME_VERSION "\n");
    EXPECT_EQ(v.Err, "");
}

// Every property of the table is listed after the examples, each with what it takes and its
// default; entries run on over lines indented past their names.
TEST_F(RenderTool, HelpListsTheDisplaysProperties)
{
    const Result help = Run({"--help"});
    ASSERT_EQ(help.Code, 0);
    const auto examples = help.Out.find("\nExamples:\n");
    const auto listed = help.Out.find("\nProperties for --set");
    ASSERT_NE(listed, std::string::npos) << help.Out;
    EXPECT_GT(listed, examples);
    std::map<std::string, std::string> entries; // name, its text on one line
    std::istringstream lines(help.Out.substr(listed + 1));
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  ") && line[2] != ' ') {
            std::istringstream words(line);
            words >> name;
            entries[name] = line.substr(2 + name.size());
        } else if (line.starts_with("    ") && !name.empty()) {
            entries[name] += " " + line.substr(line.find_first_not_of(' '));
        }
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(entries.size(), DisplayClass().Properties.size());
    for (const TPropertyInfo& p : DisplayClass().Properties) {
        SCOPED_TRACE(std::string(p.Name));
        const std::string& entry = entries[std::string(p.Name)];
        EXPECT_NE(entry.find("; default "), std::string::npos) << entry;
        for (std::string_view value : p.ValueNames)
            EXPECT_NE(entry.find(" " + std::string(value)), std::string::npos) << entry;
    }
    const std::map<std::string, std::string> exact = {
        {"PixelSize", "; default pix2x2"},
        {"PixelWidth", "integer from 1 to 127; default 2"},
        {"PixelOff", "default 11184810 (0x00AAAAAA)"},
        {"Lines", "lines: a list of strings; default []"},
        {"Hint", "text; default \"\""},
    };
    for (const auto& [property, text] : exact)
        EXPECT_NE(entries[property].find(text), std::string::npos) << property << ": " << entries[property];
}

// A device that refuses every write, as /dev/full does: a copy of it in the test's directory
// where the test may make one, else /dev/full itself for root. Empty when neither.
std::string FullDevice(const fs::path& dir)
{
    const std::string copy = (dir / "full").string();
    if (::mknod(copy.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        return copy;
    if (::geteuid() == 0 && ::access("/dev/full", W_OK) == 0)
        return "/dev/full";
    return "";
}

bool IsCharDevice(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The names in dir, sorted.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RenderTool, AFailedWriteRemovesNothingItDidNotMake)
{
    const auto desc = Write("small.json", kSmall).string();
    fs::create_symlink("/dev/full", dir / "full.png");
    fs::create_symlink("/dev/full", dir / "full.gif");
    fs::create_directory(dir / "frames");
    fs::create_symlink("/dev/full", dir / "frames" / "frame-000000.png");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Kept; // a link to /dev/full that must still be one
    } cases[] = {
        {"PNG through a link", {"--png", P("full.png")}, P("full.png")},
        {"one-frame GIF through a link", {"--gif", P("full.gif")}, P("full.gif")},
        {"frame through a link", {"--frames", P("frames")}, P("frames/frame-000000.png")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(desc);
        const Result r = Run(args);
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_NE(r.Err.find("cannot write " + c.Args[1]), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_TRUE(fs::is_symlink(c.Kept) && fs::read_symlink(c.Kept) == "/dev/full") << c.Name;
    }
    EXPECT_EQ(Names(dir / "frames"), std::vector<std::string>{"frame-000000.png"});

    // The device itself, written directly.
    const std::string full = FullDevice(dir);
    if (full.empty()) {
        GTEST_SKIP() << "no writable full device (needs root)";
    }
    for (const char* option : {"--png", "--gif"}) {
        const Result r = Run({option, full, desc});
        EXPECT_EQ(r.Code, 1) << option;
        EXPECT_NE(r.Err.find("cannot write " + full + ": No space left on device"), std::string::npos) << r.Err;
        EXPECT_TRUE(IsCharDevice(full)) << option << ": " << full << " is gone";
    }
}

TEST_F(RenderTool, WritesReplaceFilesWholeAndKeepLinks)
{
    const auto desc = Write("small.json", kSmall).string();
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    ASSERT_EQ(Run({"--png", P("direct.png"), desc}).Code, 0);

    // A link to a file: the file gets the picture, the link stays.
    Write("target.png", "old");
    fs::create_symlink("target.png", dir / "link.png");
    const Result linked = Run({"--png", P("link.png"), desc});
    ASSERT_EQ(linked.Code, 0) << linked.Err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(Slurp(dir / "target.png"), Slurp(dir / "direct.png"));

    // Writes that fail part way (a file size limit of 1 KiB) leave what was there.
    fs::create_directory(dir / "out");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } cases[] = {
        {"PNG", {"--png", P("out/old")}},
        {"GIF", {"--ticks", "12", "--gif", P("out/old")}},
    };
    for (const auto& c : cases) {
        Write("out/old", "what was there");
        std::vector<std::string> args = c.Args;
        args.push_back(demo);
        const Result r = Run(args, {}, "trap '' XFSZ; ulimit -f 2; ");
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_NE(r.Err.find("cannot write " + P("out/old") + ": File too large"), std::string::npos) << r.Err;
        EXPECT_EQ(Slurp(dir / "out/old"), "what was there") << c.Name;
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"old"}) << c.Name;
    }
}

TEST_F(RenderTool, AKilledRunLeavesTheTargetAsItWas)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    for (int sig : {SIGTERM, SIGKILL}) {
        const fs::path out = dir / ("out-" + std::to_string(sig));
        fs::create_directory(out);
        const std::string gif = (out / "a.gif").string();
        Write("out-" + std::to_string(sig) + "/a.gif", "an earlier GIF");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            ::execl(DOTLUME_RENDER, DOTLUME_RENDER, "--ticks", "100000", "--gif", gif.c_str(), demo.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Killed once the GIF is being written: a second file appears, or the first one changes.
        for (int i = 0; i < 400 && Names(out).size() < 2 && Slurp(gif) == "an earlier GIF"; ++i)
            ::usleep(25000);
        ::usleep(200000);
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(Slurp(gif), "an earlier GIF") << "signal " << sig;
        if (sig != SIGKILL) { // only a signal that lets it clean up
            EXPECT_EQ(Names(out), std::vector<std::string>{"a.gif"}) << "signal " << sig;
        }
    }
}

// A display that ticks every 49.7 days, beside one that would tick every millisecond.
TEST_F(RenderTool, TheRenderedDisplayAloneSetsTheWork)
{
    const auto desc = Write("slow.json", R"({"components": [
      {"name": "Board", "class": "TDotlume", "properties": {"Width": 9, "Height": 7, "AnimationDelay": 4294967295}},
      {"name": "Fast", "class": "TDotlume", "properties": {"AnimationDelay": 1, "AnimationEnabled": true}}]})");
    const Result r = Run({"--ticks", "1", "--gif", P("a.gif"), desc.string()}, {}, "timeout 60 ");
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Gif g = ReadGif(P("a.gif"));
    EXPECT_EQ(g.Frames, 2);
    EXPECT_EQ(g.Delays, (std::vector<int>{65535, 65535}));
}

TEST_F(RenderTool, AReferenceOfAnotherSizeFailsAtOnceWithADiffOfTheOverlap)
{
    const auto desc = Write("small.json", kSmall);
    // A million rows of one pixel compress to a few kilobytes.
    test::PngLayout tall{.Width = 1, .Height = 1000000, .Samples = std::vector<std::uint16_t>(3000000, 0)};
    test::SaveFile(P("tall.png"), test::EncodePng(tall));
    const Result r = Run({"--check", P("tall.png"), desc.string()});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(P("tall.png") + ": the frame is 9x7, the reference 1x1000000; 7 of 7 pixels differ in the 1x7 "
                                         "both have; marked in " + P("tall.png.diff.png")),
              std::string::npos)
        << r.Err;
    const RgbImage diff = ReadPng(P("tall.png.diff.png"));
    EXPECT_EQ(diff.Width, 1);
    EXPECT_EQ(diff.Height, 7);

    // Sizes that share no pixel: nothing to mark.
    fs::remove(dir / "tall.png.diff.png");
    test::SaveFile(P("empty.png"), test::EncodePng({.Width = 1, .Height = 1, .Samples = {0, 0, 0}}));
    const Result none = Run({"--set", "Width=0", "--check", P("empty.png"), desc.string()});
    EXPECT_EQ(none.Code, 1) << none.Err;
}

TEST_F(RenderTool, AReferenceIsComparedByTheValuesItStores)
{
    const auto desc = Write("small.json", kSmall);
    ASSERT_EQ(Run({"--png", P("ref.png"), desc.string()}).Code, 0);
    const RgbImage frame = ReadPng(P("ref.png"));
    // The same colours at 16 bits (v x 257), without a colour space chunk, and with an opaque alpha.
    test::PngLayout wide{.Width = frame.Width, .Height = frame.Height, .Depth = 16};
    test::PngLayout alpha{.Width = frame.Width, .Height = frame.Height, .ColorType = PNG_COLOR_TYPE_RGB_ALPHA};
    for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
        wide.Samples.push_back(static_cast<std::uint16_t>(frame.Pixels[i] * 257));
        alpha.Samples.push_back(frame.Pixels[i]);
        if (i % 3 == 2)
            alpha.Samples.push_back(255);
    }
    for (const auto& [name, layout] : {std::pair{"16-bit", wide}, std::pair{"alpha", alpha}}) {
        test::SaveFile(P("other.png"), test::EncodePng(layout));
        const Result r = Run({"--check", P("other.png"), desc.string()});
        EXPECT_EQ(r.Code, 0) << name << ": " << r.Err;
    }
}

TEST_F(RenderTool, AnOutputThatIsTheReferenceIsAUsageError)
{
    const auto desc = Write("small.json", kSmall).string();
    Write("ref.png", "the reference");
    fs::create_directory(dir / "frames");
    Write("frames/frame-000001.png", "the reference");
    fs::create_symlink("ref.png", dir / "link.png");
    fs::create_hard_link(dir / "ref.png", dir / "hard.png");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {"same name", {"--png", P("ref.png"), "--check", P("ref.png")}, "--png and --check name the same file"},
        {"another spelling", {"--png", P("frames/../ref.png"), "--check", P("ref.png")}, "--png and --check"},
        {"a link", {"--png", P("link.png"), "--check", P("ref.png")}, "--png and --check"},
        {"a hard link", {"--gif", P("hard.png"), "--check", P("ref.png")}, "--gif and --check"},
        {"a new file twice", {"--png", P("new.png"), "--gif", P("./new.png")}, "--png and --gif"},
        {"a frame", {"--frames", P("frames"), "--check", P("frames/frame-000001.png")}, "--check names a file of --frames"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(desc);
        const Result r = Run(args);
        EXPECT_EQ(r.Code, 2) << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Name << ": " << r.Err;
    }
    EXPECT_EQ(Slurp(dir / "ref.png"), "the reference");
    EXPECT_EQ(Slurp(dir / "frames/frame-000001.png"), "the reference");
    EXPECT_FALSE(fs::exists(dir / "new.png"));
}

TEST_F(RenderTool, FramesOfAnEarlierRunGoAndNothingElse)
{
    const auto desc = Write("small.json", kSmall).string();
    fs::create_directories(dir / "frames" / "frame-000009.png"); // a directory of a frame's name
    for (const char* name : {"frame-000000.png", "frame-000003.png", "frame-123456.png", "frame-1.png",
                             "frame-000001.png.bak", "notes.txt", "Frame-000004.png"})
        Write(std::string("frames/") + name, "kept?");
    const Result r = Run({"--ticks", "2", "--frames", P("frames"), desc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Names(dir / "frames"),
              (std::vector<std::string>{"Frame-000004.png", "frame-000000.png", "frame-000001.png", "frame-000001.png.bak",
                                        "frame-000002.png", "frame-000009.png", "frame-1.png", "notes.txt"}));
    EXPECT_NE(Slurp(dir / "frames/frame-000000.png"), "kept?");
}

TEST_F(RenderTool, ARunThatEndsEarlySaysWhy)
{
    const auto desc = Write("small.json", kSmall);
    const Result still = Run({"--set", "AnimationDelay=0", "--ticks", "5", "--gif", P("a.gif"), desc.string()});
    EXPECT_EQ(still.Code, 0) << still.Err;
    EXPECT_NE(still.Err.find("small.json: the animation does not tick (AnimationDelay is 0); 1 frame written"),
              std::string::npos)
        << still.Err;
    EXPECT_EQ(ReadGif(P("a.gif")).Frames, 1);

    const auto once = Write("once.json", Scrolled(R"(["[HorzScroll(1); ]"])", false));
    const Result stopped = Run({"--ticks", "5", "--png", P("once.png"), once.string()});
    EXPECT_EQ(stopped.Code, 0) << stopped.Err;
    EXPECT_NE(stopped.Err.find("once.json: the animation stopped by itself after 1 of 5 ticks; 2 frames written"),
              std::string::npos)
        << stopped.Err;

    const Result ran = Run({"--ticks", "5", "--png", P("ran.png"), desc.string()});
    EXPECT_EQ(ran.Code, 0);
    EXPECT_EQ(ran.Err, "");
}

} // namespace
} // namespace dotlume::render
