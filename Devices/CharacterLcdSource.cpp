#include "Devices/CharacterLcdSource.h"

#include "Devices/CharacterRomPicture.h"

#include <algorithm>
#include <bit>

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

void TCharacterLcdSource::ReadCell(TBitmap& dots, int row, int column, const TCursorCell* cursor, int height,
                                   const std::array<TGlyph, 256>& glyphs) const
{
    const int left = column * (kCellWidth + kGap), top = row * (height + kGap);
    const int bottom = std::min(top + height, dots.Height());
    if (left >= dots.Width() || top >= bottom)
        return;
    // Columns of the cell beyond the image are dropped: bit 0 is the cell's rightmost dot.
    const int cut = std::max(0, left + kCellWidth - dots.Width());
    const auto visible = static_cast<std::uint8_t>(0x1F & ~((1u << cut) - 1));
    const THd44780& controller = lcd_.Controller(lcd_.Panel().Cell(row, column).Controller);
    const std::uint8_t code = lcd_.CodeAt(row, column);
    // The ROM's glyph as it is: the 5x8 font reads only its first eight lines.
    const std::uint8_t* glyph = code < 0x10 ? nullptr : glyphs[code].Rows.data();
    const int byte = left >> 3, shift = 16 - kCellWidth - (left & 7);
    const bool second = byte + 1 < dots.Pitch();
    for (int y = top; y < bottom; ++y) {
        const int line = y - top;
        std::uint32_t bits = glyph ? glyph[line] : controller.CustomRow(code, line);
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
    const std::array<TGlyph, 256>& glyphs = detail::RomTable(rom_).Glyphs;
    // The cells whose dots (with the gap after them) meet within.
    const int row0 = std::max(0, within.Top / (height + kGap));
    const int row1 = std::min<int>(panel.Rows, (within.Bottom + height) / (height + kGap));
    const int column0 = std::max(0, within.Left / (kCellWidth + kGap));
    const int column1 = std::min<int>(panel.Columns, (within.Right + kCellWidth) / (kCellWidth + kGap));
    for (int row = row0; row < row1; ++row) {
        if (!lcd_.Controller(panel.Cell(row, 0).Controller).DisplayOn())
            continue;
        for (int column = column0; column < column1; ++column)
            ReadCell(dots, row, column, CursorAt(cursors, row, column), height, glyphs);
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
    cellOf_.assign(static_cast<std::size_t>(lcd_.ControllerCount()), {});
    for (auto& addresses : cellOf_)
        addresses.fill(-1);
    for (int row = 0; row < panel.Rows; ++row)
        for (int column = 0; column < panel.Columns; ++column) {
            const TPanelCell cell = panel.Cell(row, column);
            const std::uint8_t shown = lcd_.Controller(cell.Controller).ShownAddress(cell.Address);
            if (cell.Controller < cellOf_.size() && shown < 128)
                cellOf_[cell.Controller][shown] = static_cast<std::int16_t>(cellsAt_.size());
            cellsAt_.push_back({cell.Controller, shown});
        }
}

// The cells showing a written DDRAM address of one controller: the written addresses visited,
// not every cell, since a character usually changes alone.
TRect TCharacterLcdSource::WrittenCells(int controller, const std::bitset<128>& written) const
{
    const TCharacterPanel& panel = lcd_.Panel();
    const std::uint64_t words[2] = {(written & std::bitset<128>(~0ull)).to_ullong(), (written >> 64).to_ullong()};
    TRect damage;
    for (int w = 0; w < 2; ++w)
        for (std::uint64_t m = words[w]; m != 0; m &= m - 1) {
            const int cell = cellOf_[static_cast<std::size_t>(controller)][64 * w + std::countr_zero(m)];
            if (cell >= 0)
                damage = damage.United(CellDots(cell / panel.Columns, cell % panel.Columns));
        }
    return damage;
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
        damage = damage.United(WrittenCells(index, changes.Ddram));
        if (!changes.Cgram.any())
            continue;
        // A new custom character shows in every cell that holds its code.
        for (std::size_t i = 0; i < cellsAt_.size(); ++i) {
            const TCellAt cell = cellsAt_[i];
            if (cell.Controller == index && controller.Ddram(cell.Shown) < 0x10)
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
