#include "Devices/Ssd1327.h"

#include <algorithm>

namespace dotlume::devices {
namespace {

std::array<std::uint8_t, 16> LinearGreyScale()
{
    std::array<std::uint8_t, 16> gs{};
    for (int i = 0; i < 16; ++i)
        gs[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return gs;
}

TSsd1327State ResetState()
{
    TSsd1327State s;
    s.GreyScale = LinearGreyScale();
    return s;
}

} // namespace

int TSsd1327::ArgumentCount(std::uint8_t op)
{
    switch (op) {
    case 0x81: case 0xA0: case 0xA1: case 0xA2: case 0xA8: case 0xAB: case 0xB1: case 0xB3: case 0xB5:
    case 0xB6: case 0xBC: case 0xBE: case 0xD5: case 0xFD:
        return 1;
    case 0x15: case 0x75:
        return 2;
    case 0x26: case 0x27:
        return 7;
    case 0xB8:
        return 15;
    default:
        return 0;
    }
}

TSsd1327::TSsd1327(const TSsd1327Options& options) : TOledBus(options.I2cAddress), Opts(options), Regs(ResetState())
{
    Opts.Width = std::clamp(Opts.Width, 1, 2 * kColumns);
    Opts.Height = std::clamp(Opts.Height, 1, kRows);
}

void TSsd1327::Reset(std::uint64_t t)
{
    t = Clock.Take(t, Log);
    EndOfStream(t);
    Regs = ResetState();
    I2c.Stop();
}

void TSsd1327::WriteRam(std::uint8_t b, std::uint64_t)
{
    TSsd1327State& r = Regs;
    Ram[static_cast<std::size_t>(r.Row * kColumns + r.Column)] = b;
    const auto next = [](std::uint8_t v, std::uint8_t start, std::uint8_t end, int mask) {
        return static_cast<std::uint8_t>(v == end ? start : (v + 1) & mask);
    };
    if (r.Remap & 0x04) {
        if (r.Row == r.RowEnd)
            r.Column = next(r.Column, r.ColumnStart, r.ColumnEnd, 63);
        r.Row = next(r.Row, r.RowStart, r.RowEnd, 127);
    } else {
        if (r.Column == r.ColumnEnd)
            r.Row = next(r.Row, r.RowStart, r.RowEnd, 127);
        r.Column = next(r.Column, r.ColumnStart, r.ColumnEnd, 63);
    }
}

void TSsd1327::ExecuteSingle(std::uint8_t op, std::uint64_t t)
{
    TSsd1327State& r = Regs;
    switch (op) {
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: r.Mode = static_cast<TDisplayMode>(op - 0xA4); break;
    case 0xAE: case 0xAF: r.DisplayOn = op & 1; break;
    case 0xB9: r.GreyScale = LinearGreyScale(); break;
    case 0x2E: r.ScrollActive = false; break;
    case 0x2F: r.ScrollActive = true; break;
    case 0xE3: break;
    default: Warn(TDeviceWarningCode::UnknownCommand, op, op, t);
    }
}

void TSsd1327::Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSsd1327State& r = Regs;
    if (r.Locked && !(op == 0xFD && a))
        return; // the command lock ignores everything but its own unlock
    if (!a) {
        ExecuteSingle(op, t);
        return;
    }
    switch (op) {
    case 0x15: case 0x75: SetWindow(op, a, t); break;
    case 0x81: r.Contrast = a[0]; break;
    case 0xA0: r.Remap = a[0] & 0x57; break;
    case 0xA1: r.StartLine = a[0] & 0x7F; break;
    case 0xA2: r.Offset = a[0] & 0x7F; break;
    case 0xA8:
        if ((a[0] & 0x7F) < 15)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.Multiplex = a[0] & 0x7F;
        break;
    case 0xAB: r.FunctionA = a[0]; break;
    case 0xB1: r.PhaseLength = a[0]; break;
    case 0xB3: r.ClockDivide = a[0]; break;
    case 0xB5: r.Gpio = a[0]; break;
    case 0xB6: r.SecondPrecharge = a[0] & 0x0F; break;
    case 0xB8: SetGreyScale(a, t); break;
    case 0xBC: r.PrechargeVoltage = a[0] & 0x0F; break;
    case 0xBE: r.Vcomh = a[0] & 0x0F; break;
    case 0xD5: r.FunctionB = a[0]; break;
    case 0xFD:
        if ((a[0] & ~0x04) != 0x12)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.Locked = a[0] & 0x04;
        break;
    case 0x26: case 0x27:
        if (r.ScrollActive) {
            Warn(TDeviceWarningCode::ScrollSetupWhileActive, op, 0, t);
            break;
        }
        std::copy(a, a + 7, r.ScrollSetup.begin());
        r.ScrollRight = op == 0x26;
        break;
    default: break;
    }
}

void TSsd1327::SetWindow(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSsd1327State& r = Regs;
    const int mask = op == 0x15 ? 63 : 127;
    const auto start = static_cast<std::uint8_t>(a[0] & mask), end = static_cast<std::uint8_t>(a[1] & mask);
    if (start > end) {
        Warn(TDeviceWarningCode::InvalidArgument, op, static_cast<std::uint32_t>(a[0] << 8 | a[1]), t);
        return;
    }
    if (op == 0x15) {
        r.ColumnStart = r.Column = start;
        r.ColumnEnd = end;
    } else {
        r.RowStart = r.Row = start;
        r.RowEnd = end;
    }
}

void TSsd1327::SetGreyScale(const std::uint8_t* a, std::uint64_t t)
{
    // GS1..GS15 must not fall: the datasheet asks for a rising table.
    for (int i = 1; i < 15; ++i)
        if ((a[i] & 0x3F) < (a[i - 1] & 0x3F)) {
            Warn(TDeviceWarningCode::InvalidArgument, 0xB8, static_cast<std::uint32_t>(i + 1), t);
            return;
        }
    Regs.GreyScale[0] = 0;
    for (int i = 0; i < 15; ++i)
        Regs.GreyScale[static_cast<std::size_t>(i + 1)] = a[i] & 0x3F;
}

std::uint8_t TSsd1327::Brightness(int level) const
{
    const int top = Regs.GreyScale[15];
    if (top == 0)
        return 0;
    return static_cast<std::uint8_t>(255 * Regs.GreyScale[static_cast<std::size_t>(std::clamp(level, 0, 15))] / top);
}

void TSsd1327::Visible(TDotPicture& out) const
{
    const TSsd1327State& r = Regs;
    out.Resize(Opts.Width, Opts.Height, 15);
    if (!r.DisplayOn || r.Mode == TDisplayMode::AllOff)
        return;
    const TComPins pins{(r.Remap & 0x40) ? TComPinLayout::Alternative : TComPinLayout::Sequential, TComLeftRight::Normal};
    const TComScan scan = (r.Remap & 0x10) ? TComScan::Remapped : TComScan::Normal;
    TRowLines lines;
    DisplayLinesOfRows({kRows, r.Multiplex + 1, r.Offset, scan, pins, Opts.GlassComs, Opts.GlassScan}, Opts.Height, lines);
    // Each glass column's byte and nibble: A[0] mirrors the segments, and without A[1] a byte's
    // even segment is its high nibble.
    std::array<std::uint8_t, 2 * kColumns> byteOf{}, shiftOf{};
    for (int x = 0; x < Opts.Width; ++x) {
        const int seg = Opts.GlassSegments == TSegmentOrder::Mirrored ? 127 - x : x;
        const int address = (r.Remap & 0x01) ? 127 - seg : seg;
        const bool high = ((address & 1) == 0) != ((r.Remap & 0x02) != 0);
        byteOf[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(address / 2);
        shiftOf[static_cast<std::size_t>(x)] = high ? 4 : 0;
    }
    const std::uint8_t flip = r.Mode == TDisplayMode::Inverse ? 15 : 0;
    for (int y = 0; y < Opts.Height; ++y) {
        const int line = lines[static_cast<std::size_t>(y)];
        if (line < 0)
            continue;
        std::uint8_t* dst = out.Levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Opts.Width);
        const std::uint8_t* row = Ram.data() + ((line + r.StartLine) % kRows) * kColumns;
        for (int x = 0; x < Opts.Width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const auto v = static_cast<std::uint8_t>((row[byteOf[i]] >> shiftOf[i]) & 0x0F);
            dst[x] = r.Mode == TDisplayMode::AllOn ? std::uint8_t{15} : static_cast<std::uint8_t>(v ^ flip);
        }
    }
}

} // namespace dotlume::devices
