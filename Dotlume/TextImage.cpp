// TDotlume: rasterising the cell buffer into the one-bit text image.

#include "Dotlume/Dotlume.h"

#include <algorithm>
#include <cstdlib>

namespace dotlume {

namespace {

// An empty line is as high as the font height; absurd heights are held to a size whose sum over
// all lines still fits an int.
constexpr long long kMaxEmptyBand = 1 << 20;

bool Shows(std::uint8_t attr, TCellAttribute a, TSpecialEffects effects, TSpecialEffect e)
{
    return TCellAttributes::FromBits(attr).contains(a) && effects.contains(e);
}

// Font style and colours of one character cell.
void StyleCell(TCanvas& c, std::uint8_t attr, TSpecialEffects effects, bool blinkPhase)
{
    c.Font().SetColor(clBlack);
    c.Brush().Color = clWhite;
    TFontStyles style;
    if (attr != 0) {
        if (Shows(attr, caUnderline, effects, spUnderline))
            style += fsUnderline;
        if (Shows(attr, caStrike, effects, spStrike))
            style += fsStrikeOut;
        if (Shows(attr, caBold, effects, spBold))
            style += fsBold;
        if (Shows(attr, caItalic, effects, spItalic))
            style += fsItalic;
        const bool blinks = Shows(attr, caBlink, effects, spBlink) && blinkPhase;
        if (blinks || Shows(attr, caInverse, effects, spInverse)) {
            c.Font().SetColor(clWhite);
            c.Brush().Color = clBlack;
        }
    }
    c.Font().SetStyle(style);
}

} // namespace

void TDotlume::BuildTextImage()
{
    // Built aside and swapped in, so that an image too large to allocate leaves the old one.
    auto image = std::make_unique<TBitmap>(0, 0, pf1bit);
    TBitmap line;
    line.SetWidth(0);
    TCanvas& lc = line.Canvas();
    lc.Font().Assign(*FFont);

    int y = 0;
    const int count = std::min(FLines->Count(), kMaxLines);
    for (int L = 0; L < count; ++L) {
        const auto& cells = FCells[static_cast<std::size_t>(L)];
        line.SetSize(0, 0);
        for (int i = 1; i < kCellsPerLine && cells[static_cast<std::size_t>(i)].Ch != 0; ++i) {
            const TCharCell cell = cells[static_cast<std::size_t>(i)];
            StyleCell(lc, cell.Attr, FSpecialEffects, FBlinkPhase);
            const char text[1] = {static_cast<char>(cell.Ch)};
            const std::string_view ch(text, 1);
            const int x = line.Width();
            line.SetWidth(x + lc.TextWidth(ch));
            line.SetHeight(std::max(line.Height(), lc.TextHeight(ch)));
            lc.TextOut(x, 0, ch);
        }
        if (line.Height() == 0)
            line.SetHeight(static_cast<int>(std::min(std::llabs(FFont->Height()), kMaxEmptyBand)));

        image->SetHeight(image->Height() + line.Height());
        image->SetWidth(std::max(image->Width(), line.Width()));
        image->Canvas().CopyRect({0, y, line.Width(), y + line.Height()}, lc, lc.ClipRect());
        y += line.Height();
    }
    FTextImage = std::move(image);
}

} // namespace dotlume
