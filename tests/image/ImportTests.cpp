#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <gif_lib.h>
#include <sys/stat.h>

#include "Image/Import.h"
#include "PngFixtures.h"

namespace dotlume {
namespace {

using Rows = std::vector<std::string>;
using image::test::EncodePng;
using image::test::PngLayout;

// A grey PNG of the rows of luminance given.
std::string GreyPng(const std::vector<std::vector<int>>& rows)
{
    PngLayout layout{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), PNG_COLOR_TYPE_GRAY, 8};
    for (const auto& row : rows)
        for (int v : row)
            layout.Samples.push_back(static_cast<std::uint16_t>(v));
    return EncodePng(layout);
}

std::string FlatPng(int w, int h, int luma)
{
    return GreyPng(std::vector<std::vector<int>>(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), luma)));
}

std::vector<TImportedFrame> Decode(const std::string& bytes, const TImportOptions& o, TFrames frames = framesFirst)
{
    return DecodeImport(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "test", o, frames);
}

Rows Picture(const TBitmap& b)
{
    Rows rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x)
            r += IsLit(b, x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

Rows Dots(const std::string& bytes, const TImportOptions& o) { return Picture(ToBitmap(Decode(bytes, o)[0].Grey, o)); }

TImportOptions With(TDither dither, TBayer bayer = bayer8x8)
{
    TImportOptions o;
    o.Dither = dither;
    o.Bayer = bayer;
    return o;
}

double LitShare(const TBitmap& b)
{
    int lit = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            lit += IsLit(b, x, y);
    return static_cast<double>(lit) / (b.Width() * b.Height());
}

TEST(ImportDither, ThresholdLightsWhatIsDarkerThanIt)
{
    const std::string ramp = GreyPng({{0, 40, 80, 120, 127, 128, 200, 255}});
    EXPECT_EQ(Dots(ramp, With(ditherThreshold)), (Rows{"#####..."}));
    TImportOptions o = With(ditherThreshold);
    o.Threshold = 81;
    EXPECT_EQ(Dots(ramp, o), (Rows{"###....."}));
    o.LitFrom = litBright;
    EXPECT_EQ(Dots(ramp, o), (Rows{"...#####"}));
}

TEST(ImportDither, OrderedHalfGreyIsACheckerboard)
{
    const std::string grey = FlatPng(8, 4, 128);
    for (TBayer bayer : {bayer4x4, bayer8x8})
        EXPECT_EQ(Dots(grey, With(ditherOrdered, bayer)), (Rows{".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}));
    // A quarter: one dot in four, in the 2x2 pattern the matrix starts with.
    EXPECT_EQ(Dots(FlatPng(4, 2, 191), With(ditherOrdered, bayer4x4)), (Rows{"....", "#.#."}));
    EXPECT_EQ(Dots(FlatPng(4, 2, 0), With(ditherOrdered)), (Rows{"####", "####"}));
    EXPECT_EQ(Dots(FlatPng(4, 2, 255), With(ditherOrdered)), (Rows{"....", "...."}));
}

TEST(ImportDither, FloydSteinbergKeepsTheMean)
{
    for (int luma : {16, 64, 128, 200, 240}) {
        const TImportOptions o = With(ditherFloydSteinberg);
        const TBitmap b = ToBitmap(Decode(FlatPng(48, 48, luma), o)[0].Grey, o);
        EXPECT_NEAR(LitShare(b), (255 - luma) / 255.0, 0.02) << luma;
    }
    // No streaks: a mid grey lights about half of every row.
    const TImportOptions o = With(ditherFloydSteinberg);
    const TBitmap half = ToBitmap(Decode(FlatPng(32, 8, 128), o)[0].Grey, o);
    for (int y = 0; y < half.Height(); ++y) {
        int lit = 0;
        for (int x = 0; x < half.Width(); ++x)
            lit += IsLit(half, x, y);
        EXPECT_NEAR(lit, 16, 2) << "row " << y;
    }
}

TEST(ImportDither, LevelsQuantiseTheIntensity)
{
    TImportOptions o = With(ditherThreshold);
    o.Levels = 4;
    o.LitFrom = litBright;
    const TLevelImage levels = ToLevels(Decode(GreyPng({{0, 42, 43, 128, 213, 255}}), o)[0].Grey, o);
    EXPECT_EQ(levels.Levels, (std::vector<std::uint8_t>{0, 0, 85, 170, 255, 255}));
    o.Dither = ditherFloydSteinberg;
    o.Levels = 3;
    const TLevelImage mean = ToLevels(Decode(FlatPng(32, 32, 64), o)[0].Grey, o);
    double sum = 0;
    for (std::uint8_t v : mean.Levels)
        sum += v;
    EXPECT_NEAR(sum / static_cast<double>(mean.Levels.size()), 64, 2);
}

TEST(ImportFit, ShrinksByTheMeanAndEnlargesCrisply)
{
    const std::string checker = GreyPng({{0, 255}, {255, 0}});
    TImportOptions o = With(ditherThreshold);
    o.Columns = 4;
    o.Rows = 4;
    EXPECT_EQ(Dots(checker, o), (Rows{"##..", "##..", "..##", "..##"}));
    o.Columns = 6; // kept aspect: centred, the margins unlit
    EXPECT_EQ(Dots(checker, o), (Rows{".##...", ".##...", "...##.", "...##."}));
    o.Aspect = aspectStretch;
    EXPECT_EQ(Dots(checker, o), (Rows{"###...", "###...", "...###", "...###"}));
    const std::string fine = GreyPng({{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 255, 0}});
    o = With(ditherThreshold);
    o.Columns = o.Rows = 2;
    const std::vector<TImportedFrame> small = Decode(fine, o);
    EXPECT_EQ(small[0].Grey.Luma, (std::vector<std::uint8_t>{0, 255, 128, 128}));
}

TEST(ImportPng, AlphaShowsTheUnlitSide)
{
    PngLayout layout{3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 255, 0, 0, 255, 0}};
    const std::string bytes = EncodePng(layout);
    EXPECT_EQ(Dots(bytes, With(ditherThreshold)), (Rows{"#.."}));
    TImportOptions o = With(ditherThreshold);
    o.LitFrom = litBright;
    EXPECT_EQ(Dots(bytes, o), (Rows{"..."}));
}

// GIF frames written with giflib: each its rectangle, indices, disposal and transparent index.
struct GifFrame {
    int Left, Top, Width, Height;
    std::vector<GifByteType> Indices;
    int Disposal = DISPOSAL_UNSPECIFIED;
    int Transparent = NO_TRANSPARENT_COLOR;
    int DelayCs = 0;
};

int PutGif(GifFileType* gif, const GifByteType* bytes, int n)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    return n;
}

// Palette: 0 black, 1 white, 2 and 3 black.
std::string EncodeGif(int w, int h, const std::vector<GifFrame>& frames)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, PutGif, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, w, h, 2, 1, map), GIF_OK);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{f.Disposal, false, f.DelayCs, f.Transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
        EXPECT_EQ(EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, false, nullptr), GIF_OK);
        std::vector<GifByteType> indices = f.Indices;
        for (int y = 0; y < f.Height; ++y)
            EXPECT_EQ(EGifPutLine(gif, indices.data() + y * f.Width, f.Width), GIF_OK);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(ImportGif, FramesWithDisposalAndTransparency)
{
    const std::string gif = EncodeGif(4, 2, {
        {0, 0, 4, 2, {0, 1, 0, 1, 1, 1, 1, 1}, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 10},
        {0, 0, 4, 1, {1, 3, 3, 0}, DISPOSE_PREVIOUS, 3, 20},          // 3 shows what is beneath
        {0, 1, 2, 1, {0, 0}, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, 5},
        {3, 1, 1, 1, {0}},
    });
    const TImportOptions o = With(ditherThreshold);
    const std::vector<TImportedFrame> frames = Decode(gif, o, framesAll);
    ASSERT_EQ(frames.size(), 4u);
    const std::vector<Rows> expected = {{"#.#.", "...."}, {"..##", "...."}, {"#.#.", "##.."}, {"#.#.", "...#"}};
    const std::vector<std::uint32_t> delays = {100, 200, 50, 0};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Picture(ToBitmap(frames[i].Grey, o)), expected[i]) << "frame " << i;
        EXPECT_EQ(frames[i].DelayMs, delays[i]) << "frame " << i;
    }
    EXPECT_EQ(Decode(gif, o).size(), 1u);
}

class ImportErrors : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("dotlume-import-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    bool made = std::filesystem::create_directories(dir);
};

TEST_F(ImportErrors, NameTheFileAndTheReason)
{
    const std::string png = FlatPng(10, 10, 0);
    const std::string gif = EncodeGif(2, 1, {{0, 0, 2, 1, {0, 1}}, {0, 0, 2, 1, {1, 0}}, {0, 0, 2, 1, {0, 0}}});
    std::string hugeGif = gif;
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = '\xff'; // 65535 by 65535
    TImportOptions few;
    few.MaxPixels = 50;
    few.MaxFrames = 2;
    struct Case {
        std::string Path;
        TImportOptions Options;
        TFrames Frames;
        std::string Reason;
    };
    const std::vector<Case> cases = {
        {(dir / "missing.png").string(), {}, framesFirst, "cannot open"},
        {Write("empty.png", ""), {}, framesFirst, "empty"},
        {Write("text.png", "hello, world"), {}, framesFirst, "not a PNG or GIF"},
        {Write("cut.png", png.substr(0, png.size() / 2)), {}, framesFirst, "truncated"},
        {Write("sig.png", png.substr(0, 5)), {}, framesFirst, "truncated"},
        {Write("cut.gif", gif.substr(0, gif.size() - 12)), {}, framesAll, "truncated"},
        {Write("huge.png", png), few, framesFirst, "declares 10x10 pixels"},
        {Write("huge.gif", hugeGif), {}, framesFirst, "declares 65535x65535 pixels"},
        {Write("long.gif", gif), few, framesAll, "more than 2 frames"},
    };
    for (const Case& c : cases) {
        try {
            ReadImport(c.Path, c.Options, c.Frames);
            ADD_FAILURE() << c.Path << " was read";
        } catch (const EImageError& e) {
            EXPECT_EQ(e.File(), c.Path);
            EXPECT_NE(e.Reason().find(c.Reason), std::string::npos) << c.Path << ": " << e.Reason();
        }
    }
    EXPECT_EQ(ReadImport(Write("long.gif", gif), few, framesFirst).size(), 1u);
}

TEST_F(ImportErrors, TheCoreLoadsThroughTheInstalledLoader)
{
    SetImageLoader(nullptr);
    const std::string path = Write("dot.png", GreyPng({{0, 255}}));
    EXPECT_THROW(
        {
            try {
                LoadImageFile({path});
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find("no image loader in this program"), std::string::npos);
                throw;
            }
        },
        Exception);
    InstallImageLoader();
    EXPECT_EQ(Picture(LoadImageFile({path, ditherThreshold})), (Rows{"#."}));
    SetImageLoader(nullptr);
}

// A description's picture is read unattended, by the viewer on its main thread too: a FIFO or a
// device there is refused at once, where reading would wait for good or read a gigabyte.
TEST_F(ImportErrors, TheInstalledLoaderReadsRegularFilesOnly)
{
    const std::string fifo = (dir / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    InstallImageLoader();
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        try {
            LoadImageFile({path});
            ADD_FAILURE() << path << " was read";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(path + ": is no regular file, not an image"), std::string::npos)
                << e.what();
        }
    }
    SetImageLoader(nullptr);
}

} // namespace
} // namespace dotlume
