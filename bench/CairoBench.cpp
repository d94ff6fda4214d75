// What a C programmer writes with Cairo: a rectangle a dot on an image surface, checked equal
// to the display's frame inside the bevel before it is timed.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

void SetSource(cairo_t* cr, TColor c)
{
    const TColor rgb = ColorToRGB(c);
    cairo_set_source_rgb(cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

// Every pixel inside the bevel, where the two pictures must agree.
bool SameInside(const TDotlume& d, cairo_surface_t* s)
{
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 1; y + 1 < d.Height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 1; x + 1 < d.Width(); ++x)
            if ((row[x] & 0xFFFFFFu) != d.Surface().Row32(y)[x])
                return false;
    }
    return true;
}

void CairoRects(benchmark::State& state)
{
    const TDemo demo = MakeDemo(pix2x2, psSquare);
    const TDotlume* d = demo.Display;
    const auto lit = LitDots(*d);
    const int pw = d->PixelWidth(), ph = d->PixelHeight(), ps = d->PixelSpacing(), bs = d->BorderSpace();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d->Width(), d->Height());
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const auto paint = [&] {
        SetSource(cr, d->Color());
        cairo_paint(cr);
        for (int r = 0; r < d->DotRows(); ++r)
            for (int c = 0; c < d->DotColumns(); ++c) {
                SetSource(cr, lit[r][c] ? d->DotOnColor() : d->DotOffColor());
                cairo_rectangle(cr, bs + c * (pw + ps), bs + r * (ph + ps), pw, ph);
                cairo_fill(cr);
            }
    };
    paint();
    if (!SameInside(*d, surface))
        state.SkipWithError("Cairo's frame differs from the display's");
    for (auto _ : state) {
        paint();
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["dots"] = d->DotColumns() * d->DotRows();
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("cairo/rectangle/demo2x2", CairoRects)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
