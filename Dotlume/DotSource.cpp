// What sources share: the levels of a one-bit source.

#include "Dotlume/DotSource.h"

#include <algorithm>

namespace dotlume {

void TDotSource::ReadLevels(const TDotLevels& levels)
{
    const TDotSize size = Size();
    // A 128 by 64 source read into 100 by 80 levels gives 100 by 64; level bytes outside that
    // overlap keep their values.
    const int columns = std::min(size.Columns, levels.Columns), rows = std::min(size.Rows, levels.Rows);
    if (columns <= 0 || rows <= 0)
        return;
    TBitmap dots(columns, rows, pf1bit);
    // ReadDots expects an all-unlit image, and a 1 bit is unlit, so any dot it leaves alone
    // becomes level 0.
    for (int y = 0; y < rows; ++y)
        std::fill_n(dots.ScanLine(y), static_cast<std::size_t>(dots.Pitch()), std::uint8_t{0xFF});
    ReadDots(dots);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* out = levels.Row(y);
        for (int x = 0; x < columns; ++x)
            out[x] = IsLit(dots, x, y) ? 255 : 0;
    }
}

// Ignoring the rectangle costs only time: dots outside it are rewritten as they are.
void TDotSource::ReadDotsIn(TBitmap& dots, const TRect&) { ReadDots(dots); }

void TDotSource::ReadLevelsIn(const TDotLevels& levels, const TRect&) { ReadLevels(levels); }

} // namespace dotlume
