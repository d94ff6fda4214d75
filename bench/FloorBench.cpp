// The floors a paint is held to: a hand-written loop that writes each pixel of the frame once
// from a lit/unlit lookup, plainly and with streaming stores. Each is checked equal to the
// display's own frame, pixel for pixel, before it is timed.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

// The large display's dots as packed rows, lit as 1, and the eight pixels of each byte of them.
struct TLargeDots {
    int Width = 0, Height = 0, Bytes = 0;
    std::vector<std::uint8_t> Lit;
    std::vector<std::array<std::uint32_t, 8>> Lut = std::vector<std::array<std::uint32_t, 8>>(256);
};

TLargeDots LargeDots(const TDotlume& d)
{
    TLargeDots t;
    const auto lit = LitDots(d);
    t.Height = static_cast<int>(lit.size());
    t.Width = t.Height ? static_cast<int>(lit[0].size()) : 0;
    t.Bytes = (t.Width + 7) / 8;
    t.Lit.assign(static_cast<std::size_t>(t.Bytes) * t.Height, 0);
    for (int y = 0; y < t.Height; ++y)
        for (int x = 0; x < t.Width; ++x)
            if (lit[y][x])
                t.Lit[static_cast<std::size_t>(y) * t.Bytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    const std::uint32_t off = ToPixel(ColorToRGB(d.DotOffColor())), on = ToPixel(ColorToRGB(d.DotOnColor()));
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            t.Lut[b][k] = (b >> (7 - k)) & 1u ? on : off;
    return t;
}

// Each pixel once, eight at a time from the lookup of their byte of dots.
void IdealLoop(const TLargeDots& t, std::uint32_t* out)
{
    for (int y = 0; y < t.Height; ++y) {
        const std::uint8_t* bits = t.Lit.data() + static_cast<std::size_t>(y) * t.Bytes;
        std::uint32_t* row = out + static_cast<std::size_t>(y) * t.Width;
        for (int i = 0; i < t.Width / 8; ++i)
            std::memcpy(row + 8 * i, t.Lut[bits[i]].data(), 32);
    }
}

// The same past the cache: the frame is never read for ownership.
void StreamingLoop(const TLargeDots& t, std::uint32_t* out)
{
#if defined(__SSE2__)
    for (int y = 0; y < t.Height; ++y) {
        const std::uint8_t* bits = t.Lit.data() + static_cast<std::size_t>(y) * t.Bytes;
        auto* row = reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(y) * t.Width);
        for (int i = 0; i < t.Width / 8; ++i) {
            const auto* px = reinterpret_cast<const __m128i*>(t.Lut[bits[i]].data());
            _mm_stream_si128(row + 2 * i, _mm_loadu_si128(px));
            _mm_stream_si128(row + 2 * i + 1, _mm_loadu_si128(px + 1));
        }
    }
    _mm_sfence();
#else
    IdealLoop(t, out);
#endif
}

bool SameAsSurface(const TDotlume& d, const std::vector<std::uint32_t>& frame)
{
    const TBitmap& s = d.Surface();
    for (int y = 0; y < s.Height(); ++y)
        if (std::memcmp(s.Row32(y), frame.data() + static_cast<std::size_t>(y) * s.Width(),
                        static_cast<std::size_t>(s.Width()) * 4) != 0)
            return false;
    return true;
}

template <void (*Loop)(const TLargeDots&, std::uint32_t*)>
void LargeFloor(benchmark::State& state)
{
    const auto d = MakeLargeDisplay();
    const TLargeDots dots = LargeDots(*d);
    // 64-byte aligned rows, as the streaming stores want them.
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(dots.Width) * dots.Height + 16);
    Loop(dots, frame.data());
    if (d->Surface().Width() != dots.Width || d->Surface().Height() != dots.Height || (dots.Width % 8) != 0 ||
        !SameAsSurface(*d, frame)) {
        state.SkipWithError("the loop's frame differs from the display's");
        return;
    }
    for (auto _ : state) {
        Loop(dots, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("ideal/3840x2160/1x1", LargeFloor<IdealLoop>)->UseRealTime();
    benchmark::RegisterBenchmark("ideal/3840x2160/1x1/streaming", LargeFloor<StreamingLoop>)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
