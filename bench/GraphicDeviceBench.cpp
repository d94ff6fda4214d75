// The graphic controller models: bus bytes a second through each (at least 50 MB a second is
// the target) and the picture of a panel taken from RAM and registers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Devices/GraphicPanelController.h"
#include "Devices/GraphicPanels.h"

namespace dotlume::bench {
namespace {

using namespace dotlume::devices;
using enum TDataCommand;

std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
    return v;
}

void Bytes(benchmark::State& state, std::size_t perIteration)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// A whole 128 x 64 frame over 4-wire SPI in horizontal addressing, window command included.
void Ssd1306SpiFrame(benchmark::State& state)
{
    TSsd1306 d;
    d.Write(Command, {0xAF, 0x20, 0x00}, 0);
    const auto frame = Pattern(1024);
    for (auto _ : state) {
        d.Write(Command, {0x21, 0, 127, 0x22, 0, 7}, 0);
        d.Write(Data, frame, 0);
        benchmark::DoNotOptimize(d.RamByte(7, 127));
    }
    Bytes(state, 1024 + 6);
}
BENCHMARK(Ssd1306SpiFrame);

// Frames of a trace played through the component, as a description's panel plays them: each
// an I2C transfer of a whole frame, 10 ms apart.
void Ssd1306TraceFrames(benchmark::State& state)
{
    constexpr int kFrames = 64;
    std::vector<TTraceEvent> events;
    events.push_back({0, "", TI2cTransfer{0x3C, {}, {}, {}, {0x00, 0xAF, 0x20, 0x00}, {}}, 1});
    for (int i = 0; i < kFrames; ++i) {
        std::vector<std::uint8_t> bytes = Pattern(1024);
        bytes.insert(bytes.begin(), 0x40);
        events.push_back({static_cast<std::uint64_t>(i + 1) * 10000000, "", TI2cTransfer{0x3C, {}, {}, {}, bytes, {}},
                          static_cast<std::uint32_t>(i + 2)});
    }
    TGraphicPanelController panel(nullptr);
    for (auto _ : state) {
        panel.PlayEvents(events);
        panel.AdvanceTo(UINT64_MAX - 1);
        benchmark::DoNotOptimize(panel.Model().Warnings().Count());
    }
    Bytes(state, kFrames * 1026 + 5);
}
BENCHMARK(Ssd1306TraceFrames);

// The same frame as one I2C transfer: address, a data control byte, the frame.
void Ssd1306I2cFrame(benchmark::State& state)
{
    TSsd1306 d;
    d.Write(Command, {0xAF, 0x20, 0x00}, 0);
    const auto frame = Pattern(1024);
    for (auto _ : state) {
        d.I2cStart(0);
        d.I2cWrite(0x78, 0);
        d.I2cWrite(0x40, 0);
        for (std::uint8_t b : frame)
            d.I2cWrite(b, 0);
        d.I2cStop(0);
        benchmark::DoNotOptimize(d.RamByte(7, 127));
    }
    Bytes(state, 1024 + 2);
}
BENCHMARK(Ssd1306I2cFrame);

// A command-heavy stream: a driver's init sequence again and again.
void Ssd1306Commands(benchmark::State& state)
{
    TSsd1306 d;
    const std::vector<std::uint8_t> init{0xAE, 0xD5, 0x80, 0xA8, 0x3F, 0xD3, 0x00, 0x40, 0x8D, 0x14, 0x20, 0x00,
                                         0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xCF, 0xD9, 0xF1, 0xDB, 0x40, 0xA4, 0xA6, 0xAF};
    for (auto _ : state) {
        d.Write(Command, init, 0);
        benchmark::DoNotOptimize(d.State().Contrast);
    }
    Bytes(state, init.size());
}
BENCHMARK(Ssd1306Commands);

// SH1106 frames go page by page: three commands, then 128 bytes.
void Sh1106PageFrame(benchmark::State& state)
{
    TSh1106 d;
    const auto page = Pattern(128);
    for (auto _ : state) {
        for (std::uint8_t p = 0; p < 8; ++p) {
            d.Write(Command, {static_cast<std::uint8_t>(0xB0 | p), 0x02, 0x10}, 0);
            d.Write(Data, page, 0);
        }
        benchmark::DoNotOptimize(d.RamByte(7, 129));
    }
    Bytes(state, 8 * (3 + 128));
}
BENCHMARK(Sh1106PageFrame);

void Ssd1327Frame(benchmark::State& state)
{
    TSsd1327 d;
    const auto frame = Pattern(8192);
    for (auto _ : state) {
        d.Write(Command, {0x15, 0, 63, 0x75, 0, 127}, 0);
        d.Write(Data, frame, 0);
        benchmark::DoNotOptimize(d.RamByte(127, 63));
    }
    Bytes(state, 8192 + 6);
}
BENCHMARK(Ssd1327Frame);

// Eight digit rows on a chain of four modules: four words and a latch each.
void Max7219ChainFrame(benchmark::State& state)
{
    TMax7219Chain c(std::get<TMax7219Options>(FindGraphicPanel("max7219-32x8")->Options));
    std::vector<std::uint8_t> rows;
    for (int d = 1; d <= 8; ++d)
        for (int m = 0; m < 4; ++m)
            rows.insert(rows.end(), {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(d * 17 + m)});
    for (auto _ : state) {
        for (int d = 0; d < 8; ++d) {
            c.ShiftBytes(std::span(rows).subspan(static_cast<std::size_t>(d) * 8, 8), 0);
            c.Load(0);
        }
        benchmark::DoNotOptimize(c.Module(3).Digits[7]);
    }
    Bytes(state, rows.size());
}
BENCHMARK(Max7219ChainFrame);

// The visible picture of a 128 x 64 panel, still and while a diagonal scroll runs.
void Ssd1306Visible(benchmark::State& state)
{
    TSsd1306 d;
    d.Write(Command, {0xAF, 0x20, 0x00, 0xC8, 0xA1, 0xD3, 3, 0x45}, 0);
    d.Write(Data, Pattern(1024), 0);
    if (state.range(0))
        d.Write(Command, {0x29, 0, 0, 7, 7, 1, 0x2F}, 0);
    TDotPicture p;
    std::uint64_t t = 0;
    for (auto _ : state) {
        d.Visible(t += 1'000'000, p);
        benchmark::DoNotOptimize(p.Levels.data());
    }
    state.counters["dots"] = 128 * 64;
}
BENCHMARK(Ssd1306Visible)->Arg(0)->Arg(1);

void Ssd1327Visible(benchmark::State& state)
{
    TSsd1327 d(std::get<TSsd1327Options>(FindGraphicPanel("ssd1327-128x128")->Options));
    d.Write(Command, {0xA0, 0x51, 0xAF}, 0);
    d.Write(Data, Pattern(8192), 0);
    TDotPicture p;
    for (auto _ : state) {
        d.Visible(p);
        benchmark::DoNotOptimize(p.Levels.data());
    }
    state.counters["dots"] = 128 * 128;
}
BENCHMARK(Ssd1327Visible);

} // namespace
} // namespace dotlume::bench
