// Image import of a full-HD PNG with Floyd–Steinberg dithering, beside libpng's decode of the
// same bytes alone; and the drawing primitives on a 128x64 picture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <png.h>

#include "Dotlume/Draw.h"
#include "Image/Import.h"
#include "Platform/DotFont.h"

namespace dotlume::bench {
namespace {

// A 1920x1080 RGB picture of smooth gradients and some detail, as PNG bytes.
const std::vector<std::uint8_t>& FullHdPng()
{
    static const std::vector<std::uint8_t> bytes = [] {
        constexpr int w = 1920, h = 1080;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                p[0] = static_cast<std::uint8_t>(x * 255 / w);
                p[1] = static_cast<std::uint8_t>(y * 255 / h);
                p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 200 + (x * y) % 55);
            }
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = w;
        png.height = h;
        png.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(png));
        png_alloc_size_t size = out.size();
        png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return bytes;
}

void PngDecodeAlone(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = FullHdPng();
    std::vector<std::uint8_t> rgba;
    for (auto _ : state) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
        png.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(png));
        png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(PngDecodeAlone)->Unit(benchmark::kMillisecond);

void ImportFloydSteinberg(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = FullHdPng();
    TImportOptions o;
    o.Dither = ditherFloydSteinberg;
    for (auto _ : state) {
        const TBitmap bits = ToBitmap(DecodeImport(bytes.data(), bytes.size(), "bench", o)[0].Grey, o);
        benchmark::DoNotOptimize(bits.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(ImportFloydSteinberg)->Unit(benchmark::kMillisecond);

// The same picture fitted to a 128x64 panel first, as a description's bitmap usually is.
void ImportFittedTo128x64(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = FullHdPng();
    TImportOptions o;
    o.Columns = 128;
    o.Rows = 64;
    for (auto _ : state) {
        const TBitmap bits = ToBitmap(DecodeImport(bytes.data(), bytes.size(), "bench", o)[0].Grey, o);
        benchmark::DoNotOptimize(bits.ScanLine(0));
    }
}
BENCHMARK(ImportFittedTo128x64)->Unit(benchmark::kMillisecond);

template <typename Draw>
void OnPanel(benchmark::State& state, Draw draw)
{
    TBitmap picture(128, 64, pf1bit);
    TDrawing d(picture);
    d.SetInk(inkInvert);
    for (auto _ : state) {
        draw(d);
        benchmark::DoNotOptimize(picture.ScanLine(0));
    }
}

void DrawLines(benchmark::State& state)
{
    OnPanel(state, [](TDrawing& d) {
        for (int i = 0; i < 64; i += 4) {
            d.Line(0, i, 127, 63 - i);
            d.Line(i * 2, 0, 127 - i * 2, 63);
        }
    });
}
BENCHMARK(DrawLines);

void DrawRectangles(benchmark::State& state)
{
    OnPanel(state, [](TDrawing& d) {
        d.FillRect({3, 2, 125, 62});
        d.Rectangle({0, 0, 128, 64});
        d.FillRoundRect({10, 8, 118, 56}, 8);
        d.RoundRect({5, 4, 123, 60}, 10);
    });
}
BENCHMARK(DrawRectangles);

void DrawCircles(benchmark::State& state)
{
    OnPanel(state, [](TDrawing& d) {
        d.FillCircle(64, 32, 30);
        d.Circle(64, 32, 31);
        d.Circle(20, 20, 50);
    });
}
BENCHMARK(DrawCircles);

void DrawTriangles(benchmark::State& state)
{
    OnPanel(state, [](TDrawing& d) {
        d.FillTriangle({0, 0}, {127, 10}, {40, 63});
        d.FillTriangle({127, 10}, {40, 63}, {120, 60});
        d.Triangle({5, 60}, {64, 2}, {122, 60});
    });
}
BENCHMARK(DrawTriangles);

void DrawText(benchmark::State& state)
{
    TDotFontEngine engine(nullptr);
    TFont font;
    font.SetName("Dotlume 5x7");
    OnPanel(state, [&](TDrawing& d) {
        for (int row = 0; row < 8; ++row)
            d.Text(0, row * 8, "The quick brown fox", font, &engine);
    });
}
BENCHMARK(DrawText);

} // namespace
} // namespace dotlume::bench
