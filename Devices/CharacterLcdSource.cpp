#include "Devices/CharacterLcdSource.h"

#include <algorithm>

namespace dotlume::devices {

namespace {

bool SameCursor(const TCursorCell& a, const TCursorCell& b)
{
    return a.Row == b.Row && a.Column == b.Column && a.Look.Underline == b.Look.Underline &&
           a.Look.Block == b.Look.Block;
}

const TCursorCell* CursorAt(const std::vector<TCursorCell>& cursors, int row, int column)
{
    for (const TCursorCell& c : cursors)
        if (c.Row == row && c.Column == column)
            return &c;
    return nullptr;
}

} // namespace

TCharacterLcdSource::TCharacterLcdSource(TCharacterLcd& lcd, TCharacterRom rom)
    : lcd_(lcd), rom_(rom)
{
}

void TCharacterLcdSource::SetRom(TCharacterRom rom)
{
    if (rom != rom_)
        whole_ = true;
    rom_ = rom;
}

void TCharacterLcdSource::SetLightPercent(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent != light_)
        whole_ = true;
    light_ = percent;
}

int TCharacterLcdSource::CellHeight() const { return lcd_.Controller(0).Font() == fh5x10 ? 11 : 8; }

TRect TCharacterLcdSource::CellDots(int row, int column) const
{
    const int left = column * (kCellWidth + kGap), top = row * (CellHeight() + kGap);
    return {left, top, left + kCellWidth, top + CellHeight()};
}

TDotSize TCharacterLcdSource::Size() const
{
    const TCharacterPanel& panel = lcd_.Panel();
    return {panel.Columns * (kCellWidth + kGap) - kGap, panel.Rows * (CellHeight() + kGap) - kGap};
}

std::vector<std::string> TCharacterLcdSource::Text() const
{
    const TCharacterRom rom = rom_;
    const TCharacterMap map = [rom](std::uint8_t code) { return RomCharacter(rom, code); };
    std::vector<std::string> rows;
    for (int row = 0; row < lcd_.Panel().Rows; ++row) {
        const bool on = lcd_.Controller(lcd_.Panel().Cell(row, 0).Controller).DisplayOn();
        rows.push_back(on ? lcd_.RowText(row, map) : std::string());
    }
    return rows;
}

void TCharacterLcdSource::ReadCell(TBitmap& dots, int row, int column, const TCursorCell* cursor) const
{
    const int height = CellHeight();
    const int left = column * (kCellWidth + kGap), top = row * (height + kGap);
    const int bottom = std::min(top + height, dots.Height());
    if (left >= dots.Width() || top >= bottom)
        return;
    // Columns of the cell beyond the image are dropped: bit 0 is the cell's rightmost dot.
    const int cut = std::max(0, left + kCellWidth - dots.Width());
    const auto visible = static_cast<std::uint8_t>(0x1F & ~((1u << cut) - 1));
    const THd44780& controller = lcd_.Controller(lcd_.Panel().Cell(row, column).Controller);
    const std::uint8_t code = lcd_.CodeAt(row, column);
    const TGlyph glyph = code < 0x10 ? TGlyph{} : RomGlyph(rom_, code, height == 11);
    const int byte = left >> 3, shift = 16 - kCellWidth - (left & 7);
    const bool second = byte + 1 < dots.Pitch();
    for (int y = top; y < bottom; ++y) {
        const int line = y - top;
        std::uint32_t bits = code < 0x10 ? controller.CustomRow(code, line) : glyph.Rows[static_cast<std::size_t>(line)];
        if (cursor && (cursor->Look.Block || (cursor->Look.Underline && line == height - 1)))
            bits = 0x1F;
        // Lit dots are 0 bits: the cell's five clear bits in the two bytes it may span.
        const std::uint32_t lit = (bits & visible) << shift;
        std::uint8_t* out = dots.ScanLine(y) + byte;
        out[0] = static_cast<std::uint8_t>(out[0] & ~(lit >> 8));
        if (second)
            out[1] = static_cast<std::uint8_t>(out[1] & ~(lit & 0xFF));
    }
}

void TCharacterLcdSource::ReadCells(TBitmap& dots, const TRect& within) const
{
    const TCharacterPanel& panel = lcd_.Panel();
    const std::vector<TCursorCell> cursors = lcd_.Cursors(time_);
    const int height = CellHeight();
    // The cells whose dots (with the gap after them) meet within.
    const int row0 = std::max(0, within.Top / (height + kGap));
    const int row1 = std::min<int>(panel.Rows, (within.Bottom + height) / (height + kGap));
    const int column0 = std::max(0, within.Left / (kCellWidth + kGap));
    const int column1 = std::min<int>(panel.Columns, (within.Right + kCellWidth) / (kCellWidth + kGap));
    for (int row = row0; row < row1; ++row) {
        if (!lcd_.Controller(panel.Cell(row, 0).Controller).DisplayOn())
            continue;
        for (int column = column0; column < column1; ++column)
            ReadCell(dots, row, column, CursorAt(cursors, row, column));
    }
}

void TCharacterLcdSource::ReadDots(TBitmap& dots)
{
    const TDotSize size = Size();
    ReadCells(dots, {0, 0, size.Columns, size.Rows});
}

void TCharacterLcdSource::ReadDotsIn(TBitmap& dots, const TRect& within) { ReadCells(dots, within); }

void TCharacterLcdSource::MapCells()
{
    const TCharacterPanel& panel = lcd_.Panel();
    cellsAt_.clear();
    for (int row = 0; row < panel.Rows; ++row)
        for (int column = 0; column < panel.Columns; ++column) {
            const TPanelCell cell = panel.Cell(row, column);
            cellsAt_.push_back({cell.Controller, lcd_.Controller(cell.Controller).ShownAddress(cell.Address)});
        }
}

// The cells whose code or custom character changed, from the controllers' change records.
TRect TCharacterLcdSource::CellsChanged()
{
    const TCharacterPanel& panel = lcd_.Panel();
    TRect damage;
    for (int index = 0; index < lcd_.ControllerCount(); ++index) {
        THd44780& controller = lcd_.Controller(index);
        const THd44780Changes changes = controller.TakeChanges();
        if (changes.Layout)
            whole_ = true;
        if (whole_ || (!changes.Ddram.any() && !changes.Cgram.any()))
            continue;
        if (cellsAt_.size() != static_cast<std::size_t>(panel.Rows) * panel.Columns)
            MapCells();
        const bool cgram = changes.Cgram.any();
        for (std::size_t i = 0; i < cellsAt_.size(); ++i) {
            const TCellAt cell = cellsAt_[i];
            if (cell.Controller != index)
                continue;
            if (changes.Ddram[cell.Shown] || (cgram && controller.Ddram(cell.Shown) < 0x10))
                damage = damage.United(CellDots(static_cast<int>(i) / panel.Columns, static_cast<int>(i) % panel.Columns));
        }
    }
    // A new layout shows other addresses in the cells.
    if (whole_)
        cellsAt_.clear();
    return damage;
}

TRect TCharacterLcdSource::CursorsMoved()
{
    std::vector<TCursorCell> now = lcd_.Cursors(time_);
    TRect damage;
    for (const std::vector<TCursorCell>* side : {&now, &shownCursors_})
        for (const TCursorCell& c : *side) {
            const std::vector<TCursorCell>& other = side == &now ? shownCursors_ : now;
            const TCursorCell* match = CursorAt(other, c.Row, c.Column);
            if (!match || !SameCursor(*match, c))
                damage = damage.United(CellDots(c.Row, c.Column));
        }
    shownCursors_ = std::move(now);
    return damage;
}

TRect TCharacterLcdSource::TakeDamage()
{
    const TDotSize size = Size();
    if (!(size == shownSize_))
        whole_ = true;
    shownSize_ = size;
    TRect damage = CellsChanged().United(CursorsMoved());
    if (whole_)
        damage = {0, 0, size.Columns, size.Rows};
    whole_ = false;
    return damage;
}

} // namespace dotlume::devices
