#pragma once
// A character LCD panel's dots, for a display (TDotlume::SetDotSource): each cell 5 dots wide
// and 8 high (11 with the 5x10 font), one unlit dot column between cells and one dot row
// between lines as on the glass, the glyphs from CGRAM (codes 0-15) or the chosen ROM, the
// cursor as the controller shows it at the source's time.
//
//   TCharacterLcd lcd(*FindCharacterPanel("16x2"));
//   TCharacterLcdSource source(lcd, TCharacterRom::A00);
//   display.SetDotSource(&source);
//   source.SetTime(now);            // before each paint: the cursor blinks on this clock
//   display.Paint();                // repaints the cells that changed (TakeDamage)
//
// The source takes the controllers' change records (THd44780::TakeChanges): nothing else may.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Devices/CharacterPanels.h"
#include "Devices/CharacterRom.h"
#include "Dotlume/DotSource.h"

namespace dotlume::devices {

class TCharacterLcdSource final : public TDotSource {
public:
    static constexpr int kCellWidth = 5;
    static constexpr int kGap = 1; // the unlit dots between cells and between lines

    // lcd must outlive the source.
    explicit TCharacterLcdSource(TCharacterLcd& lcd, TCharacterRom rom = TCharacterRom::A00);

    TCharacterLcd& Lcd() const { return lcd_; }
    TCharacterRom Rom() const { return rom_; }
    void SetRom(TCharacterRom rom);
    // The time the cursor is shown at, on the controllers' clock.
    TNanoseconds Time() const { return time_; }
    void SetTime(TNanoseconds time) { time_ = time; }
    // The backlight: 100 percent on; less dims the display's colours (TDotSource::LightPercent).
    void SetLightPercent(int percent);
    int LightPercent() const override { return light_; }

    // 8 dots, or 11 when the first controller uses the 5x10 font.
    int CellHeight() const;
    // The dots of a cell, in the source's columns and rows.
    TRect CellDots(int row, int column) const;

    // The rows as the panel shows them, as TCharacterLcd::RowText reads them through the ROM
    // ("[c0]" for a custom character); a row of a controller whose display is off reads "".
    std::vector<std::string> Text() const;

    TDotSize Size() const override;
    void ReadDots(TBitmap& dots) override;
    // Only the cells that within touches.
    void ReadDotsIn(TBitmap& dots, const TRect& within) override;
    TRect TakeDamage() override;
    std::optional<std::vector<std::string>> ShownText() const override { return Text(); }

private:
    void ReadCell(TBitmap& dots, int row, int column, const TCursorCell* cursor, int height,
                  const std::array<TGlyph, 256>& glyphs) const;
    void ReadCells(TBitmap& dots, const TRect& within) const;
    TRect CellsChanged();
    TRect CursorsMoved();
    void MapCells();
    TRect WrittenCells(int controller, const std::bitset<128>& written) const;

    TCharacterLcd& lcd_;
    TCharacterRom rom_;
    TNanoseconds time_ = 0;
    int light_ = 100;
    bool whole_ = true; // the next damage is everything
    TDotSize shownSize_;
    std::vector<TCursorCell> shownCursors_;
    // Per cell, row by row: its controller and the DDRAM address it shows, until the layout
    // changes (a shift, the line mode: everything is damaged then).
    struct TCellAt {
        std::uint8_t Controller = 0;
        std::uint8_t Shown = 0;
    };
    std::vector<TCellAt> cellsAt_;
    // Per controller, per shown DDRAM address: the cell (row by row) that shows it, or -1.
    std::vector<std::array<std::int16_t, 128>> cellOf_;
};

} // namespace dotlume::devices
