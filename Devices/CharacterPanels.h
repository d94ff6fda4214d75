#pragma once
// Character LCD panels: how their rows of cells sit in the controllers' DDRAM, as named presets,
// and TCharacterLcd, one panel with its controllers, which tells a renderer or a test what each
// cell shows and reads the panel back as text.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/Hd44780.h"

namespace dotlume::devices {

struct TPanelRow {
    std::uint8_t Controller = 0;
    std::uint8_t Address = 0; // the DDRAM address of the row's first cell
};

// Where one cell's character lives.
struct TPanelCell {
    std::uint8_t Controller = 0;
    std::uint8_t Address = 0;
};

struct TCharacterPanel {
    std::string_view Name;
    std::uint8_t Columns = 16;
    std::uint8_t Rows = 2;
    TLineMode Lines = lmTwoLines; // the line mode its controllers need
    std::array<TPanelRow, 4> RowStarts{};
    // The column where a row goes on at 0x40 (the 8+8 kind of 16x1); 0 for none.
    std::uint8_t SplitColumn = 0;

    int Controllers() const;
    // The cell's place; row and column must be inside the panel.
    TPanelCell Cell(int row, int column) const;
};

std::span<const TCharacterPanel> CharacterPanels();
// A preset by name ("16x2", "16x1-split"); nullptr for none.
const TCharacterPanel* FindCharacterPanel(std::string_view name);
// The preset names, comma-separated, for help texts.
std::string CharacterPanelNames();

// A character code to the Unicode character its ROM shows; 0 when it has none.
using TCharacterMap = std::function<char32_t(std::uint8_t code)>;

// A cell the cursor stands on, with how it looks now.
struct TCursorCell {
    int Row = 0;
    int Column = 0;
    THd44780Cursor Look;
};

class TCharacterLcd {
public:
    explicit TCharacterLcd(const TCharacterPanel& panel, THd44780Options options = {}, TNanoseconds powerOn = 0);
    TCharacterLcd(const TCharacterLcd&) = delete;
    TCharacterLcd& operator=(const TCharacterLcd&) = delete;

    const TCharacterPanel& Panel() const { return panel_; }
    int ControllerCount() const { return static_cast<int>(controllers_.size()); }
    THd44780& Controller(int index) { return *controllers_.at(index); }
    const THd44780& Controller(int index) const { return *controllers_.at(index); }

    // The sum of the controllers' change counters: it moves on whatever a renderer can see.
    std::uint64_t ChangeCount() const;

    // The code shown at a cell, after the display shift; 0x20 outside the panel.
    std::uint8_t CodeAt(int row, int column) const;
    // The cells where a controller shows its cursor now (underline or block in its lit half).
    std::vector<TCursorCell> Cursors(TNanoseconds time) const;
    // The characters of a row as UTF-8. Codes 0-15 read "[c0]".."[c7]" (custom characters,
    // code & 7); other codes go through map, or without one (or where it gives 0) read as
    // ASCII for 0x20-0x7E and "[xHH]" otherwise. Display on/off is not applied.
    std::string RowText(int row, const TCharacterMap& map = {}) const;
    std::vector<std::string> Text(const TCharacterMap& map = {}) const;

private:
    TCharacterPanel panel_;
    std::vector<std::unique_ptr<THd44780>> controllers_;
};

} // namespace dotlume::devices
