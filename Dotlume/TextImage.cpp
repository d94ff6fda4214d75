// The text image stage: cells into a one-bit image, line under line.

#include "Dotlume/Stages.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace dotlume {

namespace {

// What does not fit is left out, as with lines past the 256th: an empty band is at most this
// high, a line image at most kMaxLinePixels large, and lines that would make the text image
// larger than a bitmap may be are not added.
constexpr long long kMaxEmptyBand = 1 << 20;
constexpr long long kMaxLinePixels = 1 << 22;

bool Fits(long long width, long long height, long long limit) { return width * height <= limit; }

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

struct TLineSize {
    long long Width = 0;
    long long Height = 0;
};

// Where one character stands in its line: Width by Height of ink and background, then the
// pixels up to Pitch and the Gap rows under the line, left unlit in character cells.
struct TCharBox {
    int Width = 0;
    int Height = 0;
    int Pitch = 0;
    int Gap = 0;
};

// In character cells a font with a cell of its own uses it; any other gets its advance and
// one pixel of gap.
TCharBox BoxOf(TCanvas& c, IFontEngine& engine, std::string_view ch, bool characterCells)
{
    const int advance = c.TextWidth(ch), height = c.TextHeight(ch);
    if (!characterCells)
        return {advance, height, advance, 0};
    const TCharacterCell cell = engine.CharacterCell(TFontRequest::Of(c.Font()));
    if (cell.Width > 0)
        return {cell.Width, cell.Height, cell.Width + cell.Gap, cell.Gap};
    return {advance, height, advance + 1, 1};
}

// A line's size as the build grows it, measured beforehand so the images have room to grow.
TLineSize MeasureLine(TCanvas& c, IFontEngine& engine, const TCellLine& cells, TSpecialEffects effects, bool blinkPhase,
                      bool characterCells, long long emptyHeight)
{
    TLineSize size;
    int gap = 0;
    for (const TCharCell cell : cells) {
        StyleCell(c, cell.Attr, effects, blinkPhase);
        const char text[1] = {static_cast<char>(cell.Ch)};
        const TCharBox box = BoxOf(c, engine, {text, 1}, characterCells);
        size.Width += box.Pitch;
        size.Height = std::max<long long>(size.Height, box.Height);
        gap = std::max(gap, box.Gap);
    }
    size.Height = size.Height == 0 ? emptyHeight : size.Height + gap;
    return size;
}

// Room for width by height, as far as limit pixels reach.
void ReserveUpTo(TBitmap& image, long long width, long long height, long long limit)
{
    // The width is what the widest line needs; what the limit cannot hold is cut from the height.
    if (width > 0 && height > 0) {
        const long long w = std::min(width, limit);
        image.Reserve(static_cast<int>(w), static_cast<int>(std::min(height, limit / w)));
    }
}

// How the lines are set: the canvas of a line image in the font and the engine, and the
// height of an empty line.
struct TSetting {
    TCanvas& Canvas;
    IFontEngine& Engine;
    TSpecialEffects Effects;
    bool BlinkPhase = false;
    bool CharacterCells = false;
    long long EmptyHeight = 0;
};

TSetting SetUp(TBitmap& line, const TFont& font, IFontEngine& engine, TSpecialEffects effects, bool blinkPhase,
               bool characterCells)
{
    TCanvas& lc = line.Canvas();
    lc.SetFontEngine(&engine);
    lc.Font().Assign(font);
    TSetting set{lc, engine, effects, blinkPhase, characterCells, std::min(std::llabs(font.Height()), kMaxEmptyBand)};
    if (characterCells) {
        // A font with cells of its own sets them at its fixed pitch; an empty line is a row
        // of cells too.
        if (engine.CharacterCell(TFontRequest::Of(font)).Width > 0)
            lc.Font().SetPitch(fpFixed);
        StyleCell(lc, 0, effects, blinkPhase);
        const TCharBox blank = BoxOf(lc, engine, " ", true);
        set.EmptyHeight = std::min<long long>(blank.Height + blank.Gap, kMaxEmptyBand);
    }
    return set;
}

// One line's cells into line, as far as kMaxLinePixels reach; between and under the cells,
// whatever their effects, the gaps stay unlit.
void DrawLine(const TSetting& set, const TCellLine& cells, TBitmap& line)
{
    TCanvas& lc = set.Canvas;
    int inkHeight = 0, gap = 0;
    std::vector<TRect> gaps; // the columns after the cells
    for (const TCharCell cell : cells) {
        StyleCell(lc, cell.Attr, set.Effects, set.BlinkPhase);
        const char text[1] = {static_cast<char>(cell.Ch)};
        const std::string_view ch(text, 1);
        const TCharBox box = BoxOf(lc, set.Engine, ch, set.CharacterCells);
        const int x = line.Width();
        const int ink = std::max(inkHeight, box.Height), g = std::max(gap, box.Gap);
        const int width = x + box.Pitch, height = std::max(line.Height(), ink + g);
        if (!Fits(width, height, kMaxLinePixels))
            break;
        inkHeight = ink;
        gap = g;
        line.SetWidth(width);
        line.SetHeight(height);
        lc.TextOut(x, 0, ch);
        if (box.Pitch > box.Width)
            gaps.push_back({x + box.Width, 0, width, 0});
    }
    if (gap > 0 || !gaps.empty()) {
        lc.Brush().Color = clWhite;
        for (TRect r : gaps) {
            r.Bottom = line.Height();
            lc.FillRect(r);
        }
        lc.FillRect({0, inkHeight, line.Width(), line.Height()});
    }
    if (line.Height() == 0)
        line.SetHeight(static_cast<int>(set.EmptyHeight));
}

} // namespace

void BuildTextImage(const TCellLines& cells, const TFont& font, IFontEngine& engine, TSpecialEffects effects,
                    bool blinkPhase, bool characterCells, TBitmap& image)
{
    if (image.PixelFormat() != pf1bit)
        image.SetPixelFormat(pf1bit);
    image.SetHeight(0);
    image.SetWidth(0);
    TBitmap line(0, 0, pf1bit);
    line.SetWidth(0);
    const TSetting set = SetUp(line, font, engine, effects, blinkPhase, characterCells);

    const int count = static_cast<int>(std::min<std::size_t>(cells.size(), kMaxLines));
    std::vector<TLineSize> sizes;
    TLineSize all;
    for (int L = 0; L < count; ++L) {
        sizes.push_back(MeasureLine(set.Canvas, engine, cells[static_cast<std::size_t>(L)], effects, blinkPhase,
                                    characterCells, set.EmptyHeight));
        all.Width = std::max(all.Width, sizes.back().Width);
        all.Height += sizes.back().Height;
    }
    ReserveUpTo(image, all.Width, all.Height, TBitmap::kMaxPixels);

    int y = 0;
    for (int L = 0; L < count; ++L) {
        const auto at = static_cast<std::size_t>(L);
        line.SetSize(0, 0);
        ReserveUpTo(line, sizes[at].Width, sizes[at].Height, kMaxLinePixels);
        DrawLine(set, cells[at], line);
        const int width = std::max(image.Width(), line.Width());
        if (!Fits(width, static_cast<long long>(y) + line.Height(), TBitmap::kMaxPixels))
            break;
        image.SetHeight(y + line.Height());
        image.SetWidth(width);
        image.Canvas().CopyRect({0, y, line.Width(), y + line.Height()}, set.Canvas, set.Canvas.ClipRect());
        y += line.Height();
    }
}

} // namespace dotlume
