// TDotlume: fitting the grid, then running the stages of a paint in order.

#include "Dotlume/DotlumeImpl.h"

#include <algorithm>

namespace dotlume {

namespace {

// Only the dots that reach the surface are held: a grid of 65535 by 65535 dots would not fit
// in memory. The wrap-around still counts every dot of the grid.
int VisibleDots(std::uint16_t dots, int pitch)
{
    return pitch <= 0 ? 0 : std::min<int>(dots, (TGraphicControl::kMaxSurfaceSide + pitch - 1) / pitch);
}

} // namespace

void TDotlume::CalcGrid()
{
    TImpl& s = *d_;
    if (s.PixelSize != pixCustom) {
        s.PixelWidth = static_cast<std::int8_t>(s.PixelSize);
        s.PixelHeight = static_cast<std::int8_t>(s.PixelSize);
    }
    s.Grid = FitGrid(Width(), Height(), s.PixelWidth, s.PixelHeight, s.PixelSpacing, s.BorderSpace);
    SetBounds(Left(), Top(), s.Grid.FitWidth, s.Grid.FitHeight);
}

void TDotlume::Paint()
{
    if (!Visible())
        return;
    const TServicesScope scope(*this);
    CalcGrid();
    TImpl& s = *d_;
    TBitmap& surface = SurfaceImage();
    if (Enabled()) {
        const TDotGrid& g = s.Grid;
        ComposeDotState(s.Sources(), s.TextImage, s.Bitmap, s.Scroll, VisibleDots(g.Columns, g.PixelWidth + g.Spacing),
                        VisibleDots(g.Rows, g.PixelHeight + g.Spacing), s.DotState);
        RenderFrame(surface, s.DotState, g, s.Look(), s.Raster);
    } else {
        RenderBlankFrame(surface, s.Color, s.BorderStyle);
    }
    SurfaceChanged();
}

void WrapScroll(TDotlume& d)
{
    // As the paint will see it: a hidden or disabled display draws no dots and wraps nothing.
    if (!d.Visible() || !d.Enabled())
        return;
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    d.CalcGrid();
    s.Scroll = WrapAround(s.Scroll, s.Sources(), s.TextImage, s.Bitmap, s.Grid.Columns, s.Grid.Rows);
}

// Both use the display's own services: its font engine, its colour scheme.
void RebuildTextImage(TDotlume& d)
{
    const TServicesScope scope(d);
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    s.OtherImageValid = false;
    s.TextImagePhase = s.BlinkPhase;
    BuildTextImage(s.Cells, s.Font, s.SpecialEffects, s.BlinkPhase, s.CharacterCells, s.TextImage);
}

void TurnBlinkImage(TDotlume& d)
{
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    if (s.TextImagePhase == s.BlinkPhase)
        return; // what a build would give again
    // Each phase is built once: from then on a blink costs a swap until something else changes.
    const bool reuse = s.OtherImageValid && s.OtherImagePhase == s.BlinkPhase;
    s.TextImage.Swap(s.OtherImage);
    std::swap(s.TextImagePhase, s.OtherImagePhase);
    s.OtherImageValid = true;
    if (reuse)
        return;
    const TServicesScope scope(d);
    s.TextImagePhase = s.BlinkPhase;
    BuildTextImage(s.Cells, s.Font, s.SpecialEffects, s.BlinkPhase, s.CharacterCells, s.TextImage);
}

void UpdateDotColors(TDotlume& d)
{
    const TServicesScope scope(d);
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    s.DotColors = DotColorsOf(s.PixelOff, s.PixelOn, s.Font.Color(), s.Intensity);
}

void LinesChanged(TDotlume& d)
{
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    s.Cells = ParseMarkup(s.Lines);
    RebuildTextImage(d);
    RepaintUnlessAnimating(d);
}

} // namespace dotlume
