// The fast rendering path against a plain pixel-by-pixel reference of the same algorithm.

#include "TestSupport.h"

#include <functional>
#include <map>

namespace dotlume {
namespace {

constexpr TColor kUntouched = clYellow; // what the caller left in the target

// Copies cell into target at (x, y), pixel by pixel, dropping what falls outside.
void Put(TBitmap& target, const TBitmap& cell, int x, int y)
{
    for (int j = 0; j < cell.Height(); ++j)
        for (int i = 0; i < cell.Width(); ++i)
            if (target.Contains(x + i, y + j))
                target.SetPixel(x + i, y + j, cell.Pixel(i, j));
}

// The dots of state on target, the slow way: per dot row a band in Color with an unlit cell at
// every pitch position, then the lit cells in the order of the byte walk.
void ReferenceDots(const TDotlume& d, TBitmap& target, const TBitmap& state)
{
    const int pw = d.PixelWidth(), ph = d.PixelHeight(), ps = d.PixelSpacing(), p = pw + ps;
    const int columns = std::min<int>(d.DotColumns(), state.Width());
    const int rows = std::min<int>(d.DotRows(), state.Height());
    if (p <= 0 || ph + ps <= 0 || columns == 0 || rows == 0)
        return;
    TBitmap lit(pw, ph), unlit(pw, ph);
    DrawDotCell(lit, d.PixelShape(), d.DotOnColor(), d.DotOffColor());
    DrawDotCell(unlit, d.PixelShape(), d.DotOffColor(), d.DotOffColor());
    for (int r = 0; r < rows; ++r) {
        const int y = r * (ph + ps);
        for (int j = y; j < y + ph; ++j)
            for (int x = 0; x < target.Width(); ++x)
                if (target.Contains(x, j))
                    target.SetPixel(x, j, d.Color());
        for (int x = 0; x < target.Width(); x += p)
            Put(target, unlit, x, y);
        for (int i = 0; i < (columns + 7) / 8; ++i)
            for (int c = 8 * i + 7; c >= 8 * i; --c)
                if (c < columns && state.Pixel(c, r) == clBlack)
                    Put(target, lit, c * p, y);
    }
}

// Paint, the slow way: the grid fitted first, then the frame at the fitted size.
TBitmap ReferencePaint(TDotlume& d)
{
    d.CalcGrid();
    const int w = d.Width(), h = d.Height(), bs = d.BorderSpace();
    TBitmap frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.SetPixel(x, y, d.Color());
    if (d.BorderStyle() != bsNone) {
        const bool lowered = d.BorderStyle() == bsLowered;
        const TPoint first[] = {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}};
        const TPoint second[] = {{w - 1, 0}, {0, 0}, {0, h - 1}};
        frame.Canvas().Pen().Color = lowered ? clBtnHighlight : clBtnShadow;
        frame.Canvas().Polyline(first);
        frame.Canvas().Pen().Color = lowered ? clBtnShadow : clBtnHighlight;
        frame.Canvas().Polyline(second);
    }
    if (d.Enabled()) {
        TBitmap area(std::max(0, w - 2 * bs), std::max(0, h - 2 * bs));
        for (int y = 0; y < area.Height(); ++y)
            for (int x = 0; x < area.Width(); ++x)
                area.SetPixel(x, y, d.Color());
        TBitmap state(0, 0, pf1bit);
        const TDotlume::TImpl& s = StateOf(d);
        ComposeDotState(s.Sources(), s.TextImage, s.Bitmap, s.Scroll, d.DotColumns(), d.DotRows(), state);
        ReferenceDots(d, area, state);
        for (int y = 0; y < d.Height() - 2 * bs; ++y)
            for (int x = 0; x < d.Width() - 2 * bs; ++x)
                if (area.Contains(x, y) && frame.Contains(x + bs, y + bs))
                    frame.SetPixel(x + bs, y + bs, area.Pixel(x, y));
    }
    return frame;
}

// One character per pixel, named after the display's colours; anything else is '?'.
std::vector<std::string> Chars(const TBitmap& b, const TDotlume& d)
{
    const std::map<TColor, char> names = {
        {ColorToRGB(d.DotOnColor()), '#'}, {ColorToRGB(d.DotOffColor()), 'o'},
        {ColorToRGB(d.Color()), '.'},      {kUntouched, '-'},
        {ColorToRGB(clBtnShadow), 's'},    {ColorToRGB(clBtnHighlight), 'h'},
    };
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x) {
            const auto it = names.find(b.Pixel(x, y));
            r += it == names.end() ? '?' : it->second;
        }
        rows.push_back(r);
    }
    return rows;
}

// Dots lit at random, about one in `oneIn`, with runs of whole unlit and lit bytes mixed in.
TBitmap RandomState(int w, int h, unsigned seed, int oneIn)
{
    TBitmap s(w, h, pf1bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool lit = (x / 8 + y) % 5 == 3 || ((seed >> 16) % oneIn == 0 && (x / 8 + y) % 5 != 1);
            s.SetPixel(x, y, lit ? clBlack : clWhite);
        }
    return s;
}

class RenderReference : public PlatformTest {};

TEST_F(RenderReference, LevelAndUprightLinesRunEveryWayAndClip)
{
    TBitmap b(5, 4);
    b.Canvas().Pen().Color = clBlack;
    const TPoint around[] = {{1, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    b.Canvas().Polyline(around);
    EXPECT_EQ(Picture(b), (std::vector<std::string>{".####", "#...#", "#...#", "#####"}));

    TBitmap c(5, 4);
    c.Canvas().Pen().Color = clBlack;
    const TPoint across[] = {{-3, 1}, {7, 1}, {2, 5}, {2, -2}, {9, -2}};
    c.Canvas().Polyline(across);
    // The slanted segment from (7, 1) to (2, 5) crosses the image too.
    TBitmap slanted(5, 4);
    slanted.Canvas().Pen().Color = clBlack;
    const TPoint slant[] = {{7, 1}, {2, 5}};
    slanted.Canvas().Polyline(slant);
    std::vector<std::string> expected = Picture(slanted);
    for (int y = 0; y < 4; ++y)
        expected[y][2] = '#';
    expected[1] = "#####";
    EXPECT_EQ(Picture(c), expected);
}

TEST_F(RenderReference, OneBitCopiesMatchPixelByPixel)
{
    // Narrow images, and wide ones whose rows hold many whole bytes at a bit offset.
    struct Sizes {
        int Source, Target, Span;
    };
    for (const Sizes size : {Sizes{37, 29, 40}, Sizes{301, 293, 300}}) {
        const TBitmap src = RandomState(size.Source, 6, 11u, 2);
        unsigned seed = 5;
        const auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int round = 0; round < 300; ++round) {
            const TCopyMode mode = round % 2 ? SRCAND : SRCCOPY;
            const TRect source{next(size.Span) - 3, next(8) - 1, 0, 0};
            const TRect dest{next(size.Span + 4) - 5, next(8) - 1, 0, 0};
            const int w = next(size.Span) + 1, h = next(6) + 1;
            TBitmap fast = RandomState(size.Target, 5, 100u + static_cast<unsigned>(round), 2);
            TBitmap slow = fast;
            fast.Canvas().SetCopyMode(mode);
            fast.Canvas().CopyRect({dest.Left, dest.Top, dest.Left + w, dest.Top + h}, src.Canvas(),
                                   {source.Left, source.Top, source.Left + w, source.Top + h});
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const int sx = source.Left + i, sy = source.Top + j, x = dest.Left + i, y = dest.Top + j;
                    if (!src.Contains(sx, sy) || !slow.Contains(x, y))
                        continue;
                    const bool white = src.Pixel(sx, sy) == clWhite;
                    if (mode == SRCCOPY || !white)
                        slow.SetPixel(x, y, white ? clWhite : clBlack);
                }
            ASSERT_EQ(Picture(fast), Picture(slow)) << "round " << round << " from " << source.Left << ","
                                                    << source.Top << " to " << dest.Left << "," << dest.Top
                                                    << " size " << w << "x" << h << " of " << size.Source;
        }
    }
}

struct DotCase {
    const char* name;
    TPixelSize size;
    int pw, ph, ps;
    TPixelShape shape;
    int bs, width, height;
    int stateExtra; // columns and rows of the state beyond the grid
};

TEST_F(RenderReference, DotsMatchThePlainWalk)
{
    const DotCase cases[] = {
        {"demo 2x2", pix2x2, 0, 0, 0, psSquare, 3, 3 + 23 * 3 - 1 + 3, 3 + 5 * 3 - 1 + 3, 0},
        {"round 2x2", pix2x2, 0, 0, 0, psRound, 3, 3 + 23 * 3 - 1 + 3, 3 + 5 * 3 - 1 + 3, 0},
        {"one pixel, no gaps", pix1x1, 0, 0, 0, psRound, 0, 37, 9, 0},
        {"one pixel, wide gaps", pix1x1, 0, 0, 2, psSquare, 1, 62, 14, 0},
        {"round 5x5 overlapping", pixCustom, 5, 5, -1, psRound, 2, 60, 30, 0},
        {"round 4x3 overlapping by 2", pixCustom, 4, 3, -2, psRound, 0, 41, 12, 0},
        {"square 3x4 wide gaps", pixCustom, 3, 4, 2, psSquare, 1, 70, 27, 0},
        {"square 5x5, rows of many lit dots", pixCustom, 5, 5, 1, psSquare, 2, 123, 39, 0},
        {"square 4x4 without gaps, cut", pixCustom, 4, 4, 0, psSquare, 0, 90, 26, 0},
        {"round 7x7", pix7x7, 0, 0, 0, psRound, 3, 3 + 10 * 8 - 1 + 3, 3 + 3 * 8 - 1 + 3, 0},
        {"state larger than the grid", pix2x2, 0, 0, 0, psSquare, 0, 41, 11, 9},
        {"more than 64 columns", pix2x2, 0, 0, 0, psSquare, 3, 3 + 150 * 3 - 1 + 3, 3 + 3 * 3 - 1 + 3, 0},
        {"more than 64 overlapping columns", pixCustom, 3, 2, -1, psRound, 1, 205, 9, 5},
        // Flat square dots go four at a time through a table per pitch, 1 to 8 pixels, and a
        // plain copy beyond; the dots past the last whole four one at a time.
        {"square 2x2 apart 1, as a character panel", pix2x2, 0, 0, 1, psSquare, 3, 3 + 37 * 3 - 1 + 3, 20, 0},
        {"square 4x4 apart 1, as a graphic panel", pixCustom, 4, 4, 1, psSquare, 1, 2 + 70 * 5 - 1, 30, 0},
        {"square 1x3 apart 0, pitch 1", pixCustom, 1, 3, 0, psSquare, 0, 77, 12, 0},
        {"square 2x1 apart 1, more than 64 columns", pixCustom, 2, 1, 1, psSquare, 2, 4 + 90 * 3 - 1, 9, 3},
        {"square 3x3 apart 3, pitch 6", pixCustom, 3, 3, 3, psSquare, 0, 61, 20, 0},
        {"square 6x2 apart 1, pitch 7", pixCustom, 6, 2, 1, psSquare, 1, 2 + 33 * 7, 11, 0},
        {"square 5x5 apart 3, pitch 8, cut", pixCustom, 5, 5, 3, psSquare, 0, 8 * 29 + 3, 21, 0},
        {"square 7x6 apart 2, pitch 9", pixCustom, 7, 6, 2, psSquare, 2, 4 + 21 * 9 - 2, 30, 0},
        {"square 9x9 apart 4, pitch 13", pixCustom, 9, 9, 4, psSquare, 0, 13 * 11 + 5, 27, 0},
        {"square 3x3 apart 0, fewer than four columns", pixCustom, 3, 3, 0, psSquare, 0, 9, 9, 0},
    };
    for (const DotCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDotlume d(nullptr);
        d.SetPixelSize(c.size);
        if (c.size == pixCustom) {
            d.SetPixelWidth(static_cast<std::int8_t>(c.pw));
            d.SetPixelHeight(static_cast<std::int8_t>(c.ph));
        }
        d.SetPixelSpacing(static_cast<std::int8_t>(c.ps));
        d.SetPixelShape(c.shape);
        d.SetBorderSpace(static_cast<std::int8_t>(c.bs));
        d.SetColor(clBlack);
        d.SetBounds(0, 0, c.width, c.height);
        d.CalcGrid();
        ASSERT_GT(d.DotColumns(), 0);
        // Targets a little wider and taller than the grid, as the first paint after a resize
        // gives, and exactly the grid's size.
        for (const int extra : {0, 3}) {
            const TBitmap state = RandomState(d.DotColumns() + c.stateExtra, d.DotRows() + c.stateExtra, 7u + extra, 3);
            TBitmap fast(d.Width() - 2 * c.bs + extra, d.Height() - 2 * c.bs + extra);
            fast.Canvas().Brush().Color = kUntouched;
            fast.Canvas().FillRect(fast.Canvas().ClipRect());
            TBitmap slow = fast;
            RenderDotsOf(d, fast, state);
            ReferenceDots(d, slow, state);
            EXPECT_EQ(Chars(fast, d), Chars(slow, d)) << "extra " << extra;
        }
    }
}

TEST_F(RenderReference, EveryDotLitAndNoneLit)
{
    TDotlume d(nullptr);
    d.SetPixelSize(pixCustom);
    d.SetPixelWidth(3);
    d.SetPixelHeight(3);
    d.SetPixelSpacing(-1);
    d.SetPixelShape(psRound);
    d.SetBounds(0, 0, 3 + 17 * 2 + 1 + 3, 3 + 4 * 2 + 1 + 3);
    d.CalcGrid();
    ASSERT_EQ(d.DotColumns(), 17);
    for (const TColor fill : {clBlack, clWhite}) {
        TBitmap state(17, 4, pf1bit);
        state.Canvas().Brush().Color = fill;
        state.Canvas().FillRect(state.Canvas().ClipRect());
        TBitmap fast(d.Width() - 6, d.Height() - 6), slow(d.Width() - 6, d.Height() - 6);
        RenderDotsOf(d, fast, state);
        ReferenceDots(d, slow, state);
        EXPECT_EQ(Chars(fast, d), Chars(slow, d)) << (fill == clBlack ? "all lit" : "none lit");
    }
}

struct PaintCase {
    const char* name;
    std::function<void(TDotlume&)> setUp;
};

TEST_F(RenderReference, PaintMatchesThePlainFrame)
{
    const auto picture = [](TDotlume& d) {
        TBitmap pic = RandomState(20, 9, 3u, 2);
        d.SetBitmap(&pic);
        d.SetDisplayMode(dmBitmap);
    };
    const PaintCase cases[] = {
        {"fitted demo look", [&](TDotlume& d) { d.SetBounds(0, 0, 3 + 30 * 3 - 1 + 3, 3 + 12 * 3 - 1 + 3); picture(d); }},
        {"first paint after a resize", [&](TDotlume& d) { d.SetBounds(0, 0, 100, 40); d.SetPixelSize(pix3x3); picture(d); }},
        {"grown by the fit", [](TDotlume& d) { d.SetBounds(0, 0, 4, 30); }},
        {"no border space, round, raised", [&](TDotlume& d) {
             d.SetBorderSpace(0); d.SetPixelShape(psRound); d.SetPixelSize(pix5x5);
             d.SetBorderStyle(bsRaised); d.SetPixelSpacing(-1); d.SetBounds(0, 0, 50, 31); picture(d); }},
        {"negative border space", [&](TDotlume& d) { d.SetBorderSpace(-2); d.SetBounds(0, 0, 45, 20); picture(d); }},
        {"no dot area", [](TDotlume& d) { d.SetBorderSpace(30); d.SetBounds(0, 0, 50, 40); }},
        {"no border", [&](TDotlume& d) { d.SetBorderStyle(bsNone); d.SetBounds(0, 0, 61, 22); picture(d); }},
        {"disabled", [](TDotlume& d) { d.SetEnabled(false); d.SetBounds(0, 0, 40, 20); }},
        {"one pixel", [](TDotlume& d) { d.SetBorderSpace(0); d.SetPixelSize(pix1x1); d.SetPixelSpacing(0); d.SetBounds(0, 0, 1, 1); }},
        {"a thin line", [](TDotlume& d) { d.SetBorderSpace(0); d.SetBounds(0, 0, 7, 2); }},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDotlume fast(nullptr), slow(nullptr);
        for (TDotlume* d : {&fast, &slow}) {
            d->SetColor(clBlack);
            c.setUp(*d);
        }
        // Twice: a paint changes nothing that the next one draws from.
        for (int paint = 0; paint < 2; ++paint) {
            const TBitmap expected = ReferencePaint(slow);
            fast.Paint();
            EXPECT_EQ(Chars(fast.Surface(), fast), Chars(expected, slow)) << "paint " << paint;
            EXPECT_EQ(fast.Width(), slow.Width());
            EXPECT_EQ(fast.Height(), slow.Height());
            EXPECT_EQ(fast.ScrollX(), slow.ScrollX());
        }
    }
}

} // namespace
} // namespace dotlume
