// The dots' response time: a frame in transition against the same frame without the effect,
// and a frame where everything has settled against one without it.

#include <benchmark/benchmark.h>

#include "Platform/Services.h"
#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

// The demo display's text moved by a dot every frame, 20 ms of its clock apart: with a slow
// panel every moved dot is in transition, frame after frame.
void Scrolling(benchmark::State& state, TResponse response)
{
    const TDemo demo = MakeDemo(pix2x2, psSquare);
    TDotlume* d = demo.Display;
    d->SetResponse(response);
    TManualTimerService& clock = d->Services().ManualClock();
    int k = 0;
    for (auto _ : state) {
        clock.Advance(20);
        d->SetLinesXOffset(static_cast<std::int8_t>(k++ & 7)); // paints
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    const TRect m = d->MovingDots();
    state.counters["moving"] = m.IsEmpty() ? 0 : m.Width() * m.Height();
    state.counters["dots"] = d->DotColumns() * d->DotRows();
}

// The same display at rest: the response only finds that nothing has changed.
void Still(benchmark::State& state, TResponse response)
{
    const TDemo demo = MakeDemo(pix2x2, psSquare);
    TDotlume* d = demo.Display;
    d->SetResponse(response);
    TManualTimerService& clock = d->Services().ManualClock();
    clock.Advance(10000);
    d->Paint();
    for (auto _ : state) {
        clock.Advance(20);
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    state.counters["moving"] = d->MovingDots().IsEmpty() ? 0 : 1;
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("glass/scroll/instant", Scrolling, rtInstant)->UseRealTime();
    benchmark::RegisterBenchmark("glass/scroll/passive-lcd", Scrolling, rtPassiveLCD)->UseRealTime();
    benchmark::RegisterBenchmark("glass/still/instant", Still, rtInstant)->UseRealTime();
    benchmark::RegisterBenchmark("glass/still/passive-lcd", Still, rtPassiveLCD)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
