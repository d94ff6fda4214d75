// TDotlume: painting the frame, and turning the dot-state image into dots.

#include "Dotlume/Dotlume.h"

#include <algorithm>

namespace dotlume {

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

void TDotlume::Paint()
{
    if (!Visible())
        return;
    const int w = std::clamp(Width(), 0, kMaxSurfaceSide);
    const int h = std::clamp(Height(), 0, kMaxSurfaceSide);
    TBitmap frame(w, h);
    TCanvas& fc = frame.Canvas();
    fc.Brush().Color = FColor;
    fc.FillRect(fc.ClipRect());

    if (FBorderStyle != bsNone) {
        const bool lowered = FBorderStyle == bsLowered;
        const TPoint first[] = {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}};
        const TPoint second[] = {{w - 1, 0}, {0, 0}, {0, h - 1}};
        fc.Pen().Color = lowered ? clBtnHighlight : clBtnShadow;
        fc.Polyline(first);
        fc.Pen().Color = lowered ? clBtnShadow : clBtnHighlight;
        fc.Polyline(second);
    }

    if (Enabled()) {
        const int bs = FBorderSpace;
        TBitmap dotArea(std::max(0, w - 2 * bs), std::max(0, h - 2 * bs));
        dotArea.Canvas().Brush().Color = FColor;
        dotArea.Canvas().FillRect(dotArea.Canvas().ClipRect());
        DrawMatrix(dotArea);
        // CalcGrid may have changed the size: copy the block the new size covers.
        BitBlt(fc, bs, bs, Width() - 2 * bs, Height() - 2 * bs, dotArea.Canvas(), 0, 0);
    }

    BitBlt(Canvas(), 0, 0, Width(), Height(), fc, 0, 0);
    SurfaceChanged();
}

void TDotlume::DrawMatrix(TBitmap& target)
{
    CalcGrid();
    // Only the dots that reach the surface are held: a grid of 65535 by 65535 dots would not
    // fit in memory. The wrap-around still counts every dot of the grid.
    const auto visible = [](std::uint16_t dots, int pitch) {
        return pitch <= 0 ? 0 : std::min<int>(dots, (kMaxSurfaceSide + pitch - 1) / pitch);
    };
    TBitmap dotState(visible(FDotColumns, FPixelWidth + FPixelSpacing),
                     visible(FDotRows, FPixelHeight + FPixelSpacing), pf1bit);
    ComposeDotState(dotState);
    RenderDots(target, dotState);
}

void TDotlume::RenderDots(TBitmap& target, const TBitmap& dotState)
{
    const int pw = FPixelWidth, ph = FPixelHeight, ps = FPixelSpacing;
    const int p = pw + ps;
    const int columns = std::min<int>(FDotColumns, dotState.Width());
    const int rows = std::min<int>(FDotRows, dotState.Height());
    if (pw <= 0 || ph <= 0 || p <= 0 || ph + ps <= 0 || columns == 0 || rows == 0)
        return;

    TBitmap lit(pw, ph), unlit(pw, ph);
    DrawDotCell(lit, FPixelShape, FDotOnColor, FDotOffColor);
    DrawDotCell(unlit, FPixelShape, FDotOffColor, FDotOffColor);

    const int tw = target.Width();
    TBitmap strip(tw, ph);
    TCanvas& sc = strip.Canvas();
    sc.Brush().Color = FColor;
    sc.FillRect(sc.ClipRect());
    sc.CopyRect({0, 0, pw, ph}, unlit.Canvas(), {0, 0, pw, ph});
    // Double the run of unlit cells until it spans the target.
    for (long long m = p;;) {
        const int mi = static_cast<int>(m);
        sc.CopyRect({mi, 0, 2 * mi - ps, ph}, sc, {0, 0, mi - ps, ph});
        m *= 2;
        if (m >= tw)
            break;
    }

    TCanvas& tc = target.Canvas();
    const int bytes = (columns + 7) / 8;
    for (int r = 0; r < rows; ++r) {
        const int y = r * (ph + ps);
        tc.CopyRect({0, y, tw, y + ph}, sc, {0, 0, tw, ph});
        const std::uint8_t* bits = dotState.ScanLine(r);
        for (int i = 0; i < bytes; ++i) {
            const std::uint8_t b = bits[i];
            if (b == 0xFF)
                continue;
            // From column 8i + 7 down to 8i, so that later cells cover earlier ones as the
            // walk goes.
            for (int bit = 0; bit < 8; ++bit) {
                const int c = 8 * i + 7 - bit;
                if ((b >> bit) & 1 || c >= columns)
                    continue;
                const int x = c * p;
                tc.CopyRect({x, y, x + pw, y + ph}, lit.Canvas(), {0, 0, pw, ph});
            }
        }
    }
}

} // namespace dotlume
