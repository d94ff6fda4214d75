// The dot raster stage: the dot-state image into the pixels of a frame.

#include "Dotlume/Stages.h"

#include "Dotlume/Bloom.h"
#include "Dotlume/DotLevels.h"
#include "Dotlume/DotStyles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace dotlume {

namespace {

// Where dots go: window pixel (x, y) is pixel (x + OX, y + OY) of a 32-bit image. Only window
// pixels in [X0, X1) by [Y0, Y1) are written, and those all lie inside the image.
struct TDotWindow {
    TBitmap* Image;
    int OX, OY;
    int X0, Y0, X1, Y1;

    bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
    // Index with x + OX.
    std::uint32_t* Row(int y) const { return Image->Row32(y + OY); }
};

std::ptrdiff_t PixelStride(const TDotWindow& win) { return win.Image->Pitch() / 4; }

struct TDotGeometry {
    int PixelWidth, PixelHeight, Spacing;
    int Columns, Rows;
};

bool DrawsDots(const TDotWindow& win, const TDotGeometry& g)
{
    return g.PixelWidth > 0 && g.PixelHeight > 0 && g.PixelWidth + g.Spacing > 0 && g.PixelHeight + g.Spacing > 0 &&
           g.Columns > 0 && g.Rows > 0 && !win.Empty();
}

// Whether window row y lies in a row of dots, which its strip overwrites whole.
bool InDotRow(int y, const TDotGeometry& g)
{
    const int vp = g.PixelHeight + g.Spacing;
    if (y < 0)
        return false;
    const int r = std::min(g.Rows - 1, y / vp);
    return y - r * vp < g.PixelHeight;
}

void FillPixels(std::uint32_t* row, int n, std::uint32_t px)
{
    if (n <= 0)
        return;
    if (px == (px & 0xFFu) * 0x01010101u) // black, white, any grey of equal bytes
        std::memset(row, static_cast<int>(px & 0xFFu), static_cast<std::size_t>(n) * 4);
    else
        std::fill(row, row + n, px);
}

// The background in part of the window, except the spans that strips of dots overwrite, as
// FillBackground leaves a whole frame.
void FillPartBackground(TBitmap& frame, const TDotWindow& win, const TRect& part, const TDotGeometry& g,
                        std::uint32_t px)
{
    const int left = std::min(part.Right, win.X0), right = std::max(part.Left, win.X1);
    for (int y = part.Top; y < part.Bottom; ++y) {
        std::uint32_t* row = frame.Row32(y + win.OY) + win.OX;
        if (y >= win.Y0 && y < win.Y1 && InDotRow(y, g)) {
            FillPixels(row + part.Left, left - part.Left, px);
            FillPixels(row + right, part.Right - right, px);
        } else {
            FillPixels(row + part.Left, part.Width(), px);
        }
    }
}

// Fills the frame with the background colour, except the spans that strips of dots overwrite.
void FillBackground(TBitmap& frame, const TDotWindow& win, const TDotGeometry& g, TColor background)
{
    const std::uint32_t px = ToPixel(ColorToRGB(background), frame.SurfaceFormat());
    const int w = frame.Width();
    const bool dots = win.Image && DrawsDots(win, g);
    const int left = dots ? win.X0 + win.OX : w, right = dots ? win.X1 + win.OX : w;
    // Whole rows after the first are copies of it: a library's copy moves wider words than a
    // fill compiled for any processor.
    const std::uint32_t* whole = nullptr;
    for (int y = 0; y < frame.Height(); ++y) {
        std::uint32_t* row = frame.Row32(y);
        const int wy = y - win.OY;
        if (dots && wy >= win.Y0 && wy < win.Y1 && InDotRow(wy, g)) {
            FillPixels(row, left, px);
            FillPixels(row + right, w - right, px);
        } else if (whole) {
            std::memcpy(row, whole, static_cast<std::size_t>(w) * 4);
        } else {
            FillPixels(row, w, px);
            whole = row;
        }
    }
}

void DrawBevel(TBitmap& frame, TLCDBorder style)
{
    if (style == bsNone)
        return;
    const int w = frame.Width(), h = frame.Height();
    const bool lowered = style == bsLowered;
    const TPoint first[] = {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}};
    const TPoint second[] = {{w - 1, 0}, {0, 0}, {0, h - 1}};
    TCanvas& fc = frame.Canvas();
    fc.Pen().Color = lowered ? clBtnHighlight : clBtnShadow;
    fc.Polyline(first);
    fc.Pen().Color = lowered ? clBtnShadow : clBtnHighlight;
    fc.Polyline(second);
}

// Copies n pixels. Most cells are a few pixels wide, where a plain loop beats a call to memcpy.
inline void CopyPixels(std::uint32_t* dst, const std::uint32_t* src, int n)
{
    if (n >= 16) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

// For each byte of dot states, eight words: all ones where the dot is unlit (bit 1).
const std::array<std::array<std::uint32_t, 8>, 256> kUnlitMasks = [] {
    std::array<std::array<std::uint32_t, 8>, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            t[b][k] = (b >> (7 - k)) & 1u ? ~0u : 0u;
    return t;
}();

// The four pixels of each nibble of dot states, its most significant bit leftmost.
struct TNibblePixels {
    std::uint32_t Px[16][4];
};

TNibblePixels NibblePixels(std::uint32_t off, std::uint32_t on)
{
    TNibblePixels t{};
    for (unsigned n = 0; n < 16; ++n)
        for (unsigned k = 0; k < 4; ++k)
            t.Px[n][k] = (n >> (3 - k)) & 1u ? off : on;
    return t;
}

// Dots one pixel each without spacing: a byte of dot states is two copies of 16 bytes, which
// compilers make one vector load and store each, with no work per pixel.
void OnePixelRun(std::uint32_t* row, const std::uint8_t* bits, int bytes, const TNibblePixels& t)
{
    for (int i = 0; i < bytes; ++i, row += 8) {
        std::memcpy(row, t.Px[bits[i] >> 4], 16);
        std::memcpy(row + 4, t.Px[bits[i] & 15u], 16);
    }
}

// One-pixel dots without overlap: each dot is one pixel, the strip's where it is unlit and the
// lit colour where it is lit. With spacing a byte of dot states becomes eight pixel selects
// with no branch per dot; without, two copies (OnePixelRun). Writes pixels
// [0, columns * pitch) of the row; the caller copies the rest.
void OnePixelRow(std::uint32_t* row, const std::uint32_t* strip, const std::uint8_t* bits, int columns, int pitch,
                 std::uint32_t on, const TNibblePixels& nibbles)
{
    const int whole = columns / 8;
    if (pitch == 1) {
        // Without spacing the strip is one unlit pixel after another: nothing to read.
        OnePixelRun(row, bits, whole, nibbles);
    } else {
        std::memcpy(row, strip, static_cast<std::size_t>(whole) * 8 * pitch * 4);
        for (int i = 0; i < whole; ++i) {
            if (bits[i] == 0xFF)
                continue;
            const auto& keep = kUnlitMasks[bits[i]];
            std::uint32_t* q = row + static_cast<std::ptrdiff_t>(8 * i) * pitch;
            for (int k = 0; k < 8; ++k)
                q[k * pitch] = (q[k * pitch] & keep[k]) | (on & ~keep[k]);
        }
    }
    const int done = 8 * whole * pitch;
    std::memcpy(row + done, strip + done, static_cast<std::size_t>(columns * pitch - done) * 4);
    for (int c = 8 * whole; c < columns; ++c)
        if (!IsWhiteBit(bits, c))
            row[static_cast<std::ptrdiff_t>(c) * pitch] = on;
}

// The lit and the unlit cell of the look, flat or smooth.
void DrawCells(const TDotLook& look, const TDotGeometry& g, TRasterScratch& images)
{
    TBitmap& lit = images.LitCell;
    TBitmap& unlit = images.UnlitCell;
    lit.SetSize(g.PixelWidth, g.PixelHeight);
    unlit.SetSize(g.PixelWidth, g.PixelHeight);
    if (look.Style == dsFlat) {
        DrawDotCell(lit, look.Shape, look.Colors.On, look.Colors.Off);
        DrawDotCell(unlit, look.Shape, look.Colors.Off, look.Colors.Off);
    } else {
        DrawSmoothCell(lit, look.Colors.On, look.Background);
        DrawSmoothCell(unlit, look.Colors.Off, look.Background);
    }
}

// A row of unlit cells on the background, width pixels wide: what every row of dots starts as.
void DrawUnlitStrip(TBitmap& strip, const TBitmap& unlit, const TDotGeometry& g, int width, TColor background)
{
    const int pw = g.PixelWidth, ph = g.PixelHeight, ps = g.Spacing;
    strip.SetSize(width, ph);
    TCanvas& sc = strip.Canvas();
    sc.Brush().Color = background;
    sc.FillRect(sc.ClipRect());
    sc.CopyRect({0, 0, pw, ph}, unlit.Canvas(), {0, 0, pw, ph});
    // Double the run of unlit cells until it spans the strip.
    for (long long m = pw + ps;;) {
        const int mi = static_cast<int>(m);
        sc.CopyRect({mi, 0, 2 * mi - ps, ph}, sc, {0, 0, mi - ps, ph});
        m *= 2;
        if (m >= width)
            break;
    }
}

// The lit and the unlit cell and the strip for this look, unless they were drawn for it last.
void PrepareCells(const TDotLook& look, const TDotGeometry& g, int stripWidth, TRasterScratch& images)
{
    const auto px = [](TColor c) { return ToPixel(ColorToRGB(c)); };
    const TCellsKey key{g.PixelWidth,    g.PixelHeight, g.Spacing,         stripWidth,        look.Shape,
                        look.Style,      px(look.Colors.On), px(look.Colors.Off), px(look.Background),
                        images.LitCell.SurfaceFormat()};
    if (images.CellsValid && key == images.CellsFor)
        return;
    DrawCells(look, g, images);
    DrawUnlitStrip(images.Strip, images.UnlitCell, g, stripWidth, look.Background);
    images.CellsFor = key;
    images.CellsValid = true;
    images.LevelsValid = false;
    images.SquareNibblesValid = false;
}

// Flat square dots: for each nibble of dot states its four dots, a pitch each (the dot's colour
// over its width, then the gap's), the most significant bit leftmost.
const std::uint32_t* SquareNibbles(TRasterScratch& images, const TDotGeometry& g, std::uint32_t off, std::uint32_t on)
{
    const int pw = g.PixelWidth, p = pw + g.Spacing;
    if (!images.SquareNibblesValid) {
        const std::uint32_t gap = images.Strip.Width() > pw ? images.Strip.Row32(0)[pw] : 0;
        std::vector<std::uint32_t>& t = images.SquareNibbles;
        t.resize(static_cast<std::size_t>(64 * p));
        for (unsigned n = 0; n < 16; ++n)
            for (unsigned k = 0; k < 4; ++k)
                for (int x = 0; x < p; ++x)
                    t[(4 * n + k) * p + x] = x >= pw ? gap : (n >> (3 - k)) & 1u ? off : on;
        images.SquareNibblesValid = true;
    }
    return images.SquareNibbles.data();
}

// Four dots of a pitch of P pixels a copy of a table entry: at a size known when compiled, a
// copy is a few vector moves with no call.
template <int P>
void SquareNibbleRunOf(std::uint32_t* row, const std::uint8_t* bits, int nibbles, const std::uint32_t* table)
{
    constexpr int kSpan = 4 * P;
    for (int i = 0; i < nibbles / 2; ++i, row += 2 * kSpan) {
        std::memcpy(row, table + (bits[i] >> 4) * kSpan, kSpan * 4);
        std::memcpy(row + kSpan, table + (bits[i] & 15u) * kSpan, kSpan * 4);
    }
    if (nibbles & 1)
        std::memcpy(row, table + (bits[nibbles / 2] >> 4) * kSpan, kSpan * 4);
}

// The first 4 * nibbles dots of a row of flat square dots of pitch p, from SquareNibbles' table.
void SquareNibbleRun(std::uint32_t* row, const std::uint8_t* bits, int nibbles, const std::uint32_t* table, int p)
{
    switch (p) {
    case 1: return SquareNibbleRunOf<1>(row, bits, nibbles, table);
    case 2: return SquareNibbleRunOf<2>(row, bits, nibbles, table);
    case 3: return SquareNibbleRunOf<3>(row, bits, nibbles, table);
    case 4: return SquareNibbleRunOf<4>(row, bits, nibbles, table);
    case 5: return SquareNibbleRunOf<5>(row, bits, nibbles, table);
    case 6: return SquareNibbleRunOf<6>(row, bits, nibbles, table);
    case 7: return SquareNibbleRunOf<7>(row, bits, nibbles, table);
    case 8: return SquareNibbleRunOf<8>(row, bits, nibbles, table);
    default: break;
    }
    const std::size_t span = static_cast<std::size_t>(4 * p);
    for (int k = 0; k < nibbles; ++k, row += span) {
        const unsigned b = bits[k >> 1];
        std::memcpy(row, table + (k & 1 ? b & 15u : b >> 4) * span, span * 4);
    }
}

// What the rows of dots of one window share.
struct TDotRows {
    const TDotWindow& Win;
    const TDotGeometry& G;
    const TBitmap& Lit;
    const TBitmap& Strip;
    int X0 = 0, X1 = 0;           // the window's columns that the strip reaches
    int Shown = 0;                // columns whose cell starts inside the window
    int FullFrom = 0, FullTo = 0; // columns whose whole cell lies inside it, needing no clipping
    const TNibblePixels* Nibbles = nullptr; // of one-pixel dots: the unlit and the lit pixel, four at a time
    int ByteFrom = 0, ByteTo = 0; // the bytes of dot states whose cells meet the window's columns
    unsigned FromMask = 0, ToMask = 0; // the columns of bytes ByteFrom and ByteTo - 1 whose cells do
};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The bytes of a row of dot states whose cells meet the window's columns X0 to X1.
void SetByteRange(TDotRows& d)
{
    const int pw = d.G.PixelWidth, p = pw + d.G.Spacing;
    const int first = std::max(0, FloorDiv(d.X0 - pw, p) + 1);
    const int last = std::min(d.G.Columns - 1, FloorDiv(d.Win.X1 - 1, p));
    d.ByteFrom = first >> 3;
    d.ByteTo = last < first ? d.ByteFrom : (last >> 3) + 1;
    d.FromMask = 0xFFu >> (first & 7);
    d.ToMask = (0xFFu << (7 - (last & 7))) & 0xFFu;
}

// One-pixel dots in pixels [x0, x1) of a row: the strip's, then the lit dots of columns below
// shown that start there.
void OnePixelSpan(std::uint32_t* row, const std::uint32_t* strip, const std::uint8_t* bits, int x0, int x1, int p,
                  int shown, std::uint32_t on)
{
    if (x1 <= x0)
        return;
    std::memcpy(row + x0, strip + x0, static_cast<std::size_t>(x1 - x0) * 4);
    for (int c = (x0 + p - 1) / p; c < shown && c * p < x1; ++c)
        if (!IsWhiteBit(bits, c))
            row[c * p] = on;
}

// One-pixel dots: whole bytes of dots from the first that starts in the window, then the
// pixels before it and the strip's tail with a last dot that starts in it.
void OnePixelDotRow(const TDotRows& d, int j0, const std::uint8_t* bits)
{
    const int p = d.G.PixelWidth + d.G.Spacing;
    const std::uint32_t on = d.Lit.Row32(0)[0];
    std::uint32_t* row = d.Win.Row(j0) + d.Win.OX;
    const std::uint32_t* stripRow = d.Strip.Row32(0);
    const int n = std::min(d.Shown, d.X1 / p);
    const int from = std::min(n, (d.X0 + 8 * p - 1) / (8 * p) * 8);
    OnePixelRow(row + from * p, stripRow + from * p, bits + from / 8, n - from, p, on, *d.Nibbles);
    OnePixelSpan(row, stripRow, bits, d.X0, std::min(from * p, d.X1), p, d.Shown, on);
    OnePixelSpan(row, stripRow, bits, std::max(n * p, d.X0), d.X1, p, d.Shown, on);
}

// The lit cells of a row of dots over its strip: window rows j0 to j1 of the dot row at top.
void StampLitCells(const TDotRows& d, int top, int j0, int j1, const std::uint8_t* bits)
{
    const int pw = d.G.PixelWidth, p = pw + d.G.Spacing;
    const std::ptrdiff_t stride = PixelStride(d.Win);
    const int cellStride = d.Lit.Pitch() / 4;
    // Window column x of row j0 + j is first[j * stride + x + OX].
    std::uint32_t* const first = d.Win.Row(j0);
    const int ox = d.Win.OX;
    const std::uint32_t* const cell = d.Lit.Row32(j0 - top);
    const int rowsDrawn = j1 - j0;
    // In locals: the pixel stores below could alias the fields, which would be read again.
    const int fullFrom = d.FullFrom, fullTo = d.FullTo, x0 = d.X0, x1 = d.Win.X1;
    const int byteFrom = d.ByteFrom, byteTo = d.ByteTo;
    const std::uint64_t fromMask = ~std::uint64_t{0xFF} | d.FromMask;
    const unsigned toMask = d.ToMask;
    // Lit dots are the 0 bits, taken 64 at a time with byte i of the row in bits 8i to
    // 8i + 7 of the word. From the least significant bit up is then from byte to byte, and
    // within a byte from column 8i + 7 down to 8i, so that later cells cover earlier ones
    // as the walk goes; a byte of eight unlit dots holds no bit to visit.
    for (int w0 = byteFrom; w0 < byteTo; w0 += 8) {
        const int n = std::min(8, byteTo - w0);
        std::uint64_t lits = 0;
        for (int k = 0; k < n; ++k)
            lits |= std::uint64_t{static_cast<std::uint8_t>(~bits[w0 + k])} << (8 * k);
        // Only the dots whose cells meet the window's columns (and none past the row's last).
        if (w0 == byteFrom)
            lits &= fromMask;
        if (w0 + n == byteTo)
            lits &= ~(std::uint64_t{0xFF} << (8 * (n - 1))) | std::uint64_t{toMask} << (8 * (n - 1));
        while (lits) {
            const int t = std::countr_zero(lits);
            lits &= lits - 1;
            const int c = 8 * (w0 + (t >> 3)) + 7 - (t & 7);
            const int x = c * p;
            if (c >= fullFrom && c < fullTo) {
                for (int j = 0; j < rowsDrawn; ++j)
                    CopyPixels(first + static_cast<std::ptrdiff_t>(j) * stride + x + ox, cell + j * cellStride, pw);
                continue;
            }
            const int a = std::max(x, x0), e = std::min(x + pw, x1);
            for (int j = 0; a < e && j < rowsDrawn; ++j)
                CopyPixels(first + static_cast<std::ptrdiff_t>(j) * stride + a + ox, cell + j * cellStride + (a - x), e - a);
        }
    }
}

// The cells of dots at a level above 0 over the strip, in the order StampLitCells takes lit
// dots (so that overlapping cells cover one another alike): window rows j0 to j1 of the dot
// row at top.
void StampLevelCells(const TDotRows& d, int top, int j0, int j1, const std::uint8_t* levels, TLevelCells& cells)
{
    const int pw = d.G.PixelWidth, p = pw + d.G.Spacing, columns = d.G.Columns;
    const std::ptrdiff_t stride = PixelStride(d.Win);
    std::uint32_t* const first = d.Win.Row(j0);
    const int ox = d.Win.OX, x0 = d.X0, x1 = d.Win.X1, rowsDrawn = j1 - j0, skip = j0 - top;
    for (int i = d.ByteFrom; i < d.ByteTo; ++i)
        for (int c = std::min(8 * i + 7, columns - 1); c >= 8 * i; --c) {
            if (levels[c] == 0)
                continue;
            const std::uint32_t* cell = cells.Cell(levels[c]) + skip * pw;
            const int x = c * p, a = std::max(x, x0), e = std::min(x + pw, x1);
            for (int j = 0; a < e && j < rowsDrawn; ++j)
                CopyPixels(first + static_cast<std::ptrdiff_t>(j) * stride + a + ox, cell + j * pw + (a - x), e - a);
        }
}

// Whole pitches from..n of a row of flat square dots PW pixels wide with GAP pixels between
// (-1 for a size known only when run), each dot's colour then the gap's: loops of known length.
template <int PW, int GAP, typename ColorOf>
void FlatPitches(std::uint32_t* row, int from, int n, int pw, int p, std::uint32_t gap, const ColorOf& colorOf)
{
    const int width = PW > 0 ? PW : pw, pitch = GAP >= 0 ? width + GAP : p;
    for (int c = from; c < n; ++c) {
        std::uint32_t* q = row + c * pitch;
        const std::uint32_t px = colorOf(c);
        for (int k = 0; k < width; ++k)
            q[k] = px;
        for (int k = width; k < pitch; ++k)
            q[k] = gap;
    }
}

template <int PW, typename ColorOf>
void FlatPitchesGap(std::uint32_t* row, int from, int n, int pw, int p, std::uint32_t gap, const ColorOf& colorOf)
{
    switch (p - pw) {
    case 0: return FlatPitches<PW, 0>(row, from, n, pw, p, gap, colorOf);
    case 1: return FlatPitches<PW, 1>(row, from, n, pw, p, gap, colorOf);
    default: return FlatPitches<PW, -1>(row, from, n, pw, p, gap, colorOf);
    }
}

template <typename ColorOf>
void FlatPitchesOf(std::uint32_t* row, int from, int n, int pw, int p, std::uint32_t gap, const ColorOf& colorOf)
{
    switch (pw) {
    case 2: return FlatPitchesGap<2>(row, from, n, pw, p, gap, colorOf);
    case 3: return FlatPitchesGap<3>(row, from, n, pw, p, gap, colorOf);
    case 4: return FlatPitchesGap<4>(row, from, n, pw, p, gap, colorOf);
    case 5: return FlatPitchesGap<5>(row, from, n, pw, p, gap, colorOf);
    case 6: return FlatPitchesGap<6>(row, from, n, pw, p, gap, colorOf);
    default: return FlatPitches<0, -1>(row, from, n, pw, p, gap, colorOf);
    }
}

// Flat square dots, spacing 0 or more, from the window's left edge: every pixel of one row of
// a dot row from column from on written once, straight from the dots (colorOf(c) the colour of
// dot c), the gaps from the strip's; the part of the row past the last whole pitch as the strip
// and the cells would leave it.
template <typename ColorOf>
void FlatSquareRow(const TDotRows& d, int j, const ColorOf& colorOf, int from = 0)
{
    const int pw = d.G.PixelWidth, p = pw + d.G.Spacing;
    std::uint32_t* const row = d.Win.Row(j) + d.Win.OX;
    const std::uint32_t* const strip = d.Strip.Row32(0);
    const int n = std::min(d.Shown, d.X1 / p);
    // Whole pitches only read the gap: a window one dot wide has none in its strip.
    const std::uint32_t gap = d.G.Spacing > 0 && n > 0 ? strip[pw] : 0;
    FlatPitchesOf(row, from, n, pw, p, gap, colorOf);
    std::memcpy(row + n * p, strip + n * p, static_cast<std::size_t>(d.X1 - n * p) * 4);
    for (int c = n; c < d.Shown; ++c) {
        const std::uint32_t px = colorOf(c);
        for (int x = c * p; x < std::min(c * p + pw, d.X1); ++x)
            row[x] = px;
    }
}

// One row of flat square dots of one-bit states from the window's left edge: whole nibbles of
// dots from the table, the rest dot by dot as FlatSquareRow writes them.
void SquareBitRow(const TDotRows& d, int j, const std::uint8_t* bits, const std::uint32_t* table, std::uint32_t off,
                  std::uint32_t on)
{
    const int p = d.G.PixelWidth + d.G.Spacing;
    const int whole = std::min(d.Shown, d.X1 / p) / 4;
    SquareNibbleRun(d.Win.Row(j) + d.Win.OX, bits, whole, table, p);
    FlatSquareRow(d, j, [&](int c) { return IsWhiteBit(bits, c) ? off : on; }, 4 * whole);
}

// Every dot of dotState as an unlit or a lit cell in the window. Per dot row: the strip of
// unlit cells, then each lit cell over it, walking each byte from its last column to its first.
void RenderWindow(const TDotWindow& win, const TBitmap& dotState, const TDotLevels* levels, const TDotGeometry& g,
                  int stripWidth, const TDotLook& look, TRasterScratch& images)
{
    if (!DrawsDots(win, g))
        return;
    const int pw = g.PixelWidth, ph = g.PixelHeight, p = pw + g.Spacing, vp = ph + g.Spacing;
    // The cells and the strip are copied into the window word for word.
    const TSurfaceFormat format = win.Image->SurfaceFormat();
    for (TBitmap* scratch : {&images.LitCell, &images.UnlitCell, &images.Strip})
        scratch->SetSurfaceFormat(format);
    PrepareCells(look, g, stripWidth, images);

    TDotRows d{win, g, images.LitCell, images.Strip};
    d.X0 = win.X0;
    d.X1 = std::min(win.X1, stripWidth);
    d.Shown = std::min(g.Columns, d.X1 <= 0 ? 0 : (d.X1 - 1) / p + 1);
    d.FullFrom = (d.X0 + p - 1) / p;
    d.FullTo = std::min(g.Columns, win.X1 < pw ? 0 : (win.X1 - pw) / p + 1);
    SetByteRange(d);
    const bool onePixel = !levels && pw == 1 && ph == 1 && g.Spacing >= 0 && d.X0 >= 0;
    const bool sameRows = look.Style == dsFlat && look.Shape == psSquare;
    // Dots at levels: writing each pixel once costs less than a cell a dot.
    const bool straight = sameRows && g.Spacing >= 0 && d.X0 == 0;
    const std::uint32_t on = images.LitCell.Row32(0)[0], off = images.UnlitCell.Row32(0)[0];
    TNibblePixels nibbles;
    if (onePixel) {
        nibbles = NibblePixels(images.Strip.Row32(0)[0], on);
        d.Nibbles = &nibbles;
    }
    const std::uint32_t* squares = straight && !levels && !onePixel ? SquareNibbles(images, g, off, on) : nullptr;
    if (levels && !images.LevelsValid) {
        images.Levels.Prepare(look, pw, ph, format);
        images.LevelsValid = true;
    }
    // Rows that end above the window's top are skipped: a part of the frame starts low.
    for (int r = std::max(0, FloorDiv(win.Y0 - ph, vp) + 1); r < g.Rows; ++r) {
        const int top = r * vp;
        if (top >= win.Y1)
            break;
        const int j0 = std::max(top, win.Y0), j1 = std::min(top + ph, win.Y1);
        if (j0 >= j1)
            continue;
        const std::uint8_t* bits = dotState.ScanLine(r);
        if (onePixel) {
            OnePixelDotRow(d, j0, bits);
            continue;
        }
        // Flat square cells are the same in every row: one row drawn, then copied; where many
        // are lit, each pixel written once costs less than a lit cell a dot over the strip.
        const int drawn = sameRows ? j0 + 1 : j1;
        if (straight && levels) {
            const std::uint8_t* level = levels->Row(r);
            FlatSquareRow(d, j0, [&](int c) { return images.Levels.Color(level[c]); });
        } else if (squares) {
            SquareBitRow(d, j0, bits, squares, off, on);
        } else {
            for (int j = j0; d.X1 > d.X0 && j < drawn; ++j)
                CopyPixels(win.Row(j) + d.X0 + win.OX, d.Strip.Row32(j - top) + d.X0, d.X1 - d.X0);
            if (levels)
                StampLevelCells(d, top, j0, drawn, levels->Row(r), images.Levels);
            else
                StampLitCells(d, top, j0, drawn, bits);
        }
        for (int j = drawn; d.X1 > d.X0 && j < j1; ++j)
            CopyPixels(win.Row(j) + d.X0 + win.OX, win.Row(j0) + d.X0 + win.OX, d.X1 - d.X0);
    }
}

} // namespace

void DrawDotCell(TBitmap& cell, TPixelShape shape, TColor dotColor, TColor backColor)
{
    TCanvas& c = cell.Canvas();
    c.Brush().Color = backColor;
    c.FillRect(c.ClipRect());
    if (cell.Width() == 1 && cell.Height() == 1) {
        c.SetPixels(0, 0, dotColor);
        return;
    }
    c.Pen().Color = dotColor;
    c.Brush().Color = dotColor;
    if (shape == psRound)
        c.Ellipse(c.ClipRect());
    else
        c.Rectangle(c.ClipRect());
}

namespace {

// Styles whose lit dots light the pixels around them.
bool HasHalo(TDotStyle style) { return style == dsGlow || style == dsBloom; }

// Levels are read for every dot of the dot state, or not at all.
const TDotLevels* LevelsFor(const TBitmap& dotState, const TDotLevels* levels)
{
    return levels && levels->Data && levels->Columns >= dotState.Width() && levels->Rows >= dotState.Height() ? levels
                                                                                                            : nullptr;
}

TDotGeometry GeometryOf(const TDotGrid& grid, const TBitmap& dotState)
{
    return {grid.PixelWidth, grid.PixelHeight, grid.Spacing, std::min<int>(grid.Columns, dotState.Width()),
            std::min<int>(grid.Rows, dotState.Height())};
}

// The glow over the dots that RenderWindow drew in win, reaching as far as reach (which holds win).
void GlowOver(const TDotWindow& win, const TDotWindow& reach, const TBitmap& dotState, const TDotLevels* levels,
              const TDotGeometry& g, const TDotLook& look, TRasterScratch& scratch)
{
    if (!HasHalo(look.Style) || !DrawsDots(win, g))
        return;
    const TGlowJob job{.Image = reach.Image, .OX = reach.OX, .OY = reach.OY,
                       .X0 = reach.X0, .Y0 = reach.Y0, .X1 = reach.X1, .Y1 = reach.Y1,
                       .PixelWidth = g.PixelWidth, .PixelHeight = g.PixelHeight, .Spacing = g.Spacing,
                       .Columns = g.Columns, .Rows = g.Rows,
                       .LitCell = &scratch.LitCell, .UnlitCell = &scratch.UnlitCell,
                       .Background = ToPixel(ColorToRGB(look.Background), reach.Image->SurfaceFormat()),
                       .On = ToPixel(ColorToRGB(look.Colors.On), reach.Image->SurfaceFormat())};
    if (look.Style == dsBloom)
        RenderBloom(job, dotState, levels, scratch.Glow);
    else if (levels)
        RenderLevelGlow(job, *levels, scratch.Levels, scratch.Glow);
    else
        RenderGlow(job, dotState, scratch.Glow);
}

// The bloom adds its light over flat dots.
TDotLook DrawnLook(TDotLook look)
{
    if (look.Style == dsBloom)
        look.Style = dsFlat;
    return look;
}

} // namespace

void RenderBlankFrame(TBitmap& target, TColor background, TLCDBorder border)
{
    FillBackground(target, {}, {}, background);
    DrawBevel(target, border);
}

namespace {

// Where a frame's dots go, and how far their halos reach into the margin (up to the bevel).
struct TFrameWindows {
    TDotWindow Dots;
    TDotWindow Reach;
};

TFrameWindows FrameWindowsOf(TBitmap& target, const TDotGrid& grid, const TDotLook& look, const TDotGeometry& g)
{
    // The dot area is drawn in place: what a separate dot-area image copied into the frame at
    // (BorderSpace, BorderSpace) would leave there, cut to the fitted size.
    const int bs = grid.BorderSpace;
    const int areaWidth = std::max(0, target.Width() - 2 * bs);
    const int areaHeight = std::max(0, target.Height() - 2 * bs);
    const TDotWindow win{&target, bs, bs, std::max(0, -bs), std::max(0, -bs),
                         std::min({areaWidth, grid.FitWidth - 2 * bs, target.Width() - bs}),
                         std::min({areaHeight, grid.FitHeight - 2 * bs, target.Height() - bs})};
    const int radius = HasHalo(look.Style) ? GlowRadius(g.PixelWidth, g.PixelHeight, g.Spacing) : 0;
    const int inset = look.Border == bsNone ? 0 : 1;
    TDotWindow reach = win;
    reach.X0 = std::min(win.X0, std::max(win.X0 - radius, inset - bs));
    reach.Y0 = std::min(win.Y0, std::max(win.Y0 - radius, inset - bs));
    reach.X1 = std::max(win.X1, std::min(win.X1 + radius, target.Width() - inset - bs));
    reach.Y1 = std::max(win.Y1, std::min(win.Y1 + radius, target.Height() - inset - bs));
    return {win, reach};
}

int StripWidth(const TBitmap& target, const TDotGrid& grid) { return std::max(0, target.Width() - 2 * grid.BorderSpace); }

// The window's pixels that the cells of dots, and the halos around them, cover.
TRect DotPixels(const TRect& dots, const TDotGeometry& g, const TDotLook& look)
{
    const int p = g.PixelWidth + g.Spacing, vp = g.PixelHeight + g.Spacing;
    const int radius = HasHalo(look.Style) ? GlowRadius(g.PixelWidth, g.PixelHeight, g.Spacing) : 0;
    return {dots.Left * p - radius, dots.Top * vp - radius, (dots.Right - 1) * p + g.PixelWidth + radius,
            (dots.Bottom - 1) * vp + g.PixelHeight + radius};
}

TDotWindow Clipped(TDotWindow win, const TRect& r)
{
    win.X0 = std::max(win.X0, r.Left);
    win.Y0 = std::max(win.Y0, r.Top);
    win.X1 = std::min(win.X1, r.Right);
    win.Y1 = std::min(win.Y1, r.Bottom);
    return win;
}

} // namespace

void RenderFrame(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                 TRasterScratch& scratch, const TDotLevels* levels)
{
    levels = LevelsFor(dotState, levels);
    if (target.PixelFormat() != pf32bit)
        return; // dots are colour
    const TDotGeometry g = GeometryOf(grid, dotState);
    const auto [win, reach] = FrameWindowsOf(target, grid, look, g);
    const int bs = grid.BorderSpace;
    // Each pixel is written once where possible: the background only where no strip of dots
    // will lie, the bevel, then the dots.
    FillBackground(target, win, g, look.Background);
    DrawBevel(target, look.Border);
    if (bs <= 0 && !win.Empty()) {
        // The area covers the border lines: give back its background where the bevel went.
        const TRect area{win.X0 + bs, win.Y0 + bs, win.X1 + bs, win.Y1 + bs};
        const int w = target.Width(), h = target.Height();
        TCanvas& fc = target.Canvas();
        fc.Brush().Color = look.Background;
        for (const TRect& line : {TRect{0, 0, w, 1}, TRect{0, h - 1, w, h}, TRect{0, 0, 1, h}, TRect{w - 1, 0, w, h}})
            fc.FillRect(line.Intersected(area));
    }
    RenderWindow(win, dotState, levels, g, StripWidth(target, grid), DrawnLook(look), scratch);
    // The halos of the outer dots reach into the margin, up to the bevel.
    GlowOver(win, reach, dotState, levels, g, look, scratch);
}

TRect RenderFramePart(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                      TRasterScratch& scratch, const TDotLevels* levels, const TRect& dots)
{
    levels = LevelsFor(dotState, levels);
    const TDotGeometry g = GeometryOf(grid, dotState);
    const TRect changed = dots.Intersected({0, 0, g.Columns, g.Rows});
    if (target.PixelFormat() != pf32bit || changed.IsEmpty())
        return {};
    const auto [win, reach] = FrameWindowsOf(target, grid, look, g);
    if (!DrawsDots(win, g))
        return {};
    // In the window's pixels: what the changed dots cover, inside what a whole frame's dots and
    // halos write. Everything there is drawn again as RenderFrame draws it.
    const TRect part = DotPixels(changed, g, look).Intersected({reach.X0, reach.Y0, reach.X1, reach.Y1});
    if (part.IsEmpty())
        return {};
    const std::uint32_t background = ToPixel(ColorToRGB(look.Background), target.SurfaceFormat());
    FillPartBackground(target, win, part, g, background);
    RenderWindow(Clipped(win, part), dotState, levels, g, StripWidth(target, grid), DrawnLook(look), scratch);
    GlowOver(win, Clipped(reach, part), dotState, levels, g, look, scratch);
    return part.Translated(win.OX, win.OY);
}

void RenderDots(TBitmap& target, const TBitmap& dotState, const TDotGrid& grid, const TDotLook& look,
                TRasterScratch& scratch, const TDotLevels* levels)
{
    levels = LevelsFor(dotState, levels);
    if (target.PixelFormat() != pf32bit)
        return; // dots are colour
    const TDotWindow win{&target, 0, 0, 0, 0, target.Width(), target.Height()};
    const TDotGeometry g = GeometryOf(grid, dotState);
    RenderWindow(win, dotState, levels, g, target.Width(), DrawnLook(look), scratch);
    GlowOver(win, win, dotState, levels, g, look, scratch);
}

} // namespace dotlume
