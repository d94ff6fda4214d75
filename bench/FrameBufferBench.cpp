// A caller's framebuffer pushed and painted, against the cost of copying its frame once.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Dotlume/Dotlume.h"
#include "Dotlume/FrameBuffer.h"

namespace dotlume::bench {
namespace {

constexpr int kColumns = 128, kRows = 64;

// A disc and stripes over the panel, about half its dots lit, at grey levels for grey layouts.
std::vector<std::uint8_t> PanelBuffer(TFrameBufferLayout layout)
{
    std::vector<std::uint8_t> b(FrameBufferBytes(kColumns, kRows, layout), 0);
    const std::ptrdiff_t stride = MinimumStride(kColumns, layout);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const int dx = x - 64, dy = y - 32;
            const unsigned v = dx * dx + dy * dy < 900 || (x / 4) % 2 ? (x + y) % 15 + 1 : 0;
            if (layout == TFrameBufferLayout::Mono1Pages && v)
                b[static_cast<std::size_t>(y / 8 * stride + x)] |= static_cast<std::uint8_t>(1u << (y % 8));
            else if (layout == TFrameBufferLayout::Grey4)
                b[static_cast<std::size_t>(y * stride + x / 2)] |= static_cast<std::uint8_t>(v << (x % 2 ? 0 : 4));
        }
    return b;
}

std::unique_ptr<TDotlume> PanelDisplay(TDotStyle style)
{
    auto d = std::make_unique<TDotlume>(nullptr);
    d->SetTheme("oled-white");
    d->SetPixelSize(pixCustom);
    d->SetPixelWidth(4);
    d->SetPixelHeight(4);
    d->SetPixelSpacing(1);
    d->SetDotStyle(style);
    return d;
}

// What a driver's loop costs on the display: the buffer pushed, then a paint.
void PushAndPaint(benchmark::State& state, TFrameBufferLayout layout, TDotStyle style)
{
    const std::vector<std::uint8_t> buffer = PanelBuffer(layout);
    TFrameBufferSource fb(buffer.data(), buffer.size(), kColumns, kRows, layout);
    const auto d = PanelDisplay(style);
    ShowFrameBuffer(*d, fb);
    for (auto _ : state) {
        fb.Push();
        d->DamageAll(); // a new frame in every dot
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    state.counters["pixels"] = d->Surface().Width() * d->Surface().Height();
    d->SetDotSource(nullptr);
}

// The floor: one copy of the same panel's frame.
void PanelMemcpy(benchmark::State& state)
{
    const std::vector<std::uint8_t> buffer = PanelBuffer(TFrameBufferLayout::Mono1Pages);
    TFrameBufferSource fb(buffer.data(), buffer.size(), kColumns, kRows, TFrameBufferLayout::Mono1Pages);
    const auto d = PanelDisplay(dsFlat);
    ShowFrameBuffer(*d, fb);
    d->Paint();
    const std::size_t bytes = static_cast<std::size_t>(d->Surface().Width()) * d->Surface().Height() * 4;
    std::vector<std::uint8_t> src(bytes, 0x5A), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    d->SetDotSource(nullptr);
}

[[maybe_unused]] const bool registered = [] {
    using L = TFrameBufferLayout;
    benchmark::RegisterBenchmark("memcpy/panel128x64", PanelMemcpy)->UseRealTime();
    benchmark::RegisterBenchmark("framebuffer/128x64/mono1-pages", PushAndPaint, L::Mono1Pages, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("framebuffer/128x64/grey4", PushAndPaint, L::Grey4, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("framebuffer/128x64/grey4-smooth", PushAndPaint, L::Grey4, dsSmooth)->UseRealTime();
    benchmark::RegisterBenchmark("framebuffer/128x64/grey4-glow", PushAndPaint, L::Grey4, dsGlow)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
