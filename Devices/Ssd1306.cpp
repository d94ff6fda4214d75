#include "Devices/Ssd1306.h"

#include <algorithm>

namespace dotlume::devices {
namespace {

bool IsScrollSetup(std::uint8_t op) { return op == 0x26 || op == 0x27 || op == 0x29 || op == 0x2A || op == 0xA3; }

// Fosc for D5h A[7:4]. The datasheet gives the typical frequency at the reset setting (8) and
// draws the rest as a rising curve; each step here is an estimate of 5 % of it.
double OscillatorHz(std::uint32_t atReset, int setting)
{
    return atReset * (1.0 + 0.05 * (setting - 8));
}

} // namespace

int FirstColumn(const TSsd1306Options& glass)
{
    const int width = std::min(glass.Width, TSsd1306::kSegments - glass.FirstSegment);
    return glass.GlassSegments == TSegmentOrder::Mirrored ? TSsd1306::kSegments - glass.FirstSegment - width : glass.FirstSegment;
}

int ScrollIntervalFrames(std::uint8_t code)
{
    static constexpr int kFrames[8] = {5, 64, 128, 256, 3, 4, 25, 2};
    return kFrames[code & 7];
}

// Argument bytes after each multi-byte command of the datasheet's command table.
int TSsd1306::ArgumentCount(std::uint8_t op)
{
    switch (op) {
    case 0x20: case 0x81: case 0x8D: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB:
        return 1;
    case 0x21: case 0x22: case 0xA3:
        return 2;
    case 0x29: case 0x2A:
        return 5;
    case 0x26: case 0x27:
        return 6;
    default:
        return 0;
    }
}


TSsd1306::TSsd1306(const TSsd1306Options& options) : TOledBus(options.I2cAddress), Opts(options)
{
    Opts.Width = std::clamp(Opts.Width, 1, kSegments);
    Opts.Height = std::clamp(Opts.Height, 1, kComs);
    Opts.FirstSegment = std::clamp(Opts.FirstSegment, 0, kSegments - 1);
    Opts.OscillatorHz = std::max<std::uint32_t>(Opts.OscillatorHz, 1000);
}

void TSsd1306::Reset(std::uint64_t t)
{
    t = Clock.Take(t, Log);
    EndOfStream(t);
    Regs = TSsd1306State{};
    I2c.Stop();
}

void TSsd1306::WriteRam(std::uint8_t b, std::uint64_t t)
{
    if (Regs.ScrollActive && !RamWarnedInScroll) {
        // Once a scroll: a frame written while scrolling would warn a thousand times.
        Warn(TDeviceWarningCode::RamAccessDuringScroll, 0, b, t);
        RamWarnedInScroll = true;
    }
    const int seg = Regs.SegmentRemap ? kSegments - 1 - Regs.Column : Regs.Column;
    Ram[static_cast<std::size_t>(Regs.Page * kSegments + seg)] = b;
    AdvancePointer();
}

void TSsd1306::AdvancePointer()
{
    TSsd1306State& r = Regs;
    const auto next = [](std::uint8_t v, std::uint8_t start, std::uint8_t end, int mask) {
        return static_cast<std::uint8_t>(v == end ? start : (v + 1) & mask);
    };
    switch (r.Mode) {
    case TAddressingMode::Page:
        r.Column = next(r.Column, r.ColumnStart, r.ColumnEnd, 127);
        break;
    case TAddressingMode::Horizontal:
        if (r.Column == r.ColumnEnd)
            r.Page = next(r.Page, r.PageStart, r.PageEnd, 7);
        r.Column = next(r.Column, r.ColumnStart, r.ColumnEnd, 127);
        break;
    case TAddressingMode::Vertical:
        if (r.Page == r.PageEnd)
            r.Column = next(r.Column, r.ColumnStart, r.ColumnEnd, 127);
        r.Page = next(r.Page, r.PageStart, r.PageEnd, 7);
        break;
    }
}

void TSsd1306::ExecuteSingle(std::uint8_t op, std::uint64_t t)
{
    TSsd1306State& r = Regs;
    if (op <= 0x0F) {
        r.Column = static_cast<std::uint8_t>((r.Column & 0xF0) | op);
    } else if (op <= 0x17) {
        r.Column = static_cast<std::uint8_t>(((op & 0x0F) << 4) | (r.Column & 0x0F));
    } else if (op >= 0x40 && op <= 0x7F) {
        r.StartLine = op & 0x3F;
    } else if (op >= 0xB0 && op <= 0xB7) {
        r.Page = op & 7;
    } else {
        switch (op) {
        case 0x2E: StopScroll(t); break;
        case 0x2F:
            if (!r.ScrollActive) {
                r.ScrollActive = true;
                r.ScrollSinceNs = t;
                RamWarnedInScroll = false;
            }
            break;
        case 0xA0: case 0xA1: r.SegmentRemap = op & 1; break;
        case 0xA4: case 0xA5: r.EntireOn = op & 1; break;
        case 0xA6: case 0xA7: r.Inverse = op & 1; break;
        case 0xAE: case 0xAF: r.DisplayOn = op & 1; break;
        case 0xC0: r.ComScan = TComScan::Normal; break;
        case 0xC8: r.ComScan = TComScan::Remapped; break;
        case 0xE3: break;
        default:
            // 18h-1Fh would point past column 127; the rest are not in the table.
            Warn(op >= 0x18 && op <= 0x1F ? TDeviceWarningCode::InvalidArgument : TDeviceWarningCode::UnknownCommand,
                 op, op, t);
        }
    }
}

void TSsd1306::Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSsd1306State& r = Regs;
    if (!a) {
        ExecuteSingle(op, t);
        return;
    }
    if (IsScrollSetup(op)) {
        SetScroll(op, a, t);
        return;
    }
    switch (op) {
    case 0x20:
        if ((a[0] & 3) == 3)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.Mode = static_cast<TAddressingMode>(a[0] & 3);
        break;
    case 0x21: case 0x22: SetWindow(op, a, t); break;
    case 0x81: r.Contrast = a[0]; break;
    case 0x8D: r.ChargePump = a[0]; break;
    case 0xA8:
        if ((a[0] & 0x3F) < 15)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.Multiplex = a[0] & 0x3F;
        break;
    case 0xD3: r.Offset = a[0] & 0x3F; break;
    case 0xD5: r.ClockDivide = a[0]; break;
    case 0xD9:
        if ((a[0] & 0x0F) == 0 || (a[0] >> 4) == 0)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.Precharge = a[0];
        break;
    case 0xDA:
        r.ComPins = {(a[0] & 0x10) ? TComPinLayout::Alternative : TComPinLayout::Sequential,
                     (a[0] & 0x20) ? TComLeftRight::Swapped : TComLeftRight::Normal};
        break;
    case 0xDB: r.Vcomh = a[0]; break;
    default: break;
    }
}

void TSsd1306::SetWindow(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSsd1306State& r = Regs;
    const int mask = op == 0x21 ? 127 : 7;
    const auto start = static_cast<std::uint8_t>(a[0] & mask), end = static_cast<std::uint8_t>(a[1] & mask);
    if (start > end) {
        Warn(TDeviceWarningCode::InvalidArgument, op, static_cast<std::uint32_t>(a[0] << 8 | a[1]), t);
        return;
    }
    if (op == 0x21) {
        r.ColumnStart = r.Column = start;
        r.ColumnEnd = end;
    } else {
        r.PageStart = r.Page = start;
        r.PageEnd = end;
    }
}

void TSsd1306::SetScroll(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSsd1306State& r = Regs;
    if (r.ScrollActive) {
        Warn(TDeviceWarningCode::ScrollSetupWhileActive, op, 0, t);
        return;
    }
    if (op == 0xA3) {
        const int fixed = a[0] & 0x3F, rows = a[1] & 0x7F;
        if (fixed + rows > r.Multiplex + 1 || rows == 0)
            Warn(TDeviceWarningCode::InvalidArgument, op, static_cast<std::uint32_t>(a[0] << 8 | a[1]), t);
        else {
            r.FixedRows = static_cast<std::uint8_t>(fixed);
            r.ScrollRows = static_cast<std::uint8_t>(rows);
        }
        return;
    }
    TSsd1306Scroll s;
    s.Kind = op <= 0x27 ? TScrollKind::Horizontal : TScrollKind::Diagonal;
    s.Direction = (op == 0x26 || op == 0x29) ? TScrollDirection::Right : TScrollDirection::Left;
    s.StartPage = a[1] & 7;
    s.Interval = a[2] & 7;
    s.EndPage = a[3] & 7;
    s.VerticalOffset = s.Kind == TScrollKind::Diagonal ? (a[4] & 0x3F) : 0;
    if (s.EndPage < s.StartPage) {
        Warn(TDeviceWarningCode::InvalidArgument, op, static_cast<std::uint32_t>(a[1] << 8 | a[3]), t);
        return;
    }
    r.Scroll = s;
}

std::uint64_t TSsd1306::FrameNs() const
{
    const int divide = (Regs.ClockDivide & 0x0F) + 1;
    const int clocks = (Regs.Precharge & 0x0F) + (Regs.Precharge >> 4) + 50;
    const double fosc = OscillatorHz(Opts.OscillatorHz, Regs.ClockDivide >> 4);
    return static_cast<std::uint64_t>(1e9 * divide * clocks * (Regs.Multiplex + 1) / fosc);
}

std::uint64_t TSsd1306::ScrollSteps(std::uint64_t t) const
{
    if (!Regs.ScrollActive || t <= Regs.ScrollSinceNs)
        return 0;
    const std::uint64_t step = FrameNs() * static_cast<std::uint64_t>(ScrollIntervalFrames(Regs.Scroll.Interval));
    return step ? (t - Regs.ScrollSinceNs) / step : 0;
}

TSsd1306::TScrollSource TSsd1306::ScrollSource(int r0, std::uint64_t steps) const
{
    const TSsd1306State& r = Regs;
    TScrollSource src{r0, 0};
    if (!steps)
        return src;
    if (r.Scroll.Kind == TScrollKind::Diagonal && r0 >= r.FixedRows && r0 < r.FixedRows + r.ScrollRows) {
        const std::uint64_t shift = steps * r.Scroll.VerticalOffset % r.ScrollRows;
        src.Row = r.FixedRows + static_cast<int>((static_cast<std::uint64_t>(r0 - r.FixedRows) + shift) % r.ScrollRows);
    }
    const int page = src.Row >> 3;
    if (page >= r.Scroll.StartPage && page <= r.Scroll.EndPage) {
        const int shift = static_cast<int>(steps % kSegments);
        src.Shift = r.Scroll.Direction == TScrollDirection::Right ? kSegments - shift : shift;
    }
    return src;
}

int TSsd1306::ScrolledBit(int r0, int seg, std::uint64_t steps) const
{
    const TScrollSource src = ScrollSource(r0, steps);
    seg = (seg + src.Shift) % kSegments;
    return (Ram[static_cast<std::size_t>((src.Row >> 3) * kSegments + seg)] >> (src.Row & 7)) & 1;
}

void TSsd1306::StopScroll(std::uint64_t t)
{
    // The chip leaves the scrolled picture in place; the datasheet asks for RAM to be rewritten.
    const std::uint64_t steps = ScrollSteps(t);
    Regs.ScrollActive = false;
    if (!steps)
        return;
    std::array<std::uint8_t, kSegments * kPages> moved{};
    for (int row = 0; row < kComs; ++row)
        for (int seg = 0; seg < kSegments; ++seg)
            if (ScrolledBit(row, seg, steps))
                moved[static_cast<std::size_t>((row >> 3) * kSegments + seg)] |= static_cast<std::uint8_t>(1u << (row & 7));
    Ram = moved;
}

void TSsd1306::Visible(std::uint64_t t, TDotPicture& out) const
{
    const TSsd1306State& r = Regs;
    out.Resize(Opts.Width, Opts.Height, 1);
    if (!r.DisplayOn)
        return;
    TRowLines lines;
    DisplayLinesOfRows({kComs, r.Multiplex + 1, r.Offset, r.ComScan, r.ComPins, Opts.Glass, Opts.GlassScan}, Opts.Height,
                       lines);
    const std::uint64_t steps = ScrollSteps(t);
    const int inverse = r.Inverse ? 1 : 0;
    const int width = std::min(Opts.Width, kSegments - Opts.FirstSegment);
    // The segment of glass column x is first + step * x.
    const bool mirrored = Opts.GlassSegments == TSegmentOrder::Mirrored;
    const int first = mirrored ? Opts.FirstSegment + width - 1 : Opts.FirstSegment, step = mirrored ? -1 : 1;
    for (int y = 0; y < Opts.Height; ++y) {
        const int line = lines[static_cast<std::size_t>(y)];
        if (line < 0)
            continue;
        std::uint8_t* dst = out.Levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Opts.Width);
        const int r0 = (line + r.StartLine) % kComs;
        if (r.EntireOn) {
            std::fill(dst, dst + width, std::uint8_t{1});
        } else if (steps) {
            const TScrollSource src = ScrollSource(r0, steps);
            const std::uint8_t* page = Ram.data() + (src.Row >> 3) * kSegments;
            const int bit = src.Row & 7;
            for (int x = 0; x < width; ++x)
                dst[x] = static_cast<std::uint8_t>(((page[(first + step * x + src.Shift) % kSegments] >> bit) & 1) ^ inverse);
        } else {
            const std::uint8_t* page = Ram.data() + (r0 >> 3) * kSegments + first;
            const int bit = r0 & 7;
            for (int x = 0; x < width; ++x)
                dst[x] = static_cast<std::uint8_t>(((page[step * x] >> bit) & 1) ^ inverse);
        }
    }
}

} // namespace dotlume::devices
