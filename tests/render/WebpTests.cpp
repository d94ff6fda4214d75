// Animated WebP: what libwebp's own decoder reads back, picture by picture and moment by moment.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include <webp/demux.h>

#include "EncodeFixtures.h"
#include "Image/Webp.h"

namespace dotlume {
namespace {

using test::Picture;
using test::Shown;
using test::ShownOf;

// A picture and the moment it stops showing, in ms from the start.
struct Moment {
    Shown Picture;
    long long EndMs = 0;
    friend bool operator==(const Moment&, const Moment&) = default;
};

// Runs of one picture become one moment: the encoder may merge equal frames or split long ones.
void Append(std::vector<Moment>& moments, Moment m)
{
    if (!moments.empty() && moments.back().Picture == m.Picture)
        moments.back().EndMs = m.EndMs;
    else
        moments.push_back(std::move(m));
}

struct Decoded {
    int LoopCount = -1;
    std::vector<Moment> Moments;
};

Decoded Decode(const std::vector<std::uint8_t>& bytes)
{
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    EXPECT_NE(decoder, nullptr);
    Decoded out;
    if (!decoder)
        return out;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    out.LoopCount = static_cast<int>(info.loop_count);
    const int w = static_cast<int>(info.canvas_width), h = static_cast<int>(info.canvas_height);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* rgba = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &end))
            break;
        Shown s{w, h, {}};
        for (int i = 0; i < w * h; ++i, rgba += 4)
            s.Pixels.push_back((std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2]);
        Append(out.Moments, {std::move(s), end});
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Frame {
    std::vector<std::string> Rows;
    std::uint32_t DelayMs;
};

// What the frames should show: each at the first frame's size, cut or padded with black.
std::vector<Moment> Expected(const std::vector<Frame>& frames)
{
    std::vector<Moment> out;
    const int w = static_cast<int>(frames[0].Rows[0].size()), h = static_cast<int>(frames[0].Rows.size());
    long long t = 0;
    for (const Frame& f : frames) {
        TBitmap b = Picture(f.Rows), fitted(w, h);
        fitted.Canvas().Brush().Color = clBlack;
        fitted.Canvas().FillRect({0, 0, w, h});
        BitBlt(fitted.Canvas(), 0, 0, b.Width(), b.Height(), b.Canvas(), 0, 0);
        t += std::max<std::uint32_t>(f.DelayMs, 1);
        Append(out, {ShownOf(fitted), t});
    }
    return out;
}

struct LosslessCase {
    const char* Name;
    std::vector<Frame> Frames;
};

// The case by its name in test listings.
void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.Name; }

class WebpLossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(WebpLossless, EveryPictureAndMomentAsGiven)
{
    if (!WebpSupported())
        GTEST_SKIP() << "no WebP in this build";
    TMemorySink bytes("frames.webp");
    TWebpAnimation webp(bytes);
    for (const Frame& f : GetParam().Frames)
        webp.AddFrame(Picture(f.Rows), f.DelayMs);
    webp.Close();
    ASSERT_TRUE(bytes.Committed());
    const Decoded got = Decode(bytes.Bytes());
    const std::vector<Moment> expected = Expected(GetParam().Frames);
    if (expected.size() == 1) { // a still picture, for no time
        ASSERT_EQ(got.Moments.size(), 1u);
        EXPECT_EQ(got.Moments[0].Picture, expected[0].Picture);
        return;
    }
    EXPECT_EQ(got.LoopCount, 0) << "loops forever";
    EXPECT_EQ(got.Moments, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebpLossless, ::testing::Values(
    LosslessCase{"OneFrame", {{{"A.a", "aA."}, 100}}},
    LosslessCase{"DotsMoveColoursChange", {
        {{"A.a.A", "a.A.a", "RGBW."}, 40},
        {{"a.A.a", "A.a.A", "GBWR."}, 1},
        {{"..A..", ".AAA.", "..A.."}, 250}}},
    // An unchanged frame, which the encoder folds into the one before; a delay of 0 shows 1 ms.
    LosslessCase{"RepeatsAndZeroDelay", {{{"AA", ".."}, 30}, {{"AA", ".."}, 30}, {{"..", "AA"}, 0}, {{"A.", ".A"}, 5}}},
    // Longer than the 24 bits of a WebP frame's duration: split by the encoder, whole here.
    LosslessCase{"LongerThanOneWebpDuration", {{{"A."}, 20'000'000}, {{".A"}, 10}}},
    LosslessCase{"LaterSizesCutOrPadded", {{{"AAA", "AAA"}, 10}, {{"RRRR", "RRRR", "RRRR"}, 10}, {{"G"}, 10}}}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(WebpLossy, CloseToTheFramesAtTheirMoments)
{
    if (!WebpSupported())
        GTEST_SKIP() << "no WebP in this build";
    for (const TWebpCompression compression : {wcLossless, wcLossy}) {
        TMemorySink bytes;
        TWebpAnimation webp(bytes, {.Compression = compression, .Quality = 90});
        for (int n = 0; n < 4; ++n)
            webp.AddFrame(test::DotFrame(96, 32, n), 50);
        webp.Close();
        const Decoded got = Decode(bytes.Bytes());
        ASSERT_EQ(got.Moments.size(), 4u);
        for (int n = 0; n < 4; ++n) {
            const double psnr = test::LumaPsnr(got.Moments[static_cast<std::size_t>(n)].Picture, ShownOf(test::DotFrame(96, 32, n)));
            // Lossy at quality 90 on sharp dots: the luma of every frame at least 30 dB.
            EXPECT_GE(psnr, compression == wcLossless ? INFINITY : 30.0) << "frame " << n;
            EXPECT_EQ(got.Moments[static_cast<std::size_t>(n)].EndMs, 50 * (n + 1));
        }
    }
}

// Told what changed, the animation reads only that and leaves out frames that did not change:
// the file must be the same to the byte, also where frames run past 2^24 ms.
TEST(WebpPartial, PartialChangesEncodeAsWholeFrames)
{
    if (!WebpSupported())
        GTEST_SKIP() << "no WebP in this build";
    for (const TWebpCompression compression : {wcLossless, wcLossy})
        for (const std::uint32_t delay : {40u, 9'000'000u}) {
            const std::vector<test::ChangedFrame> frames = test::PartialChanges(33, 21, delay);
            const auto encode = [&](bool told) {
                TMemorySink bytes;
                TWebpAnimation webp(bytes, {.Compression = compression});
                for (const test::ChangedFrame& f : frames)
                    webp.AddFrame(f.Picture, f.DelayMs, told ? f.Changed : std::nullopt);
                webp.Close();
                return bytes.Bytes();
            };
            EXPECT_EQ(encode(true), encode(false)) << (compression == wcLossy ? "lossy" : "lossless") << ", " << delay
                                                   << " ms a frame";
        }
}

// Each way to fail: the error names the output and nothing is left behind.
struct FailureCase {
    const char* Name;
    const char* File; // in the scratch folder, or an absolute path
    TWebpOptions Options;
    int Width;
    bool CloseWithoutFrames;
    const char* Reason;
};

// The case by its name in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class WebpFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WebpFailure, ClearErrorAndNoFile)
{
    if (!WebpSupported())
        GTEST_SKIP() << "no WebP in this build";
    const FailureCase& c = GetParam();
    test::ScratchDir dir;
    const std::string path = c.File[0] == '/' ? c.File : dir / c.File;
    try {
        TWebpAnimation webp(path, c.Options);
        if (!c.CloseWithoutFrames)
            webp.AddFrame(TBitmap(c.Width, 2), 10);
        webp.Close();
        FAIL() << "no error";
    } catch (const EImageError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir.Names().empty()) << dir.Names().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, WebpFailure, ::testing::Values(
    FailureCase{"Unwritable", "/nonexistent-folder/a.webp", {}, 2, false, "No such file"},
    FailureCase{"TooWide", "wide.webp", {}, 16384, false, "1 to 16383 pixels"},
    FailureCase{"NoFrames", "none.webp", {}, 2, true, "needs a frame"},
    FailureCase{"QualityOutOfRange", "q.webp", {.Quality = 101}, 2, false, "quality"},
    FailureCase{"QualityNaN", "nan.webp", {.Quality = NAN}, 2, false, "quality"},
    FailureCase{"MethodOutOfRange", "m.webp", {.Method = 7}, 2, false, "method"}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(WebpFile, ReplacesTheTargetOnlyOnClose)
{
    if (!WebpSupported())
        GTEST_SKIP() << "no WebP in this build";
    test::ScratchDir dir;
    const std::string path = dir / "a.webp";
    std::ofstream(path) << "old";
    {
        TWebpAnimation unfinished(path);
        unfinished.AddFrame(Picture({"A"}), 10);
    }
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Names().size(), 1u) << "the temporary file is gone";

    TWebpAnimation webp(path);
    webp.AddFrame(Picture({"A."}), 10);
    webp.AddFrame(Picture({".A"}), 20);
    webp.Close();
    EXPECT_EQ(webp.FrameCount(), 2);
    EXPECT_EQ(Decode(ReadFile(path)).Moments.size(), 2u);
    EXPECT_THROW(webp.AddFrame(Picture({"A"}), 10), EImageError);
    EXPECT_EQ(dir.Names().size(), 1u);
}

// dotlume-render's --webp: every frame of the run, exactly, until its moment ends.
TEST(RenderedWebp, HoldsEveryFrameOfTheRunExactly)
{
    const test::ScratchDir dir;
    ASSERT_EQ(test::RenderBoard(dir, 5, "--webp '" + dir / "board.webp" + "'"), 0);
    const Decoded got = Decode(ReadFile(dir / "board.webp"));
    ASSERT_EQ(got.Moments.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got.Moments[static_cast<std::size_t>(i)].Picture, test::RenderedFrame(dir, i)) << "frame " << i;
        EXPECT_EQ(got.Moments[static_cast<std::size_t>(i)].EndMs, 100 * (i + 1)) << "frame " << i;
    }
}

} // namespace
} // namespace dotlume
