#pragma once
// SSD1327: a 128 x 128 OLED controller with 16 grey levels, modelled from its datasheet.
// GDDRAM is 128 rows of 64 column bytes, two dots a byte. The window is set by 15h (columns,
// 0..63, each two dots) and 75h (rows); A0h's bits choose column remap (A[0]), nibble remap
// (A[1]; without it the high nibble is the even dot), vertical address increment (A[2]), COM
// remap (A[4]) and COM split odd/even (A[6]), all acting on the picture. The scroll commands
// are parsed and stored; the picture does not move with them.

#include <array>
#include <cstdint>

#include "Devices/GraphicDevice.h"
#include "Devices/Ssd1306Rows.h"

namespace dotlume::devices {

struct TSsd1327Options {
    int Width = 128;  // glass columns, up to 128
    int Height = 128; // glass rows, up to 128
    // How the glass is wired: the remap settings under which RAM lies upright on it.
    TSegmentOrder GlassSegments = TSegmentOrder::Straight;
    TComPins GlassComs;
    TComScan GlassScan = TComScan::Normal;
    std::uint8_t I2cAddress = 0x3C;
};

enum class TDisplayMode : std::uint8_t { Normal, AllOn, AllOff, Inverse }; // A4h-A7h

// The registers, with their reset values.
struct TSsd1327State {
    bool DisplayOn = false;
    TDisplayMode Mode = TDisplayMode::Normal;
    std::uint8_t Contrast = 0x7F;
    std::uint8_t Remap = 0x00;
    std::uint8_t StartLine = 0;
    std::uint8_t Offset = 0;
    std::uint8_t Multiplex = 127; // lines - 1
    std::uint8_t FunctionA = 0x01;
    std::uint8_t PhaseLength = 0xF1;
    std::uint8_t ClockDivide = 0x00;
    std::uint8_t Gpio = 0x02;
    std::uint8_t SecondPrecharge = 0x04;
    std::uint8_t PrechargeVoltage = 0x05;
    std::uint8_t Vcomh = 0x05;
    std::uint8_t FunctionB = 0x62;
    bool Locked = false;
    std::array<std::uint8_t, 16> GreyScale{}; // GS0..GS15 pulse widths; linear at reset
    std::uint8_t ColumnStart = 0, ColumnEnd = 63, RowStart = 0, RowEnd = 127;
    std::uint8_t Column = 0, Row = 0;
    std::array<std::uint8_t, 7> ScrollSetup{};
    bool ScrollRight = true;
    bool ScrollActive = false;
};

class TSsd1327 : public TOledBus<TSsd1327> {
public:
    static constexpr int kColumns = 64; // bytes a row
    static constexpr int kRows = 128;

    explicit TSsd1327(const TSsd1327Options& options = {});
    const TSsd1327Options& Options() const { return Opts; }
    void Reset(std::uint64_t t);

    const TSsd1327State& State() const { return Regs; }
    // 0 outside the RAM.
    std::uint8_t RamByte(int row, int column) const
    {
        return row >= 0 && row < kRows && column >= 0 && column < kColumns ? Ram[static_cast<std::size_t>(row * kColumns + column)] : 0;
    }
    // The glass: Width x Height dots at grey levels 0..15 (MaxLevel 15).
    void Visible(TDotPicture& out) const;
    // The same, for callers that give every model a time.
    void Visible(std::uint64_t, TDotPicture& out) const { Visible(out); }
    std::uint8_t Contrast() const { return Regs.Contrast; }
    // A grey level's brightness, 0..255, through the grey scale table.
    std::uint8_t Brightness(int level) const;

private:
    friend class TOledBus<TSsd1327>;
    static int ArgumentCount(std::uint8_t op);
    void Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void ExecuteSingle(std::uint8_t op, std::uint64_t t);
    void SetWindow(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void SetGreyScale(const std::uint8_t* a, std::uint64_t t);
    void WriteRam(std::uint8_t b, std::uint64_t t);

    TSsd1327Options Opts;
    TSsd1327State Regs;
    std::array<std::uint8_t, kColumns * kRows> Ram{};
};

} // namespace dotlume::devices
