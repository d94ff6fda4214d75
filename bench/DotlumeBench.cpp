// Painting and animating a display, against the cost of writing its frame once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Dotlume/DotSource.h"
#include "Dotlume/Script.h"
#include "bench/BenchDisplays.h"

namespace dotlume::bench {
namespace {

// The floor: one copy of a frame of w by h 32-bit pixels.
void FrameMemcpy(benchmark::State& state, int w, int h)
{
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    std::vector<std::uint8_t> src(bytes, 0x5A), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Read back in the flat style, where the centre of a lit dot is the lit colour.
double LitCount(const TDotlume& d)
{
    double lit = 0;
    for (const auto& row : LitDots(d))
        lit += static_cast<double>(std::count(row.begin(), row.end(), true));
    return lit;
}

void ReportDots(benchmark::State& state, const TDotlume& d, double lit)
{
    state.counters["dots"] = d.DotColumns() * d.DotRows();
    state.counters["lit"] = lit;
}

void PaintDemo(benchmark::State& state, TPixelSize size, TPixelShape shape, TDotStyle style)
{
    const TDemo demo = MakeDemo(size, shape);
    TDotlume* d = demo.Display;
    const double lit = LitCount(*d);
    d->SetDotStyle(style);
    for (auto _ : state) {
        d->DamageAll();
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    ReportDots(state, *d, lit);
}

// A framebuffer of one-bit rows laid out as the dot state, copied row by row.
class TFrameSource final : public TDotSource {
public:
    explicit TFrameSource(const std::vector<std::vector<bool>>& lit)
        : frame_(lit.empty() ? 0 : static_cast<int>(lit[0].size()), static_cast<int>(lit.size()), pf1bit)
    {
        for (int y = 0; y < frame_.Height(); ++y) {
            std::memset(frame_.ScanLine(y), 0xFF, static_cast<std::size_t>(frame_.Pitch()));
            for (int x = 0; x < frame_.Width(); ++x)
                SetLit(frame_, x, y, lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        }
    }
    TDotSize Size() const override { return {frame_.Width(), frame_.Height()}; }
    void ReadDots(TBitmap& dots) override { ReadDotsIn(dots, {0, 0, frame_.Width(), frame_.Height()}); }
    // The rows within reaches, whole.
    void ReadDotsIn(TBitmap& dots, const TRect& within) override
    {
        const int rows = std::min({dots.Height(), frame_.Height(), within.Bottom});
        const auto bytes = static_cast<std::size_t>(std::min(dots.Pitch(), frame_.Pitch()));
        for (int y = std::max(0, within.Top); y < rows; ++y)
            std::memcpy(dots.ScanLine(y), frame_.ScanLine(y), bytes);
    }
    TRect TakeDamage() override { return std::exchange(damage_, TRect{}); }
    void Turn(int column, int row)
    {
        SetLit(frame_, column, row, !IsLit(frame_, column, row));
        damage_ = damage_.United({column, row, column + 1, row + 1});
    }

private:
    TBitmap frame_;
    TRect damage_{0, 0, frame_.Width(), frame_.Height()};
};

// The demo's dots from a source of the caller's: what the seam costs beside the display's own.
void PaintDemoSource(benchmark::State& state)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    TFrameSource source(LitDots(*d));
    d->SetDotSource(&source);
    for (auto _ : state) {
        d->DamageAll();
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    ReportDots(state, *d, LitCount(*d));
    d->SetDotSource(nullptr);
}

// One dot of the demo turned from paint to paint: the source says which, the paint draws it.
void PaintDemoOneDot(benchmark::State& state)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    TFrameSource source(LitDots(*d));
    d->SetDotSource(&source);
    d->Paint();
    for (auto _ : state) {
        source.Turn(100, 30);
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    state.counters["damaged_pixels"] = d->LastDamage().Width() * d->LastDamage().Height();
    d->SetDotSource(nullptr);
}

void PaintLarge(benchmark::State& state)
{
    const auto d = MakeLargeDisplay();
    for (auto _ : state) {
        d->DamageAll();
        d->Paint();
        benchmark::DoNotOptimize(d->Surface().ScanLine(0));
    }
    ReportDots(state, *d, LitCount(*d));
}

// One tick of the running demo with blinking on, through its own timer: the script line is
// parsed and run, the blink phase flips, the text image is rebuilt and the display painted.
void TickDemo(benchmark::State& state)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    d->SetSpecialEffects(TSpecialEffects{spBlink});
    d->SetAnimationEnabled(true);
    const std::uint64_t presents = d->PresentCount();
    for (auto _ : state)
        ManualTimerService().Advance(d->AnimationDelay());
    d->SetAnimationEnabled(false);
    state.counters["paints_per_tick"] =
        static_cast<double>(d->PresentCount() - presents) / static_cast<double>(state.iterations());
}

// One tick of the demo's own waving script, which moves its text and picture a dot or two: the
// paint draws the dots that moved. Counted: the share of the frame's pixels a tick draws.
// Beside it, the same ticks each drawing the whole frame.
enum class TTickPaint : std::uint8_t { Changed, Whole };

void TickDemoWave(benchmark::State& state, TTickPaint paint)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    d->SetAnimationEnabled(true);
    const std::uint64_t presents = d->PresentCount();
    double damaged = 0;
    for (auto _ : state) {
        if (paint == TTickPaint::Whole)
            d->DamageAll();
        ManualTimerService().Advance(d->AnimationDelay());
        damaged += d->LastDamage().Width() * d->LastDamage().Height();
    }
    d->SetAnimationEnabled(false);
    const double ticks = static_cast<double>(state.iterations());
    state.counters["paints_per_tick"] = static_cast<double>(d->PresentCount() - presents) / ticks;
    state.counters["damaged_share"] = damaged / ticks / (d->Surface().Width() * d->Surface().Height());
}

// A change of the demo's lines: parse, rebuild the text image, paint.
void LinesChangedDemo(benchmark::State& state)
{
    const TDemo demo = MakeDemo();
    TDotlume* d = demo.Display;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < d->Lines().Count(); ++i)
            v.push_back(d->Lines()[i]);
        return v;
    }();
    for (auto _ : state)
        d->Lines().SetStrings(lines);
}

void ParseTwoCommands(benchmark::State& state)
{
    const std::string line = "[VertScroll(1); HorzScroll(2); ]";
    TAnimCommand commands[2];
    for (auto _ : state) {
        ParseCodeLine(line, commands, 2);
        benchmark::DoNotOptimize(commands);
    }
}

// One line of three million commands, of which a tick reads 255: the cost is the line's length
// once, not once per command.
void ParseHugeLine(benchmark::State& state)
{
    const std::string command = "HorzScroll(1); ";
    std::string line(1, '[');
    line.reserve(command.size() * 3'000'000 + 2);
    for (int i = 0; i < 3'000'000; ++i)
        line.append(command);
    line.push_back(']');
    std::vector<TAnimCommand> commands(255);
    for (auto _ : state) {
        ParseCodeLine(line, commands.data(), 255);
        benchmark::DoNotOptimize(commands.data());
    }
}

// 256 blinking lines of 251 "W" in a font 400 pixels high: a text image at its size limit.
std::unique_ptr<TComponent> MakeHugeBlinker(TDotlume*& display)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    display = new TDotlume(owner.get());
    auto* a = new TVEDIridozav(owner.get());
    a->Code().Add("[HorzScroll(1); ]");
    display->SetVEDIridozav(a);
    display->SetAnimationRepeating(true);
    display->Font().SetHeight(-400);
    display->SetSpecialEffects(TSpecialEffects{spBlink});
    TStringList lines;
    for (int i = 0; i < 256; ++i)
        lines.Add("<bl>" + std::string(251, 'W'));
    display->SetLines(lines);
    return owner;
}

// Building that text image: what a change of its lines, font or effects costs.
void BuildHugeText(benchmark::State& state)
{
    TDotlume* d = nullptr;
    const auto owner = MakeHugeBlinker(d);
    bool bold = false;
    for (auto _ : state) {
        bold = !bold;
        d->SetSpecialEffects(bold ? TSpecialEffects{spBlink, spBold} : TSpecialEffects{spBlink});
    }
}

// A tick of that display once both blink phases are built: the phases swap, nothing is rebuilt.
void TickHugeBlink(benchmark::State& state)
{
    TDotlume* d = nullptr;
    const auto owner = MakeHugeBlinker(d);
    d->SetAnimationEnabled(true);
    TManualTimerService& clock = d->Services().ManualClock();
    for (int i = 0; i < 2; ++i)
        clock.Advance(250);
    for (auto _ : state)
        clock.Advance(250);
}

// Destroying an owner of 20,000 displays, each linked to an animator of its own, and 20,000
// more displays linked to one shared animator: the teardown is linear in the components.
void TeardownTree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<TComponent>(nullptr);
        auto* shared = new TVEDIridozav(owner.get());
        for (int i = 0; i < 20'000; ++i) {
            (new TDotlume(owner.get()))->SetVEDIridozav(new TVEDIridozav(owner.get()));
            (new TDotlume(owner.get()))->SetVEDIridozav(shared);
        }
        state.ResumeTiming();
        owner.reset();
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("memcpy/755x215", FrameMemcpy, 755, 215)->UseRealTime();
    benchmark::RegisterBenchmark("memcpy/3840x2160", FrameMemcpy, 3840, 2160)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/square2x2", PaintDemo, pix2x2, psSquare, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/round2x2", PaintDemo, pix2x2, psRound, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/smooth", PaintDemo, pix2x2, psRound, dsSmooth)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/glow", PaintDemo, pix2x2, psRound, dsGlow)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/square7x7", PaintDemo, pix7x7, psSquare, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/round7x7", PaintDemo, pix7x7, psRound, dsFlat)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/source", PaintDemoSource)->UseRealTime();
    benchmark::RegisterBenchmark("paint/3840x2160/1x1", PaintLarge)->UseRealTime();
    benchmark::RegisterBenchmark("tick/demo/blink", TickDemo)->UseRealTime();
    benchmark::RegisterBenchmark("paint/demo/onedot", PaintDemoOneDot)->UseRealTime();
    benchmark::RegisterBenchmark("tick/demo/wave", TickDemoWave, TTickPaint::Changed)->UseRealTime();
    benchmark::RegisterBenchmark("tick/demo/wave-whole", TickDemoWave, TTickPaint::Whole)->UseRealTime();
    benchmark::RegisterBenchmark("LinesChanged/demo", LinesChangedDemo)->UseRealTime();
    benchmark::RegisterBenchmark("ParseCodeLine/two", ParseTwoCommands)->UseRealTime();
    benchmark::RegisterBenchmark("ParseCodeLine/3M-commands", ParseHugeLine)->UseRealTime();
    benchmark::RegisterBenchmark("BuildTextImage/huge", BuildHugeText)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("teardown/60k-components", TeardownTree)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tick/huge/blink", TickHugeBlink)->UseRealTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace dotlume::bench

BENCHMARK_MAIN();
