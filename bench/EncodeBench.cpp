// Writing 300 ticks of the demo's display to each animated format, next to the GIF.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Image/Image.h"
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
    return true;
}();

} // namespace
} // namespace dotlume::bench
