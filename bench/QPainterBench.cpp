// What a Qt programmer writes by hand: a QPainter on a QImage, one call per dot.

#include <benchmark/benchmark.h>

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

enum class DotCall { FillRect, DrawEllipse };

// Every pixel inside the bevel, where the two pictures must agree.
bool SameInside(const TDotlume& d, const QImage& image)
{
    for (int y = 1; y + 1 < d.Height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 1; x + 1 < d.Width(); ++x)
            if ((row[x] & 0xFFFFFFu) != d.Surface().Row32(y)[x])
                return false;
    }
    return true;
}

// The same grid, colours and lit dots as the display, painted by QPainter one dot at a time.
void QPainterDots(benchmark::State& state, TPixelShape shape, DotCall call)
{
    const TDemo demo = MakeDemo(pix2x2, shape);
    const TDotlume* d = demo.Display;
    const auto lit = LitDots(*d);
    const int pw = d->PixelWidth(), ph = d->PixelHeight(), ps = d->PixelSpacing(), bs = d->BorderSpace();
    const QColor background = ToQColor(d->Color()), on = ToQColor(d->DotOnColor()), off = ToQColor(d->DotOffColor());
    const QBrush onBrush(on), offBrush(off);
    QImage image(d->Width(), d->Height(), QImage::Format_RGB32);
    const auto paint = [&] {
        image.fill(background);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        for (int r = 0; r < d->DotRows(); ++r)
            for (int c = 0; c < d->DotColumns(); ++c) {
                const QRect cell(bs + c * (pw + ps), bs + r * (ph + ps), pw, ph);
                if (call == DotCall::FillRect) {
                    p.fillRect(cell, lit[r][c] ? on : off);
                } else {
                    p.setBrush(lit[r][c] ? onBrush : offBrush);
                    p.drawEllipse(cell);
                }
            }
    };
    // The squares must be the display's inside its bevel; QPainter's ellipses are its own.
    paint();
    if (call == DotCall::FillRect && !SameInside(*d, image))
        state.SkipWithError("QPainter's frame differs from the display's");
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["dots"] = d->DotColumns() * d->DotRows();
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("qpainter/fillRect/demo2x2", QPainterDots, psSquare, DotCall::FillRect)->UseRealTime();
    benchmark::RegisterBenchmark("qpainter/drawEllipse/demo2x2", QPainterDots, psRound, DotCall::DrawEllipse)->UseRealTime();
    return true;
}();

} // namespace
} // namespace dotlume::bench
