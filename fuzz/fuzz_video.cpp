// The video writer encoding: valid options mostly, up to three small frames (with the sizes at
// VP9's thin-frame limit now and then), delays or a constant rate, into a sink that can seek or
// one that cannot (fragmented MP4). Every run either ends with an EImageError and an empty,
// uncommitted sink, or with a committed video. Opening an encoder costs milliseconds, so inputs
// stay short: fuzz_encoders fuzzes the options and sizes the writer refuses.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "EncoderInput.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Reaches the memory sink through a sink that cannot go back.
class TForwardSink final : public TImageSink {
public:
    explicit TForwardSink(TMemorySink& to) : to_(to) {}
    void Write(std::span<const std::uint8_t> bytes) override { to_.Write(bytes); }
    void Commit() override { to_.Commit(); }
    void Discard() override { to_.Discard(); }
    std::string Name() const override { return to_.Name(); }

private:
    TMemorySink& to_;
};

// Tiny sides mostly; now and then one at the thin-frame limit (2048 pixels in blocks of 8).
TBitmap Frame(FuzzedDataProvider& in)
{
    static constexpr int kThin[][2] = {{1, 256}, {7, 256}, {1, 257}, {8, 300}, {2, 255}};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick >= 0xF6) {
        const auto& s = kThin[(pick - 0xF6) % 5];
        return (pick & 1) ? PatternFrame(in, s[1], s[0]) : PatternFrame(in, s[0], s[1]);
    }
    return PatternFrame(in, 1 + pick % 9, 1 + (pick / 9) % 9);
}

void Run(FuzzedDataProvider& in)
{
    TVideoOptions options = VideoOptions(in);
    // Mostly options the writer takes, so that the input reaches an encoder.
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        options.Quality = std::clamp(options.Quality, 0, 100);
        options.Fps = std::clamp(options.Fps, 0, 1000);
    }
    TMemorySink memory(VideoName(in));
    TForwardSink forward(memory);
    TImageSink& sink = in.ConsumeBool() ? static_cast<TImageSink&>(memory) : forward;
    try {
        TVideoWriter video(sink, options);
        const int frames = in.ConsumeIntegralInRange(1, 3);
        for (int i = 0; i < frames; ++i)
            video.AddFrame(Frame(in), Delay(in, options.Fps > 0));
        video.Close();
    } catch (const EImageError&) {
        CheckDropped(memory, "a failed video left bytes");
        return;
    }
    if (!memory.Committed() || memory.Bytes().empty())
        Finding("a closed video without bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (size > 48) // longer inputs only repeat what three frames find
        return 0;
    FuzzedDataProvider in(data, size);
    try {
        Run(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected: %s\n", e.what());
        std::abort();
    }
    return 0;
}
