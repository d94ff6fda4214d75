#include "Dotlume/ShownText.h"

#include "Dotlume/DotSource.h"
#include "Platform/Encoding.h"

namespace dotlume {

namespace {

bool ShowsText(const TDotlume& display)
{
    return display.Visible() && display.Enabled() && display.DisplayMode() != dmBitmap;
}

std::string PlainLine(const TCellLine& cells)
{
    std::string line;
    for (const TCharCell cell : cells) {
        const bool control = cell.Ch < 0x20 || cell.Ch == 0x7F;
        AppendUtf8(line, control ? U' ' : Windows1252Character(cell.Ch));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

} // namespace

std::vector<std::string> ShownLines(const TDotlume& display)
{
    std::vector<std::string> lines;
    if (!display.Visible() || !display.Enabled())
        return lines;
    const TDotSource* source = display.DotSource();
    std::optional<std::vector<std::string>> given = source ? source->ShownText() : std::nullopt;
    if (given) {
        lines = std::move(*given);
        for (std::string& line : lines)
            line.erase(line.find_last_not_of(' ') + 1);
    } else if (ShowsText(display)) {
        for (const TCellLine& cells : display.Cells())
            lines.push_back(PlainLine(cells));
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string ShownText(const TDotlume& display)
{
    const std::vector<std::string> lines = ShownLines(display);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

} // namespace dotlume
