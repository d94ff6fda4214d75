// Options, frame sizes and delays from the input, through the WebP encoder and the video writer's
// checks into memory. Every run either ends with an EImageError and an empty, uncommitted sink,
// or with a committed WebP that its own library decodes. The video writer here only gets options
// and frames it refuses before it opens an encoder, which costs milliseconds: fuzz_video encodes.

#include <cstdint>
#include <exception>

#include "EncoderInput.h"

#if DOTLUME_FUZZ_WEBP
#include <webp/demux.h>
#endif

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Mostly tiny sizes, which cost little; now and then one at or past an encoder's limit.
int Side(FuzzedDataProvider& in)
{
    static constexpr int kEdges[] = {0, 8191, 8192, 8193, 16383, 16384, 16385, 65536, -1};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 0xF8)
        return pick % 9;
    return kEdges[pick - 0xF8];
}

TBitmap Frame(FuzzedDataProvider& in)
{
    int w = Side(in);
    int h = w > 64 ? in.ConsumeIntegralInRange(0, 2) : Side(in);
    if (h > 64) // one long side at a time
        w %= 3;
    // WebP refuses a side past 16383 before it reads a pixel: no pattern to paint.
    if (w < 1 || h < 1 || w > 16383 || h > 16383)
        return TBitmap(w, h, pf1bit);
    return PatternFrame(in, w, h);
}

// Frames from the input, then Close.
template <typename Writer, typename MakeFrame>
void Feed(Writer& writer, FuzzedDataProvider& in, bool constantRate, MakeFrame&& make)
{
    const int frames = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < frames; ++i) {
        const TBitmap frame = make(in);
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
        Feed(webp, in, false, Frame);
    } catch (const EImageError&) {
        CheckDropped(sink, "a failed WebP left bytes");
        return;
    }
    if (!sink.Committed())
        Finding("a closed WebP was not committed");
    CheckWebp(sink);
}

// A size no encoder takes: a side under 1 or past 16384, or under 8 beside one past 8192 (too
// thin for VP9, too long for H.264), and for H.264 asked by name any side past 8192 beside one
// under 9.
TBitmap RefusedFrame(FuzzedDataProvider& in, bool h264)
{
    static constexpr int kBad[] = {0, -1, 16385, 65536};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    int bad = kBad[pick & 3];
    int other = (pick >> 2) % 9;
    if (pick >> 6 == 3) {
        bad = in.ConsumeIntegralInRange(8193, 16384);
        other = h264 ? (pick >> 2) % 9 : 1 + (pick >> 2) % 7;
    }
    // Refused before a pixel is read, so one bit a pixel is enough.
    return (pick & 4) ? TBitmap(other, bad, pf1bit) : TBitmap(bad, other, pf1bit);
}

void RunVideo(FuzzedDataProvider& in)
{
    const TVideoOptions options = VideoOptions(in);
    TMemorySink sink(VideoName(in));
    const bool h264 = options.Codec == cdH264;
    try {
        TVideoWriter video(sink, options);
        try {
            Feed(video, in, options.Fps > 0, [&](FuzzedDataProvider& i) { return RefusedFrame(i, h264); });
        } catch (const EImageError&) {
            CheckDropped(sink, "a failed video left bytes");
            // Failed for good: a further frame or Close is refused too.
            video.AddFrame(PatternFrame(in, 2, 2), 1);
        }
        Finding("a video writer took what it should refuse");
    } catch (const EImageError&) {
        CheckDropped(sink, "a failed video left bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    try {
        if (in.ConsumeBool())
            RunVideo(in);
        else
            RunWebp(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected: %s\n", e.what());
        std::abort();
    }
    return 0;
}
