// A 20x4 character LCD on a display at the usual 2 by 2 dots: a full repaint beside a copy of
// its frame, and one character changed, as the source's damage and as a paint.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Devices/CharacterLcdSource.h"
#include "Devices/LiquidCrystal.h"
#include "Dotlume/Dotlume.h"

namespace dotlume::bench {
namespace {

using namespace devices;

// 119 by 35 dots of 2 by 2 pixels, 1 apart, in a border space of 3.
constexpr int kWidth = 119 * 3 - 1 + 6, kHeight = 35 * 3 - 1 + 6;

struct TLcdBench {
    TLcdBench() : lcd(*FindCharacterPanel("20x4")), sketch(lcd), source(lcd), display(nullptr)
    {
        sketch.begin(20, 4);
        for (int row = 0; row < 4; ++row) {
            sketch.setCursor(0, static_cast<std::uint8_t>(row));
            sketch.print("Dotlume 20x4 panel!!");
        }
        display.SetBounds(0, 0, kWidth, kHeight);
        display.SetDotSource(&source);
        display.Paint();
    }
    // A character that alternates, so each iteration changes one cell.
    void Change(std::size_t i)
    {
        lcd.Controller(0).Instruction(0x80 | 0x45, 0);
        lcd.Controller(0).Data(i & 1 ? 'x' : 'y', 0);
    }
    TCharacterLcd lcd;
    arduino::LiquidCrystal sketch;
    TCharacterLcdSource source;
    TDotlume display;
};

void LcdMemcpy(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::vector<std::uint8_t> src(bytes, 0x5A), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void LcdFullPaint(benchmark::State& state)
{
    TLcdBench b;
    for (auto _ : state) {
        b.display.DamageAll();
        b.display.Paint();
        benchmark::DoNotOptimize(b.display.Surface().ScanLine(0));
    }
}

// The same display showing its own two lines of text: what the source adds to a paint.
void LcdSizedOwnPaint(benchmark::State& state)
{
    TDotlume display(nullptr);
    display.SetBounds(0, 0, kWidth, kHeight);
    display.Lines().SetStrings({"Dotlume 20x4 panel!!", "Dotlume 20x4 panel!!"});
    display.Paint();
    for (auto _ : state) {
        display.DamageAll();
        display.Paint();
        benchmark::DoNotOptimize(display.Surface().ScanLine(0));
    }
}

// What the source gives for one changed character: its cell's damage and the panel's dots.
void LcdOneCharacterDamage(benchmark::State& state)
{
    TLcdBench b;
    TBitmap dots(b.source.Size().Columns, b.source.Size().Rows, pf1bit);
    std::size_t i = 0;
    TRect damage;
    for (auto _ : state) {
        b.Change(++i);
        damage = b.source.TakeDamage();
        b.source.ReadDots(dots);
        benchmark::DoNotOptimize(dots.ScanLine(0));
    }
    state.counters["damaged_dots"] = damage.Width() * damage.Height();
    state.counters["panel_dots"] = b.source.Size().Columns * b.source.Size().Rows;
}

// The change alone, as the controller takes it and the source tells it: what the paint below
// holds besides drawing.
void LcdOneCharacterChange(benchmark::State& state)
{
    TLcdBench b;
    std::size_t i = 0;
    for (auto _ : state) {
        b.Change(++i);
        benchmark::DoNotOptimize(b.source.TakeDamage());
    }
}

void LcdOneCharacterPaint(benchmark::State& state)
{
    TLcdBench b;
    std::size_t i = 0;
    for (auto _ : state) {
        b.Change(++i);
        b.display.Paint();
        benchmark::DoNotOptimize(b.display.Surface().ScanLine(0));
    }
    state.counters["damaged_pixels"] = b.display.LastDamage().Width() * b.display.LastDamage().Height();
}

BENCHMARK(LcdMemcpy)->Name("memcpy/lcd20x4")->UseRealTime();
BENCHMARK(LcdFullPaint)->Name("paint/lcd20x4/full")->UseRealTime();
BENCHMARK(LcdSizedOwnPaint)->Name("paint/lcd20x4/own-lines")->UseRealTime();
BENCHMARK(LcdOneCharacterDamage)->Name("lcd20x4/onechar/damage")->UseRealTime();
BENCHMARK(LcdOneCharacterChange)->Name("lcd20x4/onechar/change")->UseRealTime();
BENCHMARK(LcdOneCharacterPaint)->Name("lcd20x4/onechar/paint")->UseRealTime();

} // namespace
} // namespace dotlume::bench
