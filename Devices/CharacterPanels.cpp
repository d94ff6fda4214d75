#include "Devices/CharacterPanels.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Encoding.h"

namespace dotlume::devices {

namespace {

constexpr TPanelRow R(std::uint8_t address, std::uint8_t controller = 0) { return {controller, address}; }

constexpr std::array<TCharacterPanel, 11> Presets{{
    {"8x1", 8, 1, lmOneLine, {R(0x00)}, 0},
    {"8x2", 8, 2, lmTwoLines, {R(0x00), R(0x40)}, 0},
    {"16x1", 16, 1, lmOneLine, {R(0x00)}, 0},
    {"16x1-split", 16, 1, lmTwoLines, {R(0x00)}, 8},
    {"16x2", 16, 2, lmTwoLines, {R(0x00), R(0x40)}, 0},
    {"16x4", 16, 4, lmTwoLines, {R(0x00), R(0x40), R(0x10), R(0x50)}, 0},
    {"20x2", 20, 2, lmTwoLines, {R(0x00), R(0x40)}, 0},
    {"20x4", 20, 4, lmTwoLines, {R(0x00), R(0x40), R(0x14), R(0x54)}, 0},
    {"24x2", 24, 2, lmTwoLines, {R(0x00), R(0x40)}, 0},
    {"40x2", 40, 2, lmTwoLines, {R(0x00), R(0x40)}, 0},
    {"40x4", 40, 4, lmTwoLines, {R(0x00), R(0x40), R(0x00, 1), R(0x40, 1)}, 0},
}};

void AppendCode(std::string& out, std::uint8_t code, const TCharacterMap& map)
{
    char name[8];
    if (code < 0x10) {
        std::snprintf(name, sizeof name, "[c%d]", code & 7);
        out += name;
        return;
    }
    const char32_t mapped = map ? map(code) : 0;
    if (mapped != 0 && mapped <= 0x10FFFF && (mapped < 0xD800 || mapped > 0xDFFF)) {
        AppendUtf8(out, mapped);
    } else if (code >= 0x20 && code <= 0x7E) {
        out += static_cast<char>(code);
    } else {
        std::snprintf(name, sizeof name, "[x%02X]", code);
        out += name;
    }
}

} // namespace

int TCharacterPanel::Controllers() const
{
    int count = 1;
    for (int row = 0; row < Rows && row < 4; ++row)
        count = std::max(count, RowStarts[row].Controller + 1);
    return count;
}

TPanelCell TCharacterPanel::Cell(int row, int column) const
{
    const TPanelRow start = RowStarts[static_cast<std::size_t>(std::clamp(row, 0, 3))];
    if (SplitColumn != 0 && column >= SplitColumn)
        return {start.Controller, static_cast<std::uint8_t>(start.Address + 0x40 + column - SplitColumn)};
    return {start.Controller, static_cast<std::uint8_t>(start.Address + column)};
}

std::span<const TCharacterPanel> CharacterPanels() { return Presets; }

const TCharacterPanel* FindCharacterPanel(std::string_view name)
{
    for (const TCharacterPanel& panel : Presets)
        if (panel.Name == name)
            return &panel;
    return nullptr;
}

std::string CharacterPanelNames()
{
    std::string names;
    for (const TCharacterPanel& panel : Presets)
        names += (names.empty() ? "" : ", ") + std::string(panel.Name);
    return names;
}

TCharacterLcd::TCharacterLcd(const TCharacterPanel& panel, THd44780Options options, TNanoseconds powerOn)
    : panel_(panel)
{
    panel_.Rows = std::clamp<std::uint8_t>(panel_.Rows, 1, 4);
    panel_.Columns = std::clamp<std::uint8_t>(panel_.Columns, 1, 80);
    for (int i = 0; i < std::min(panel_.Controllers(), 2); ++i)
        controllers_.push_back(std::make_unique<THd44780>(options, powerOn));
}

std::uint64_t TCharacterLcd::ChangeCount() const
{
    std::uint64_t count = 0;
    for (const auto& controller : controllers_)
        count += controller->ChangeCount();
    return count;
}

std::uint8_t TCharacterLcd::CodeAt(int row, int column) const
{
    if (row < 0 || row >= panel_.Rows || column < 0 || column >= panel_.Columns)
        return 0x20;
    const TPanelCell cell = panel_.Cell(row, column);
    if (cell.Controller >= controllers_.size())
        return 0x20;
    const THd44780& controller = *controllers_[cell.Controller];
    return controller.Ddram(controller.ShownAddress(cell.Address));
}

std::vector<TCursorCell> TCharacterLcd::Cursors(TNanoseconds time) const
{
    std::vector<TCursorCell> cells;
    for (std::size_t index = 0; index < controllers_.size(); ++index) {
        const THd44780& controller = *controllers_[index];
        const THd44780Cursor look = controller.Cursor(time);
        if (!look.Underline && !look.Block)
            continue;
        for (int row = 0; row < panel_.Rows; ++row) {
            for (int column = 0; column < panel_.Columns; ++column) {
                const TPanelCell cell = panel_.Cell(row, column);
                if (cell.Controller == index && controller.ShownAddress(cell.Address) == look.Address)
                    cells.push_back({row, column, look});
            }
        }
    }
    return cells;
}

std::string TCharacterLcd::RowText(int row, const TCharacterMap& map) const
{
    std::string text;
    for (int column = 0; column < panel_.Columns; ++column)
        AppendCode(text, CodeAt(row, column), map);
    return text;
}

std::vector<std::string> TCharacterLcd::Text(const TCharacterMap& map) const
{
    std::vector<std::string> rows;
    for (int row = 0; row < panel_.Rows; ++row)
        rows.push_back(RowText(row, map));
    return rows;
}

} // namespace dotlume::devices
