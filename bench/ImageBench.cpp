// The picture files of a run: the demo's waving frames as a GIF, its frame as a PNG and back, and
// the comparison of a check.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Image/Image.h"
#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

// The demo's frames as its animation shows them, tick by tick.
std::vector<RgbImage> DemoFrames(int count)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    d->SetAnimationEnabled(true);
    std::vector<RgbImage> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(RgbImage::Of(d->Surface()));
        ManualTimerService().Advance(d->AnimationDelay());
    }
    d->SetAnimationEnabled(false);
    return frames;
}

void Bytes(benchmark::State& state, const RgbImage& frame)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Pixels.size()));
}

// A frame of a GIF that loops: what changed over the one before, written to nowhere.
void GifFrames(benchmark::State& state)
{
    const std::vector<RgbImage> frames = DemoFrames(12);
    TGifAnimation gif("/dev/null");
    std::size_t i = 0;
    for (auto _ : state)
        gif.AddFrame(frames[i++ % frames.size()], 51);
    Bytes(state, frames[0]);
}

void PngWrite(benchmark::State& state)
{
    const RgbImage frame = DemoFrames(1)[0];
    for (auto _ : state)
        SavePng(frame, "/dev/null");
    Bytes(state, frame);
}

void PngRead(benchmark::State& state)
{
    const RgbImage frame = DemoFrames(1)[0];
    const std::string path = "/tmp/dotlume-bench-" + std::to_string(::getpid()) + ".png";
    SavePng(frame, path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPng(path));
    std::remove(path.c_str());
    Bytes(state, frame);
}

void CompareFrames(benchmark::State& state)
{
    const std::vector<RgbImage> frames = DemoFrames(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(Compare(frames[1], frames[0]));
    Bytes(state, frames[0]);
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("image/gif-frame/demo", GifFrames)->UseRealTime();
    benchmark::RegisterBenchmark("image/png-write/demo", PngWrite)->UseRealTime();
    benchmark::RegisterBenchmark("image/png-read/demo", PngRead)->UseRealTime();
    benchmark::RegisterBenchmark("image/compare/demo", CompareFrames)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
