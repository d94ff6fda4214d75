// Video: what FFmpeg's own demuxers and decoders read back, frame by frame with its time.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "EncodeFixtures.h"
#include "Image/Video.h"

namespace dotlume {
namespace {

using test::Picture;
using test::Shown;
using test::ShownOf;

struct DecodedFrame {
    Shown Picture;
    long long Ms = 0;
    long long DurationMs = 0;
};

struct Decoded {
    std::string Container;
    std::string Codec;
    std::string PixelFormat;
    long long DurationMs = 0; // the container's
    std::vector<DecodedFrame> Frames;
};

// The frame back in 0x00RRGGBB, through the colours the stream says it has.
Shown ToRgb(const AVFrame* f)
{
    SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                     AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, f->color_range == AVCOL_RANGE_JPEG, bt709, 1, 0, 1 << 16, 1 << 16);
    Shown s{f->width, f->height, std::vector<std::uint32_t>(static_cast<std::size_t>(f->width) * f->height)};
    auto* dst = reinterpret_cast<std::uint8_t*>(s.Pixels.data());
    const int stride = f->width * 4;
    sws_scale(sws, f->data, f->linesize, 0, f->height, &dst, &stride);
    sws_freeContext(sws);
    for (std::uint32_t& p : s.Pixels)
        p &= 0xFFFFFF;
    return s;
}

long long Ms(std::int64_t t, AVRational base) { return av_rescale_q(t, base, {1, 1000}); }

void Receive(AVCodecContext* codec, AVFrame* frame, AVRational base, Decoded& out)
{
    while (avcodec_receive_frame(codec, frame) == 0) {
        out.PixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        out.Frames.push_back({ToRgb(frame), Ms(frame->best_effort_timestamp, base), Ms(frame->pkt_duration, base)});
    }
}

Decoded Decode(const std::string& path)
{
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    out.Container = format->iformat->name;
    out.DurationMs = av_rescale(format->duration, 1000, AV_TIME_BASE);
    AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    out.Codec = decoder->name;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        Receive(codec, frame, stream->time_base, out);
    }
    avcodec_send_packet(codec, nullptr);
    Receive(codec, frame, stream->time_base, out);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return out;
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_ERROR);
        if (!VideoSupported(vcFromPath))
            GTEST_SKIP() << "no video in this build";
    }
    test::ScratchDir dir_;
};

struct Frame {
    std::vector<std::string> Rows;
    std::uint32_t DelayMs;
};

const std::vector<Frame> kFrames = {
    {{"A.a.A.", "a.A.a.", "RGBW..", "......"}, 40},
    {{"a.A.a.", "A.a.A.", "GBWR..", "A....A"}, 100},
    {{"..A...", ".AAA..", "..A...", "WWWWWW"}, 1},
    {{"RRRRRR", "GGGGGG", "BBBBBB", "WWWWWW"}, 0}, // shows 1 ms
    {{"A.A.A.", ".A.A.A", "A.A.A.", ".A.A.A"}, 250},
};

struct LosslessCase {
    const char* Name;
    const char* File;
    TVideoOptions Options;
    const char* Codec;
    const char* PixelFormat;
};

// The case by its name in test listings.
void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.Name; }

class VideoLossless : public VideoTest, public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(VideoLossless, EveryPixelAndTimeAsGiven)
{
    const LosslessCase& c = GetParam();
    const std::string path = dir_ / c.File;
    TVideoWriter video(path, c.Options);
    for (const Frame& f : kFrames)
        video.AddFrame(Picture(f.Rows), f.DelayMs);
    video.Close();

    const Decoded got = Decode(path);
    EXPECT_EQ(got.Codec, c.Codec);
    EXPECT_EQ(got.PixelFormat, c.PixelFormat);
    ASSERT_EQ(got.Frames.size(), kFrames.size());
    long long t = 0;
    for (std::size_t i = 0; i < kFrames.size(); ++i) {
        const long long delay = std::max<std::uint32_t>(kFrames[i].DelayMs, 1);
        EXPECT_EQ(got.Frames[i].Picture, ShownOf(Picture(kFrames[i].Rows))) << "frame " << i;
        EXPECT_EQ(got.Frames[i].Ms, t) << "frame " << i;
        t += delay;
    }
    EXPECT_EQ(got.DurationMs, t) << "the last frame shows for its delay too";
}

// Planar RGB for VP9 and RGB for H.264: no YUV on the way, so every value comes back exactly.
INSTANTIATE_TEST_SUITE_P(Cases, VideoLossless, ::testing::Values(
    LosslessCase{"WebmVp9", "a.webm", {.Compression = vzLossless}, "vp9", "gbrp"},
    LosslessCase{"MatroskaVp9", "a.mkv", {.Compression = vzLossless}, "vp9", "gbrp"},
    LosslessCase{"Mp4H264", "a.mp4", {.Compression = vzLossless}, "h264", "gbrp"},
    LosslessCase{"MatroskaH264", "a.mkv", {.Codec = cdH264, .Compression = vzLossless}, "h264", "gbrp"},
    LosslessCase{"Mp4Vp9ChosenNotByExtension", "a.video", {.Container = vcMp4, .Codec = cdVp9, .Compression = vzLossless},
                 "vp9", "gbrp"}),
    [](const auto& p) { return std::string(p.param.Name); });

struct LossyCase {
    const char* Name;
    const char* File;
    int Width;
    int Height;
    int CodedWidth; // odd sizes padded for H.264
    int CodedHeight;
};

// The case by its name in test listings.
void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.Name; }

class VideoLossy : public VideoTest, public ::testing::WithParamInterface<LossyCase> {};

TEST_P(VideoLossy, CloseToTheFramesAtTheirTimes)
{
    const LossyCase& c = GetParam();
    const std::string path = dir_ / c.File;
    TVideoWriter video(path);
    for (int n = 0; n < 6; ++n)
        video.AddFrame(test::DotFrame(c.Width, c.Height, n), 40 + 10 * n);
    video.Close();

    const Decoded got = Decode(path);
    EXPECT_EQ(got.PixelFormat, "yuv420p");
    ASSERT_EQ(got.Frames.size(), 6u);
    long long t = 0;
    for (int n = 0; n < 6; ++n) {
        const DecodedFrame& f = got.Frames[static_cast<std::size_t>(n)];
        ASSERT_EQ(f.Picture.Width, c.CodedWidth);
        ASSERT_EQ(f.Picture.Height, c.CodedHeight);
        // The picture inside the padding, its luma at least 30 dB (the colour is halved by 4:2:0).
        Shown inner{c.Width, c.Height, {}};
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                inner.Pixels.push_back(f.Picture.Pixels[static_cast<std::size_t>(y * c.CodedWidth + x)]);
        EXPECT_GE(test::LumaPsnr(inner, ShownOf(test::DotFrame(c.Width, c.Height, n))), 30.0) << "frame " << n;
        EXPECT_EQ(f.Ms, t) << "frame " << n;
        t += 40 + 10 * n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoLossy, ::testing::Values(
    LossyCase{"WebmVp9", "a.webm", 64, 32, 64, 32},
    LossyCase{"WebmVp9OddSizeAsItIs", "a.webm", 63, 31, 63, 31},
    LossyCase{"Mp4H264", "a.mp4", 64, 32, 64, 32},
    LossyCase{"Mp4H264OddSizePadded", "a.mp4", 63, 31, 64, 32}),
    [](const auto& p) { return std::string(p.param.Name); });

struct PartialCase {
    const char* Name;
    const char* File;
    TVideoOptions Options;
    int Width;
    int Height;
};

// The case by its name in test listings.
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.Name; }

class VideoPartial : public VideoTest, public ::testing::WithParamInterface<PartialCase> {};

// Told what changed, the writer converts only that; the video must not tell the difference.
TEST_P(VideoPartial, PartialChangesEncodeAsWholeFrames)
{
    const PartialCase& c = GetParam();
    const std::vector<test::ChangedFrame> frames = test::PartialChanges(c.Width, c.Height, 20);
    const auto encode = [&](const std::string& name, bool told) {
        TVideoWriter video(dir_ / name, c.Options);
        for (const test::ChangedFrame& f : frames)
            video.AddFrame(f.Picture, f.DelayMs, told ? f.Changed : std::nullopt);
        video.Close();
        return Decode(dir_ / name);
    };
    const std::string ext = std::string(c.File).substr(std::string(c.File).find('.'));
    const Decoded whole = encode("whole" + ext, false);
    const Decoded partial = encode("partial" + ext, true);
    ASSERT_GE(whole.Frames.size(), frames.size());
    ASSERT_EQ(partial.Frames.size(), whole.Frames.size());
    for (std::size_t i = 0; i < whole.Frames.size(); ++i) {
        EXPECT_EQ(partial.Frames[i].Picture, whole.Frames[i].Picture) << "frame " << i;
        EXPECT_EQ(partial.Frames[i].Ms, whole.Frames[i].Ms) << "frame " << i;
    }
}

// Heights even and odd (the scaler's chroma rows), tall enough that a change lies well inside.
INSTANTIATE_TEST_SUITE_P(Cases, VideoPartial, ::testing::Values(
    PartialCase{"Vp9", "a.webm", {}, 40, 48},
    PartialCase{"Vp9OddSize", "a.webm", {}, 41, 47},
    PartialCase{"H264OddSizePadded", "a.mp4", {.Quality = 100}, 41, 47},
    PartialCase{"Vp9Lossless", "a.mkv", {.Compression = vzLossless}, 40, 47},
    PartialCase{"H264LosslessAtAConstantRate", "a.mp4", {.Compression = vzLossless, .Fps = 100}, 41, 48}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST_F(VideoTest, PaddingRepeatsTheEdge)
{
    const std::string path = dir_ / "odd.mp4";
    TVideoWriter video(path, {.Quality = 100});
    video.AddFrame(Picture({"..WWW", "..WWW", "..WWW"}), 40);
    video.Close();
    const Shown got = Decode(path).Frames.at(0).Picture;
    ASSERT_EQ(got.Width, 6);
    ASSERT_EQ(got.Height, 4);
    // White on the right and at the bottom right, as the edge it repeats.
    for (int y = 0; y < 4; ++y)
        EXPECT_GE(got.Pixels[static_cast<std::size_t>(y * 6 + 5)] & 0xFF, 0xE0u) << y;
}

// At 10 fps, frame k shows what the display showed at k * 100 ms.
TEST_F(VideoTest, ConstantRateSamplesTheDisplay)
{
    const std::string path = dir_ / "cfr.mkv";
    TVideoWriter video(path, {.Compression = vzLossless, .Fps = 10});
    const std::vector<Frame> frames = {{{"A."}, 250}, {{".A"}, 50}, {{"AA"}, 120}};
    for (const Frame& f : frames)
        video.AddFrame(Picture(f.Rows), f.DelayMs);
    video.Close();
    const Decoded got = Decode(path);
    const std::vector<int> shows = {0, 0, 0, 2, 2};
    ASSERT_EQ(got.Frames.size(), shows.size());
    for (std::size_t k = 0; k < shows.size(); ++k) {
        EXPECT_EQ(got.Frames[k].Ms, static_cast<long long>(k) * 100);
        EXPECT_EQ(got.Frames[k].Picture, ShownOf(Picture(frames[static_cast<std::size_t>(shows[k])].Rows))) << k;
    }
}

// A sink that cannot go back gets fragmented MP4, which still plays from the start.
class ForwardOnly final : public TImageSink {
public:
    explicit ForwardOnly(std::string path) : path_(std::move(path)) {}
    void Write(std::span<const std::uint8_t> bytes) override
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void Commit() override
    {
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()),
                                                     static_cast<std::streamsize>(bytes_.size()));
    }
    std::string Name() const override { return path_; }

private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
};

TEST_F(VideoTest, Mp4ToASinkThatCannotSeek)
{
    const std::string path = dir_ / "stream.mp4";
    ForwardOnly sink(path);
    TVideoWriter video(sink, {.Compression = vzLossless});
    for (const Frame& f : kFrames)
        video.AddFrame(Picture(f.Rows), f.DelayMs);
    video.Close();
    const Decoded got = Decode(path);
    ASSERT_EQ(got.Frames.size(), kFrames.size());
    EXPECT_EQ(got.Frames[4].Picture, ShownOf(Picture(kFrames[4].Rows)));
    EXPECT_EQ(got.Frames[4].Ms, 40 + 100 + 1 + 1);
}

struct FailureCase {
    const char* Name;
    const char* File; // in the scratch folder, or an absolute path
    TVideoOptions Options;
    int Width;
    int Frames;
    const char* Reason;
};

// The case by its name in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class VideoFailure : public VideoTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VideoFailure, ClearErrorAndNoFile)
{
    const FailureCase& c = GetParam();
    const std::string path = c.File[0] == '/' ? c.File : dir_ / c.File;
    try {
        TVideoWriter video(path, c.Options);
        for (int i = 0; i < c.Frames; ++i)
            video.AddFrame(TBitmap(c.Width, 2), 10);
        video.Close();
        FAIL() << "no error";
    } catch (const EImageError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir_.Names().empty()) << dir_.Names().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoFailure, ::testing::Values(
    FailureCase{"Unwritable", "/nonexistent-folder/a.webm", {}, 2, 1, "No such file"},
    FailureCase{"UnknownExtension", "a.avi", {}, 2, 1, "use .webm, .mp4 or .mkv"},
    FailureCase{"H264InWebm", "a.webm", {.Codec = cdH264}, 2, 1, "WebM holds VP9"},
    FailureCase{"H264TooWide", "a.mp4", {}, 8194, 1, "1 to 8192 pixels"},
    FailureCase{"Vp9TooWide", "a.webm", {}, 16386, 1, "1 to 16384 pixels"},
    FailureCase{"Vp9TooThin", "a.mkv", {.Compression = vzLossless}, 512, 1, "under 8 pixels wide or high"},
    FailureCase{"Vp9LosslessThin", "a.mkv", {.Compression = vzLossless}, 255, 1, "only up to 512 pixels in blocks of 8"},
    FailureCase{"NoFrames", "a.mkv", {}, 2, 0, "needs a frame"},
    FailureCase{"QualityOutOfRange", "a.mp4", {.Quality = -1}, 2, 1, "quality must be 0 to 100"},
    FailureCase{"FpsOutOfRange", "a.mp4", {.Fps = 1001}, 2, 1, "fps must be 1 to 1000"}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST_F(VideoTest, TheTargetChangesOnlyOnClose)
{
    const std::string path = dir_ / "a.webm";
    std::ofstream(path) << "old";
    {
        TVideoWriter unfinished(path);
        unfinished.AddFrame(Picture({"AA", "AA"}), 10);
    }
    std::string kept;
    std::getline(std::ifstream(path), kept);
    EXPECT_EQ(kept, "old");
    EXPECT_EQ(dir_.Names().size(), 1u) << "the temporary file is gone";
}

// dotlume-render's --video: every frame of the run as painted, at its moment, exactly when lossless.
TEST(RenderedVideo, HoldsEveryFrameOfTheRunAtItsMoment)
{
    const test::ScratchDir dir;
    ASSERT_EQ(test::RenderBoard(dir, 5, "--lossless --video '" + dir / "board.mkv" + "'"), 0);
    const Decoded got = Decode(dir / "board.mkv");
    ASSERT_EQ(got.Frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got.Frames[static_cast<std::size_t>(i)].Picture, test::RenderedFrame(dir, i)) << "frame " << i;
        EXPECT_EQ(got.Frames[static_cast<std::size_t>(i)].Ms, 100 * i) << "frame " << i;
    }
}

TEST(RenderedVideo, AnUnknownKindOfFileIsRefusedAndNothingWritten)
{
    const test::ScratchDir dir;
    EXPECT_NE(test::RenderBoard(dir, 2, "--video '" + dir / "board.avi" + "'"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "board.avi"));
    std::ifstream err(dir / "err.txt");
    const std::string text{std::istreambuf_iterator<char>(err), {}};
    EXPECT_NE(text.find("use .webm, .mp4 or .mkv"), std::string::npos) << text;
}

} // namespace
} // namespace dotlume
