#include "Devices/Sh1106.h"

#include <algorithm>

namespace dotlume::devices {

int TSh1106::ArgumentCount(std::uint8_t op)
{
    switch (op) {
    case 0x81: case 0xA8: case 0xAD: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB:
        return 1;
    default:
        return 0;
    }
}

TSh1106::TSh1106(const TSh1106Options& options) : TOledBus(options.I2cAddress), Opts(options)
{
    Opts.Width = std::clamp(Opts.Width, 1, kSegments);
    Opts.Height = std::clamp(Opts.Height, 1, kComs);
    Opts.FirstSegment = std::clamp(Opts.FirstSegment, 0, kSegments - 1);
}

void TSh1106::Reset(std::uint64_t t)
{
    t = Clock.Take(t, Log);
    EndOfStream(t);
    Regs = TSh1106State{};
    I2c.Stop();
}

void TSh1106::WriteRam(std::uint8_t b, std::uint64_t t)
{
    TSh1106State& r = Regs;
    if (r.Column >= kSegments) {
        // A column set past 131 by the nibble commands: there is no RAM there.
        Warn(TDeviceWarningCode::InvalidArgument, 0x10, r.Column, t);
        return;
    }
    Ram[static_cast<std::size_t>(r.Page * kSegments + r.Column)] = b;
    if (r.Column < kSegments - 1)
        ++r.Column;
}

void TSh1106::ExecuteSingle(std::uint8_t op, std::uint64_t t)
{
    TSh1106State& r = Regs;
    if (op <= 0x0F)
        r.Column = static_cast<std::uint8_t>((r.Column & 0xF0) | op);
    else if (op <= 0x1F)
        r.Column = static_cast<std::uint8_t>(((op & 0x0F) << 4) | (r.Column & 0x0F));
    else if (op >= 0x30 && op <= 0x33)
        r.PumpVoltage = op & 3;
    else if (op >= 0x40 && op <= 0x7F)
        r.StartLine = op & 0x3F;
    else if (op >= 0xB0 && op <= 0xB7)
        r.Page = op & 7;
    else if (op >= 0xC0 && op <= 0xCF)
        r.ComScan = (op & 0x08) ? TComScan::Remapped : TComScan::Normal;
    else {
        switch (op) {
        case 0xA0: case 0xA1: r.SegmentRemap = op & 1; break;
        case 0xA4: case 0xA5: r.EntireOn = op & 1; break;
        case 0xA6: case 0xA7: r.Inverse = op & 1; break;
        case 0xAE: case 0xAF: r.DisplayOn = op & 1; break;
        case 0xE0:
            r.ReadModifyWrite = true;
            r.SavedColumn = r.Column;
            break;
        case 0xEE:
            if (r.ReadModifyWrite)
                r.Column = r.SavedColumn;
            r.ReadModifyWrite = false;
            break;
        case 0xE3: break;
        default: Warn(TDeviceWarningCode::UnknownCommand, op, op, t);
        }
    }
}

void TSh1106::Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t)
{
    TSh1106State& r = Regs;
    if (!a) {
        ExecuteSingle(op, t);
        return;
    }
    switch (op) {
    case 0x81: r.Contrast = a[0]; break;
    case 0xA8: r.Multiplex = a[0] & 0x3F; break;
    case 0xAD:
        if ((a[0] & 0xFE) != 0x8A)
            Warn(TDeviceWarningCode::InvalidArgument, op, a[0], t);
        else
            r.DcDcOn = a[0] & 1;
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
        r.ComPins = {(a[0] & 0x10) ? TComPinLayout::Alternative : TComPinLayout::Sequential, TComLeftRight::Normal};
        break;
    case 0xDB: r.Vcom = a[0]; break;
    default: break;
    }
}

void TSh1106::Visible(TDotPicture& out) const
{
    const TSh1106State& r = Regs;
    out.Resize(Opts.Width, Opts.Height, 1);
    if (!r.DisplayOn)
        return;
    TRowLines lines;
    DisplayLinesOfRows({kComs, r.Multiplex + 1, r.Offset, r.ComScan, r.ComPins, Opts.Glass, Opts.GlassScan}, Opts.Height,
                       lines);
    const int inverse = r.Inverse ? 1 : 0;
    const int width = std::min(Opts.Width, kSegments - Opts.FirstSegment);
    const bool mirrored = Opts.GlassSegments == TSegmentOrder::Mirrored;
    for (int y = 0; y < Opts.Height; ++y) {
        const int line = lines[static_cast<std::size_t>(y)];
        if (line < 0)
            continue;
        std::uint8_t* dst = out.Levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Opts.Width);
        const int row = (line + r.StartLine) % kComs;
        const std::uint8_t* page = Ram.data() + (row >> 3) * kSegments;
        for (int x = 0; x < width; ++x) {
            const int seg = Opts.FirstSegment + (mirrored ? width - 1 - x : x);
            const int column = r.SegmentRemap ? kSegments - 1 - seg : seg;
            dst[x] = static_cast<std::uint8_t>(r.EntireOn ? 1 : ((page[column] >> (row & 7)) & 1) ^ inverse);
        }
    }
}

} // namespace dotlume::devices
