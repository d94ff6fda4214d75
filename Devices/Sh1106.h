#pragma once
// SH1106: a 132 x 64 monochrome OLED controller, modelled from its datasheet. Where it differs
// from the SSD1306: 132 segments of RAM (a 128-wide glass usually starts at segment 2), page
// addressing only, the segment remap (ADC) acting on the picture, a DC-DC converter command
// (ADh), the charge pump voltage (30h-33h) and read-modify-write (E0h/EEh). The column pointer
// stops at 131: further bytes of the page land there.

#include <array>
#include <cstdint>

#include "Devices/GraphicDevice.h"
#include "Devices/Ssd1306Rows.h"

namespace dotlume::devices {

struct TSh1106Options {
    int Width = 128;      // glass columns, up to 132
    int Height = 64;      // glass rows, up to 64
    int FirstSegment = 2; // the first segment wired to the glass
    TComPins Glass;       // the COM pin configuration under which COM y lights glass row y
    // How the glass is mounted, as the SSD1306's: the usual 1.3" modules are mirrored and
    // remapped, and show RAM columns 2-129 upright under ADC A1h and COM scan C8h.
    TSegmentOrder GlassSegments = TSegmentOrder::Straight;
    TComScan GlassScan = TComScan::Normal;
    std::uint8_t I2cAddress = 0x3C;
};

// The registers, with their reset values.
struct TSh1106State {
    bool DisplayOn = false;
    bool EntireOn = false;
    bool Inverse = false;
    bool SegmentRemap = false;
    std::uint8_t Contrast = 0x80;
    std::uint8_t Multiplex = 63;
    std::uint8_t Offset = 0;
    std::uint8_t StartLine = 0;
    TComScan ComScan = TComScan::Normal;
    TComPins ComPins;
    std::uint8_t ClockDivide = 0x50;
    std::uint8_t Precharge = 0x22;
    std::uint8_t Vcom = 0x35;
    std::uint8_t PumpVoltage = 2; // 30h-33h: 6.4, 7.4, 8.0, 9.0 V
    bool DcDcOn = true;           // ADh with 8Bh
    std::uint8_t Column = 0, Page = 0;
    bool ReadModifyWrite = false;
    std::uint8_t SavedColumn = 0;
};

class TSh1106 : public TOledBus<TSh1106> {
public:
    static constexpr int kSegments = 132;
    static constexpr int kPages = 8;
    static constexpr int kComs = 64;

    explicit TSh1106(const TSh1106Options& options = {});
    const TSh1106Options& Options() const { return Opts; }
    // RES# pulsed: the registers return to their reset values; the RAM keeps its contents.
    void Reset(std::uint64_t t);

    const TSh1106State& State() const { return Regs; }
    // 0 outside the RAM.
    std::uint8_t RamByte(int page, int column) const
    {
        return page >= 0 && page < kPages && column >= 0 && column < kSegments ? Ram[static_cast<std::size_t>(page * kSegments + column)] : 0;
    }
    // The glass: Width x Height dots, 0 or 1. The SH1106 has no scroll, so time does not matter.
    void Visible(TDotPicture& out) const;
    // The same, for callers that give every model a time.
    void Visible(std::uint64_t, TDotPicture& out) const { Visible(out); }
    std::uint8_t Contrast() const { return Regs.Contrast; }

private:
    friend class TOledBus<TSh1106>;
    static int ArgumentCount(std::uint8_t op);
    void Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void ExecuteSingle(std::uint8_t op, std::uint64_t t);
    void WriteRam(std::uint8_t b, std::uint64_t t);

    TSh1106Options Opts;
    TSh1106State Regs;
    std::array<std::uint8_t, kSegments * kPages> Ram{};
};

} // namespace dotlume::devices
