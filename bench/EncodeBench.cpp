// Writing 300 ticks of the demo's display to each animated format, next to the GIF; and what
// each output costs a frame when told what changed: nothing, one dot, or every pixel.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "Image/GifWriter.h"
#include "Image/Image.h"
#include "Image/OutputFile.h"
#include "Image/Png.h"
#include "Image/Video.h"
#include "Image/Webp.h"
#include "Platform/Timer.h"
#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

struct Tick {
    TBitmap Frame;
    std::uint32_t DelayMs;
};

// The demo running with blinking on, as the renderer would record it: 755 by 215 pixels.
const std::vector<Tick>& DemoTicks()
{
    static const std::vector<Tick> ticks = [] {
        const TDemo demo = MakeDemo();
        TDotlume* d = demo.Display;
        d->SetSpecialEffects(TSpecialEffects{spBlink});
        d->SetAnimationEnabled(true);
        std::vector<Tick> out;
        for (int i = 0; i < 300; ++i) {
            const std::uint32_t delay = d->AnimationDelay();
            ManualTimerService().Advance(delay);
            out.push_back({d->Surface(), delay});
        }
        d->SetAnimationEnabled(false);
        return out;
    }();
    return ticks;
}

std::string OutputPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("dotlume-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

template <typename Writer, typename... Options>
void Encode(benchmark::State& state, const std::string& name, Options... options)
{
    const std::vector<Tick>& ticks = DemoTicks();
    const std::string path = OutputPath(name);
    for (auto _ : state) {
        Writer writer(path, options...);
        for (const Tick& t : ticks)
            writer.AddFrame(t.Frame, t.DelayMs);
        writer.Close();
    }
    state.counters["frames"] = static_cast<double>(ticks.size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["width"] = ticks[0].Frame.Width();
    state.counters["height"] = ticks[0].Frame.Height();
    std::filesystem::remove(path);
}

void Register(const char* name, void (*run)(benchmark::State&))
{
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

enum class Change { None, Dot, Full };
// Whether the writer is told what changed; untold, it works as if everything had.
enum class Told { Yes, No };

struct ChangedFrame {
    TBitmap Frame;
    RgbImage Picture; // the same, for the GIF and PNG writers
    TRect Changed;
};

// Frames after the first, which is whole and not timed.
constexpr int kChangedFrames = 60;

// The demo's painted display, then frames that each change nothing, one 2x2 dot (moving about),
// or every pixel (the picture and its inverse in turn), each told what changed.
std::vector<ChangedFrame> MakeChanges(Change change)
{
    const TDemo demo = MakeDemo();
    TBitmap frame = demo.Display->Surface();
    const int w = frame.Width(), h = frame.Height();
    std::vector<ChangedFrame> out;
    out.push_back({frame, RgbImage::Of(frame), TRect{0, 0, w, h}});
    for (int i = 1; i <= kChangedFrames; ++i) {
        TRect r{};
        if (change == Change::Dot) {
            const int x = (i * 37) % (w - 1) & ~1, y = (i * 13) % (h - 1) & ~1;
            r = {x, y, x + 2, y + 2};
        } else if (change == Change::Full) {
            r = {0, 0, w, h};
        }
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                frame.Row32(y)[x] ^= 0xFFFFFF;
        out.push_back({frame, RgbImage::Of(frame), r});
    }
    return out;
}

const std::vector<ChangedFrame>& Changes(Change change)
{
    static const std::vector<ChangedFrame> none = MakeChanges(Change::None), dot = MakeChanges(Change::Dot),
                                           full = MakeChanges(Change::Full);
    return change == Change::None ? none : change == Change::Dot ? dot : full;
}

void CountFrames(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kChangedFrames);
}

std::optional<TRect> AsTold(const ChangedFrame& f, Told told)
{
    return told == Told::Yes ? std::optional<TRect>(f.Changed) : std::nullopt;
}

template <typename Writer, typename Options>
void EncodeChanges(benchmark::State& state, Change change, Told told, Options options)
{
    const std::vector<ChangedFrame>& frames = Changes(change);
    for (auto _ : state) {
        state.PauseTiming();
        TMemorySink sink;
        Writer writer(sink, options);
        writer.AddFrame(frames[0].Frame, 40);
        state.ResumeTiming();
        for (std::size_t i = 1; i < frames.size(); ++i)
            writer.AddFrame(frames[i].Frame, 40, AsTold(frames[i], told));
        writer.Close();
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    CountFrames(state);
}

void GifChanges(benchmark::State& state, Change change, Told told)
{
    const std::vector<ChangedFrame>& frames = Changes(change);
    const std::string path = OutputPath("changes.gif");
    for (auto _ : state) {
        state.PauseTiming();
        image::GifWriter gif(path);
        gif.AddFrame(frames[0].Picture, 40);
        state.ResumeTiming();
        for (const ChangedFrame& f : std::span(frames).subspan(1))
            gif.AddFrame(f.Picture, 40,
                         told == Told::Yes ? std::optional(image::GifRect{f.Changed.Left, f.Changed.Top,
                                                                          f.Changed.Right, f.Changed.Bottom})
                                           : std::nullopt);
        gif.Close();
    }
    CountFrames(state);
    std::filesystem::remove(path);
}

// As --frames writes them: a PNG a frame, and an unchanged frame the file before again.
void PngFrameChanges(benchmark::State& state, Change change, Told told)
{
    const std::vector<ChangedFrame>& frames = Changes(change);
    const std::string path = OutputPath("changes.png");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> bytes = image::EncodePng(frames[0].Picture, path);
        state.ResumeTiming();
        for (const ChangedFrame& f : std::span(frames).subspan(1)) {
            if (!f.Changed.IsEmpty() || told == Told::No)
                bytes = image::EncodePng(f.Picture, path);
            image::OutputFile out(path);
            out.Write(bytes.data(), bytes.size());
            out.Commit();
        }
    }
    CountFrames(state);
    std::filesystem::remove(path);
}

void RegisterChanges(const std::string& sink, const std::function<void(benchmark::State&, Change, Told)>& run)
{
    struct Variant {
        const char* Name;
        Change What;
        Told Telling;
    };
    const Variant variants[] = {{"none", Change::None, Told::Yes},
                                {"dot", Change::Dot, Told::Yes},
                                {"dot_untold", Change::Dot, Told::No},
                                {"full", Change::Full, Told::Yes}};
    for (const Variant& v : variants)
        benchmark::RegisterBenchmark(("changes/" + sink + "/" + v.Name).c_str(),
                                     [run, v](benchmark::State& s) { run(s, v.What, v.Telling); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
}

[[maybe_unused]] const bool registered = [] {
    Register("encode/300/gif", [](benchmark::State& s) { Encode<TGifAnimation>(s, "demo.gif"); });
    if (WebpSupported()) {
        Register("encode/300/webp_lossless", [](benchmark::State& s) { Encode<TWebpAnimation>(s, "demo.webp", TWebpOptions{}); });
        Register("encode/300/webp_lossy", [](benchmark::State& s) {
            Encode<TWebpAnimation>(s, "demo-lossy.webp", TWebpOptions{.Compression = wcLossy});
        });
    }
    if (VideoSupported(vcWebm)) {
        Register("encode/300/webm_vp9_lossless", [](benchmark::State& s) {
            Encode<TVideoWriter>(s, "demo.webm", TVideoOptions{.Compression = vzLossless});
        });
        Register("encode/300/webm_vp9", [](benchmark::State& s) { Encode<TVideoWriter>(s, "demo-lossy.webm", TVideoOptions{}); });
    }
    if (VideoSupported(vcMp4)) {
        Register("encode/300/mp4_h264", [](benchmark::State& s) { Encode<TVideoWriter>(s, "demo.mp4", TVideoOptions{}); });
        Register("encode/300/mp4_h264_lossless", [](benchmark::State& s) {
            Encode<TVideoWriter>(s, "demo-lossless.mp4", TVideoOptions{.Compression = vzLossless});
        });
    }

    RegisterChanges("png_frames", PngFrameChanges);
    RegisterChanges("gif", GifChanges);
    if (WebpSupported()) {
        RegisterChanges("webp_lossless", [](benchmark::State& s, Change c, Told t) {
            EncodeChanges<TWebpAnimation>(s, c, t, TWebpOptions{});
        });
        RegisterChanges("webp_lossy", [](benchmark::State& s, Change c, Told t) {
            EncodeChanges<TWebpAnimation>(s, c, t, TWebpOptions{.Compression = wcLossy});
        });
    }
    const std::pair<const char*, TVideoOptions> videos[] = {
        {"webm_vp9", {.Container = vcWebm}},
        {"webm_vp9_lossless", {.Container = vcWebm, .Compression = vzLossless}},
        {"mp4_h264", {.Container = vcMp4}},
        {"mp4_h264_lossless", {.Container = vcMp4, .Compression = vzLossless}},
    };
    for (const auto& [name, options] : videos)
        if (VideoSupported(options.Container))
            RegisterChanges(name, [options = options](benchmark::State& s, Change c, Told t) {
                EncodeChanges<TVideoWriter>(s, c, t, options);
            });
    return true;
}();

} // namespace
} // namespace dotlume::bench
