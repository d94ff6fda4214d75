#include "Devices/GraphicDevice.h"

#include <cstdio>

namespace dotlume::devices {
namespace {

std::string Hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v));
    return buf;
}

std::string What(const TDeviceWarning& w)
{
    switch (w.Code) {
    case TDeviceWarningCode::UnknownCommand:
        return "unknown command " + Hex(w.Command) + " ignored";
    case TDeviceWarningCode::TruncatedCommand:
        return "command " + Hex(w.Command) + " cut short after " + std::to_string(w.Value) + " of its argument bytes";
    case TDeviceWarningCode::InvalidArgument:
        return "command " + Hex(w.Command) + " has an argument out of range (" + Hex(w.Value) + "); ignored";
    case TDeviceWarningCode::RamAccessDuringScroll:
        return "display data written while the scroll is active (the datasheet forbids it)";
    case TDeviceWarningCode::ScrollSetupWhileActive:
        return "scroll command " + Hex(w.Command) + " while the scroll is active (deactivate it first)";
    case TDeviceWarningCode::I2cOtherAddress:
        return "I2C transfer to address " + Hex(w.Value) + ", not this controller's; ignored";
    case TDeviceWarningCode::I2cRead:
        return "I2C read transfer: reads are not modelled; ignored";
    case TDeviceWarningCode::I2cByteOutsideTransfer:
        return "I2C byte " + Hex(w.Value) + " without a START; ignored";
    case TDeviceWarningCode::TimeWentBack:
        return "bus time went back; the previous time is used";
    case TDeviceWarningCode::DecodeModeRefused:
        return "decode mode " + Hex(w.Value) + " refused: Code B digits make no sense on an LED matrix";
    case TDeviceWarningCode::LoadMisaligned:
        return "LOAD after " + std::to_string(w.Value) + " bits, not 16 for each module of the chain";
    }
    return "warning";
}

} // namespace

std::string TDeviceWarning::Message() const
{
    return What(*this) + " (byte " + std::to_string(ByteIndex) + ", " + std::to_string(TimeNs) + " ns)";
}

void TDeviceWarnings::Add(const TDeviceWarning& w)
{
    ++Total;
    if (List.size() < kKept)
        List.push_back(w);
    if (Handler)
        Handler(w);
}

void TDeviceWarnings::Clear()
{
    List.clear();
    Total = 0;
}

TI2cFraming::TStep TI2cFraming::Feed(std::uint8_t byte, TDataCommand& dc)
{
    switch (Phase) {
    case TPhase::Idle:
        return TStep::OutsideTransfer;
    case TPhase::Ignored:
        return TStep::None;
    case TPhase::AddressByte:
        if ((byte >> 1) != Address) {
            Phase = TPhase::Ignored;
            return TStep::OtherAddress;
        }
        Phase = (byte & 1) ? TPhase::Ignored : TPhase::Control;
        return (byte & 1) ? TStep::Read : TStep::None;
    case TPhase::Control:
        // Bits 5..0 of a control byte are zero by the datasheet and ignored by the controller.
        Target = (byte & 0x40) ? TDataCommand::Data : TDataCommand::Command;
        Phase = (byte & 0x80) ? TPhase::Single : TPhase::Stream;
        return TStep::None;
    case TPhase::Single:
        Phase = TPhase::Control;
        dc = Target;
        return TStep::Byte;
    case TPhase::Stream:
        dc = Target;
        return TStep::Byte;
    }
    return TStep::None;
}

void TDotPicture::Resize(int width, int height, int maxLevel)
{
    Width = width;
    Height = height;
    MaxLevel = maxLevel;
    Levels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

std::vector<std::uint8_t> TDotPicture::PackedBits() const
{
    const std::size_t stride = (static_cast<std::size_t>(Width) + 7) / 8;
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(Height), 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (At(x, y))
                bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    return bits;
}

std::vector<std::string> TDotPicture::Ascii() const
{
    std::vector<std::string> rows(static_cast<std::size_t>(Height), std::string(static_cast<std::size_t>(Width), '.'));
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (At(x, y))
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    return rows;
}

std::uint64_t TBusClock::Take(std::uint64_t t, TDeviceWarnings& warnings)
{
    if (t < LastNs) {
        warnings.Add({TDeviceWarningCode::TimeWentBack, Bytes, LastNs, 0, 0});
        return LastNs;
    }
    LastNs = t;
    return t;
}

} // namespace dotlume::devices
