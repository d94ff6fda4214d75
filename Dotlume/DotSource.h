#pragma once
// What feeds a display's dots. A source holds columns by rows dots, each lit or not, and tells
// which of them changed. A display reads its own source (its lines and its bitmap, placed and
// scrolled) unless it is given another one (TDotlume::SetDotSource): a controller's memory, a
// framebuffer. The display keeps all its looks (grid, colours, themes, dot styles, border) for
// any source.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics.h"
#include "Platform/Types.h"

namespace dotlume {

// In a one-bit dot image a 0 bit is a lit dot, a 1 bit an unlit one: an image of the dots
// reads as a picture, lit dots black.
inline bool IsLit(const TBitmap& dots, int column, int row)
{
    return (dots.ScanLine(row)[column >> 3] & (0x80u >> (column & 7))) == 0;
}
inline void SetLit(TBitmap& dots, int column, int row, bool lit)
{
    std::uint8_t& byte = dots.ScanLine(row)[column >> 3];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (column & 7));
    byte = lit ? static_cast<std::uint8_t>(byte & ~mask) : static_cast<std::uint8_t>(byte | mask);
}

struct TDotSize {
    int Columns = 0;
    int Rows = 0;
    friend bool operator==(const TDotSize&, const TDotSize&) = default;
};

// How a source's dots are lit. OneBit (on or off) is the display's fast path and what it reads;
// Levels is for grey panels and dimmed dots, read through ReadLevels.
enum class TDotDepth : std::uint8_t { OneBit, Levels };

// Rows of one byte a dot, 0 unlit to 255 fully lit, Pitch bytes from one row to the next.
struct TDotLevels {
    std::uint8_t* Data = nullptr;
    std::ptrdiff_t Pitch = 0;
    int Columns = 0;
    int Rows = 0;
    std::uint8_t* Row(int row) const { return Data + row * Pitch; }
};

class TDotSource {
public:
    virtual ~TDotSource() = default;

    virtual TDotSize Size() const = 0;
    virtual TDotDepth Depth() const { return TDotDepth::OneBit; }
    // The dots into dots, a one-bit image of the display's grid (as much of it as the surface
    // shows) that is all unlit when the display calls: the source's dot (c, r) at column c,
    // row r, for the columns and rows both have; the rest stays as it is.
    virtual void ReadDots(TBitmap& dots) = 0;
    // The dots as levels into levels, for the columns and rows both have. By default each dot
    // of ReadDots, lit 255 and unlit 0.
    virtual void ReadLevels(const TDotLevels& levels);
    // The dots inside within (in the source's columns and rows) into dots, which holds what
    // the last read gave elsewhere and all unlit dots inside within: the display reads only
    // what TakeDamage gave. A source may write more, each dot as it is. By default ReadDots.
    virtual void ReadDotsIn(TBitmap& dots, const TRect& within);
    // The same for levels (0 inside within); by default ReadLevels.
    virtual void ReadLevelsIn(const TDotLevels& levels, const TRect& within);
    // The dots that may have changed since the last call (the first call: all of them), in
    // the source's columns and rows; empty when none did. A source that cannot tell gives its
    // whole size.
    virtual TRect TakeDamage() = 0;
    // The rows of text the dots show, UTF-8, for readers (ShownText); nullopt for a source of
    // pictures.
    virtual std::optional<std::vector<std::string>> ShownText() const { return std::nullopt; }
    // How bright the panel's own light is, 0 to 100 percent: below 100 the display's lit and
    // unlit colours dim to it, as a character LCD's do with its backlight off.
    virtual int LightPercent() const { return 100; }
};

} // namespace dotlume
