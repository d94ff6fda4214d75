#pragma once
// The row side of the OLED controllers (SSD1306, SH1106, SSD1327): which display line, if any,
// lights each row of the glass after the multiplex ratio, the display offset, the COM scan
// direction, the COM pin configuration and the way the glass is wired to the pads.

#include <array>
#include <cstddef>
#include <cstdint>

namespace dotlume::devices {

enum class TComScan : std::uint8_t { Normal, Remapped };                // C0h / C8h
// How a glass's columns sit over the segments wired to it: its left column on the first of
// them, or on the last (mounted mirrored).
enum class TSegmentOrder : std::uint8_t { Straight, Mirrored };
enum class TComPinLayout : std::uint8_t { Sequential, Alternative };    // DAh A[4]
enum class TComLeftRight : std::uint8_t { Normal, Swapped };            // DAh A[5]

struct TComPins {
    TComPinLayout Layout = TComPinLayout::Alternative;
    TComLeftRight LeftRight = TComLeftRight::Normal;
    friend bool operator==(TComPins, TComPins) = default;
};

// The pad (row position along the die's COM outputs) where COM c comes out.
inline int PadOfCom(TComPins pins, int c, int coms)
{
    const int half = coms / 2;
    if (pins.Layout == TComPinLayout::Sequential)
        return pins.LeftRight == TComLeftRight::Swapped ? (c + half) % coms : c;
    const int pad = c < half ? 2 * c : 2 * (c - half) + 1;
    return pins.LeftRight == TComLeftRight::Swapped ? (pad ^ 1) : pad;
}

struct TRowScan {
    int Coms = 64;       // COM outputs of the controller
    int Multiplex = 64;  // display lines scanned, 1..Coms
    int Offset = 0;      // display offset, 0..Coms-1
    TComScan Scan = TComScan::Normal;
    TComPins Pins;       // the configuration set by command
    TComPins Glass;      // with GlassScan, the configuration under which line y lights glass row y
    TComScan GlassScan = TComScan::Normal; // Remapped: the glass's rows run from its last COM up
};

constexpr int kMaxComs = 128;
using TRowLines = std::array<int, kMaxComs>;

// lines[y] = the display line lighting glass row y (0..Multiplex-1), or -1 when none does.
// Coms is at most kMaxComs and even; height at most Coms.
inline void DisplayLinesOfRows(const TRowScan& s, int height, TRowLines& lines)
{
    TRowLines comAtPad{};
    for (int c = 0; c < s.Coms; ++c)
        comAtPad[static_cast<std::size_t>(PadOfCom(s.Pins, c, s.Coms))] = c;
    lines.fill(-1);
    for (int y = 0; y < height && y < s.Coms; ++y) {
        const int wired = s.GlassScan == TComScan::Remapped ? height - 1 - y : y;
        int c = comAtPad[static_cast<std::size_t>(PadOfCom(s.Glass, wired, s.Coms))];
        if (s.Scan == TComScan::Remapped)
            c = ((s.Multiplex - 1 - c) % s.Coms + s.Coms) % s.Coms;
        const int line = (c + s.Offset) % s.Coms;
        if (line < s.Multiplex)
            lines[static_cast<std::size_t>(y)] = line;
    }
}

} // namespace dotlume::devices
