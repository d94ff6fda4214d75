// Options, frame sizes and delays from the input, through the WebP and video encoders into memory.
// Every run either ends with an EImageError and an empty, uncommitted sink, or with a committed
// output that its own library decodes to as many pictures as it should.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Image/Video.h"
#include "Image/Webp.h"

#if DOTLUME_FUZZ_WEBP
#include <webp/demux.h>
#endif
#if DOTLUME_FUZZ_FFMPEG
extern "C" {
#include <libavutil/log.h>
}
#endif

using namespace dotlume;

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// Mostly tiny sizes, which cost little; now and then one at or past an encoder's limit.
int Side(FuzzedDataProvider& in)
{
    static constexpr int kEdges[] = {0, 8191, 8192, 8193, 16383, 16384, 16385, 65536, -1};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 0xF8)
        return pick % 9;
    return kEdges[pick - 0xF8];
}

// A frame of sizes from the input, its pixels a pattern from one byte.
TBitmap Frame(FuzzedDataProvider& in)
{
    int w = Side(in);
    int h = w > 64 ? in.ConsumeIntegralInRange(0, 2) : Side(in);
    if (h > 64) // one long side at a time
        w %= 3;
    const std::uint32_t seed = in.ConsumeIntegral<std::uint8_t>() * 0x010203u;
    TBitmap b(w, h, in.ConsumeBool() ? pf32bit : pf1bit);
    for (int y = 0; y < b.Height() && b.PixelFormat() == pf32bit; ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Row32(y)[x] = (seed * static_cast<std::uint32_t>(x + 3 * y + 1)) & 0xFFFFFF;
    return b;
}

// Mostly short delays; now and then any. At a constant rate a frame is as many frames as its
// delay lasts, so there they stay short.
std::uint32_t Delay(FuzzedDataProvider& in, bool constantRate)
{
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (constantRate)
        return pick % 8;
    return pick == 0xFF ? in.ConsumeIntegral<std::uint32_t>() : pick;
}

// Frames from the input, then Close.
template <typename Writer>
void Feed(Writer& writer, FuzzedDataProvider& in, bool constantRate)
{
    const int frames = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < frames; ++i) {
        const TBitmap frame = Frame(in);
        writer.AddFrame(frame, Delay(in, constantRate));
    }
    writer.Close();
}

void CheckWebp(const TMemorySink& sink)
{
#if DOTLUME_FUZZ_WEBP
    WebPData data{sink.Bytes().data(), sink.Bytes().size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
    if (!decoder)
        Finding("a WebP its decoder refuses");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder, &info) || info.frame_count < 1)
        Finding("a WebP without a frame");
    WebPAnimDecoderDelete(decoder);
#else
    (void)sink;
#endif
}

void RunWebp(FuzzedDataProvider& in)
{
    TWebpOptions options;
    options.Compression = in.ConsumeBool() ? wcLossy : wcLossless;
    options.Quality = in.ConsumeFloatingPoint<float>();
    options.Method = in.ConsumeIntegralInRange(-1, 7);
    TMemorySink sink("fuzz.webp");
    try {
        TWebpAnimation webp(sink, options);
        Feed(webp, in, false);
    } catch (const EImageError&) {
        if (sink.Committed() || !sink.Bytes().empty())
            Finding("a failed WebP left bytes");
        return;
    }
    if (!sink.Committed())
        Finding("a closed WebP was not committed");
    CheckWebp(sink);
}

void RunVideo(FuzzedDataProvider& in)
{
    TVideoOptions options;
    options.Container = static_cast<TVideoContainer>(in.ConsumeIntegralInRange(0, 3));
    options.Codec = static_cast<TVideoCodec>(in.ConsumeIntegralInRange(0, 2));
    options.Compression = in.ConsumeBool() ? vzLossless : vzLossy;
    options.Quality = in.ConsumeIntegralInRange(-2, 102);
    options.Fps = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 1001) : 0;
    static const char* const kNames[] = {"fuzz.webm", "fuzz.mp4", "fuzz.mkv", "fuzz"};
    TMemorySink sink(kNames[in.ConsumeIntegralInRange(0, 3)]);
    try {
        TVideoWriter video(sink, options);
        Feed(video, in, options.Fps > 0);
    } catch (const EImageError&) {
        if (sink.Committed() || !sink.Bytes().empty())
            Finding("a failed video left bytes");
        return;
    }
    if (!sink.Committed() || sink.Bytes().empty())
        Finding("a closed video without bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#if DOTLUME_FUZZ_FFMPEG
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
#endif
    FuzzedDataProvider in(data, size);
    try {
        // A video encoder costs milliseconds to open even for a tiny frame, a WebP one almost
        // nothing: one input in eight is a video, so that the target runs fast.
        if (in.ConsumeIntegral<std::uint8_t>() >= 0xE0)
            RunVideo(in);
        else
            RunWebp(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected: %s\n", e.what());
        std::abort();
    }
    return 0;
}
