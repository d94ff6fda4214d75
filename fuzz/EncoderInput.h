#pragma once
// What the encoder targets share: options, frames and delays read from the input, and the rule
// that a failed output leaves nothing behind.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Image/Video.h"
#include "Image/Webp.h"

namespace dotlume::fuzz {

[[noreturn]] inline void Finding(const char* what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// A frame of the given size, its pixels a pattern from one byte of the input. Its loop is left
// out of the coverage tracing, which cost more than the encoding of a small frame.
__attribute__((no_sanitize("coverage"))) inline TBitmap PatternFrame(FuzzedDataProvider& in, int w, int h)
{
    const std::uint32_t seed = in.ConsumeIntegral<std::uint8_t>() * 0x010203u;
    TBitmap b(w, h, in.ConsumeBool() ? pf32bit : pf1bit);
    for (int y = 0; y < b.Height() && b.PixelFormat() == pf32bit; ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Row32(y)[x] = (seed * static_cast<std::uint32_t>(x + 3 * y + 1)) & 0xFFFFFF;
    return b;
}

// Mostly short delays; now and then any. At a constant rate a frame is as many frames as its
// delay lasts, so there they stay short.
inline std::uint32_t Delay(FuzzedDataProvider& in, bool constantRate)
{
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (constantRate)
        return pick % 8;
    return pick == 0xFF ? in.ConsumeIntegral<std::uint32_t>() : pick;
}

// Any options, the refused ones included; the sink's name picks the container when asked to.
inline TVideoOptions VideoOptions(FuzzedDataProvider& in)
{
    TVideoOptions options;
    options.Container = static_cast<TVideoContainer>(in.ConsumeIntegralInRange(0, 3));
    options.Codec = static_cast<TVideoCodec>(in.ConsumeIntegralInRange(0, 2));
    options.Compression = in.ConsumeBool() ? vzLossless : vzLossy;
    options.Quality = in.ConsumeIntegralInRange(-2, 102);
    options.Fps = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 1001) : 0;
    return options;
}

inline const char* VideoName(FuzzedDataProvider& in)
{
    static const char* const kNames[] = {"fuzz.webm", "fuzz.mp4", "fuzz.mkv", "fuzz"};
    return kNames[in.ConsumeIntegralInRange(0, 3)];
}

// A failed output: no bytes kept and nothing committed.
inline void CheckDropped(const TMemorySink& sink, const char* what)
{
    if (sink.Committed() || !sink.Bytes().empty())
        Finding(what);
}

} // namespace dotlume::fuzz
