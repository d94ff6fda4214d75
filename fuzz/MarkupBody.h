#pragma once
// Markup lines through LinesChanged and BuildTextImage on the installed font engine, with every
// effect shown and the blink phase turning.

#include <algorithm>
#include <vector>

#include "FuzzSupport.h"

namespace dotlume::fuzz {

// Checks what the cells promise after any parse: one line of cells per line shown, at most
// kMaxLineCells each, no empty cell, only the six attributes.
inline void CheckCells(const TDotlume& d)
{
    const TCellLines& cells = d.Cells();
    if (cells.size() != static_cast<std::size_t>(std::min(d.Lines().Count(), kMaxLines)))
        std::abort();
    for (const TCellLine& line : cells) {
        if (line.size() > static_cast<std::size_t>(kMaxLineCells))
            std::abort();
        for (const TCharCell c : line)
            if (c.Ch == 0 || (c.Attr & 0xC0) != 0)
                std::abort();
    }
}

// Input: effects, display flags, font bytes, then the lines separated by newlines.
inline void RunMarkup(FuzzedDataProvider& in, bool fontFromInput)
{
    TComponent owner(nullptr);
    auto* display = new TDotlume(&owner);
    auto* animator = new TVEDIridozav(&owner);
    display->SetVEDIridozav(animator);
    const auto effects = in.ConsumeIntegral<std::uint8_t>();
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    if (fontFromInput) {
        display->Font().SetName(in.ConsumeRandomLengthString(40));
        display->Font().SetHeight(flags & 0x80 ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-80, 80));
        display->Font().SetStyle(TFontStyles::FromBits(in.ConsumeIntegral<std::uint8_t>()));
    }
    display->SetDisplayMode(static_cast<TDisplayMode>(flags % 3));
    display->SetAnimationEnabled(flags & 0x40);
    const std::string text = in.ConsumeRemainingBytesAsString();
    TStringList lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.Add(text.substr(start, end - start));
        start = end + 1;
    }
    display->SetLines(lines);
    CheckCells(*display);
    display->SetSpecialEffects(TSpecialEffects::FromBits(effects));
    display->Paint();
    // Blinking turns with the ticks.
    display->SetAnimationDelay(1);
    display->SetAnimationEnabled(true);
    Ticks(2);
    display->Reset(rmDisplay);
    CheckCells(*display);
}

} // namespace dotlume::fuzz
