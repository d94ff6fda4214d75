#pragma once
// SSD1306: a 128 x 64 monochrome OLED controller, modelled from its datasheet as a state
// machine: command and data bytes in (4-wire SPI with the D/C# line, or I2C with control
// bytes), GDDRAM and registers out, and the picture the glass shows at a given time.
//
//   TSsd1306 oled(options);   // the glass: size, first segment, COM wiring, I2C address
//   oled.Write(TDataCommand::Command, {0xAE, 0x20, 0x00, 0xAF}, t);
//   oled.Write(TDataCommand::Data, pixels, t);
//   oled.Visible(t, picture);
//
// GDDRAM is 8 pages of 128 segment bytes, bit 0 the top row of a page. Segment remap (A0h/A1h)
// acts when data is written, as the datasheet says; everything else acts on the picture.

#include <array>
#include <cstdint>

#include "Devices/GraphicDevice.h"
#include "Devices/Ssd1306Rows.h"

namespace dotlume::devices {

struct TSsd1306Options {
    int Width = 128;       // glass columns, up to 128
    int Height = 64;       // glass rows, up to 64
    int FirstSegment = 0;  // the first segment wired to the glass
    TComPins Glass;        // the COM pin configuration under which COM y lights glass row y
    // How the glass is mounted: Mirrored, its left column on the last segment wired to it;
    // Remapped, its top row on the last COM. The usual modules are both, and so show RAM
    // upright under segment remap A1h and COM scan C8h.
    TSegmentOrder GlassSegments = TSegmentOrder::Straight;
    TComScan GlassScan = TComScan::Normal;
    std::uint8_t I2cAddress = 0x3C;      // 7-bit; 0x3D with SA0 high
    std::uint32_t OscillatorHz = 370000; // Fosc at the reset setting of D5h
};

enum class TAddressingMode : std::uint8_t { Horizontal = 0, Vertical = 1, Page = 2 };
enum class TScrollKind : std::uint8_t { Horizontal, Diagonal };
enum class TScrollDirection : std::uint8_t { Right, Left };

struct TSsd1306Scroll {
    TScrollKind Kind = TScrollKind::Horizontal;
    TScrollDirection Direction = TScrollDirection::Right;
    std::uint8_t StartPage = 0;
    std::uint8_t EndPage = 0;
    std::uint8_t Interval = 0;       // the C[2:0] code; see ScrollIntervalFrames
    std::uint8_t VerticalOffset = 0; // rows a step, diagonal only
};

// The registers, with their reset values.
struct TSsd1306State {
    bool DisplayOn = false;
    bool EntireOn = false;
    bool Inverse = false;
    bool SegmentRemap = false;
    std::uint8_t Contrast = 0x7F;
    std::uint8_t Multiplex = 63; // A8h value: lines - 1
    std::uint8_t Offset = 0;
    std::uint8_t StartLine = 0;
    TComScan ComScan = TComScan::Normal;
    TComPins ComPins;
    std::uint8_t ClockDivide = 0x80;
    std::uint8_t Precharge = 0x22;
    std::uint8_t Vcomh = 0x20;
    std::uint8_t ChargePump = 0x10;
    TAddressingMode Mode = TAddressingMode::Page;
    std::uint8_t ColumnStart = 0, ColumnEnd = 127, PageStart = 0, PageEnd = 7;
    std::uint8_t Column = 0, Page = 0; // the RAM pointer
    TSsd1306Scroll Scroll;
    bool ScrollActive = false;
    std::uint64_t ScrollSinceNs = 0;
    std::uint8_t FixedRows = 0, ScrollRows = 64; // A3h
};

// The column address that shows in the glass's left column under the remap its mounting wants
// (A1h when mirrored): where a driver's column window starts.
int FirstColumn(const TSsd1306Options& glass);

// Frames between scroll steps for the C[2:0] code of 26h/27h/29h/2Ah.
int ScrollIntervalFrames(std::uint8_t code);

class TSsd1306 : public TOledBus<TSsd1306> {
public:
    static constexpr int kSegments = 128;
    static constexpr int kPages = 8;
    static constexpr int kComs = 64;

    explicit TSsd1306(const TSsd1306Options& options = {});
    const TSsd1306Options& Options() const { return Opts; }

    // RES# pulsed: the registers return to their reset values; GDDRAM keeps its contents.
    void Reset(std::uint64_t t);

    const TSsd1306State& State() const { return Regs; }
    // 0 outside the RAM.
    std::uint8_t RamByte(int page, int segment) const
    {
        return page >= 0 && page < kPages && segment >= 0 && segment < kSegments ? Ram[static_cast<std::size_t>(page * kSegments + segment)] : 0;
    }
    // One frame in ns, from the clock divide, the precharge periods and the multiplex ratio.
    std::uint64_t FrameNs() const;
    // Scroll steps taken by time t (0 when the scroll is not active).
    std::uint64_t ScrollSteps(std::uint64_t t) const;
    // The glass at time t: Width x Height dots, 0 or 1.
    void Visible(std::uint64_t t, TDotPicture& out) const;
    // The contrast register, 0..255, for a renderer's brightness.
    std::uint8_t Contrast() const { return Regs.Contrast; }

private:
    friend class TOledBus<TSsd1306>;
    static int ArgumentCount(std::uint8_t op);
    void Execute(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void WriteRam(std::uint8_t b, std::uint64_t t);
    void ExecuteSingle(std::uint8_t op, std::uint64_t t);
    void SetWindow(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void SetScroll(std::uint8_t op, const std::uint8_t* a, std::uint64_t t);
    void StopScroll(std::uint64_t t);
    void AdvancePointer();
    // Where RAM row r0 is read after some scroll steps: the row, and the segment shift to add.
    struct TScrollSource {
        int Row;
        int Shift;
    };
    TScrollSource ScrollSource(int r0, std::uint64_t steps) const;
    // The RAM bit seen at RAM row r0 and segment seg after some scroll steps.
    int ScrolledBit(int r0, int seg, std::uint64_t steps) const;

    TSsd1306Options Opts;
    TSsd1306State Regs;
    std::array<std::uint8_t, kSegments * kPages> Ram{};
    bool RamWarnedInScroll = false;
};

} // namespace dotlume::devices
