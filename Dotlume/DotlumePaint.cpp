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

// The source's dots into the dot state, columns by rows, with what it says has changed.
void ReadSource(TDotlume::TImpl& s, int columns, int rows)
{
    TDotSource& source = s.Source();
    ClearDotState(columns, rows, s.DotState);
    s.Damage = source.TakeDamage().Intersected({0, 0, columns, rows});
    s.Levels = {};
    if (source.Depth() != TDotDepth::Levels || columns <= 0 || rows <= 0) {
        source.ReadDots(s.DotState);
        return;
    }
    s.LevelBytes.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    s.Levels = {s.LevelBytes.data(), columns, columns, rows};
    source.ReadLevels(s.Levels);
    // Lit where the level is above 0, for what reads the dot state alone.
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* level = s.Levels.Row(y);
        for (int x = 0; x < columns; ++x)
            if (level[x] != 0)
                SetLit(s.DotState, x, y, true);
    }
}

TColor Scaled(TColor color, int percent)
{
    const TColor rgb = ColorToRGB(color);
    const auto part = [rgb, percent](int shift) { return ((rgb >> shift & 0xFF) * static_cast<TColor>(percent) / 100) << shift; };
    return part(0) | part(8) | part(16);
}

// The display's look in the source's light.
TDotLook LitLook(TDotlume::TImpl& s)
{
    TDotLook look = s.Look();
    const int light = std::clamp(s.Source().LightPercent(), 0, 100);
    if (light < 100)
        look.Colors = {Scaled(look.Colors.On, light), Scaled(look.Colors.Off, light)};
    return ThroughGlass(s, look);
}

} // namespace

TDotSize TLinesAndBitmapSource::Size() const { return {s_.Grid.Columns, s_.Grid.Rows}; }

void TLinesAndBitmapSource::ReadDots(TBitmap& dots)
{
    PlaceSources(s_.Sources(), s_.TextImage, s_.Bitmap, s_.Scroll, dots);
}

TRect TLinesAndBitmapSource::TakeDamage() { return {0, 0, s_.Grid.Columns, s_.Grid.Rows}; }

TDotSource* TDotlume::DotSource() const { return d_->GivenSource; }

void TDotlume::SetDotSource(TDotSource* source)
{
    if (source == d_->GivenSource)
        return;
    d_->GivenSource = source;
    RepaintUnlessAnimating(*this);
}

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
        ReadSource(s, VisibleDots(g.Columns, g.PixelWidth + g.Spacing), VisibleDots(g.Rows, g.PixelHeight + g.Spacing));
        s.ShownLevels = FollowResponse(*this);
        const TDotLook look = LitLook(s);
        // Dots on their way: drawn over the frame of the dot state where they can be.
        const bool stamp = s.ShownLevels && !s.LevelsIfAny() && StampsMovingDots(look, g);
        RenderFrame(surface, s.DotState, g, look, s.Raster, stamp ? nullptr : s.ShownLevels);
        DrawMovingDots(s, surface, g, look, stamp);
        ShadeGlass(s, surface, 1);
    } else {
        RenderBlankFrame(surface, s.Color, s.BorderStyle);
    }
    SurfaceChanged();
}

void TDotlume::PaintScaled(TBitmap& target, int scale)
{
    const TBitmap& surface = SurfaceImage();
    scale = std::max(1, scale);
    if (static_cast<long long>(std::max(surface.Width(), surface.Height())) * scale > kMaxSurfaceSide)
        throw EOutOfResources("A frame of " + std::to_string(surface.Width()) + " by " +
                              std::to_string(surface.Height()) + " pixels scaled " + std::to_string(scale) +
                              " times is larger than " + std::to_string(kMaxSurfaceSide) + " pixels a side");
    target.SetPixelFormat(pf32bit);
    target.SetSize(surface.Width() * scale, surface.Height() * scale);
    if (surface.Empty() || surface.PixelFormat() != pf32bit)
        return;
    TImpl& s = *d_;
    const TDotGrid& g = s.Grid;
    // A surface cut to the largest side, or a display drawn blank, is only enlarged.
    const bool dots = scale > 1 && Enabled() && surface.Width() == g.FitWidth && surface.Height() == g.FitHeight;
    if (dots) {
        const TServicesScope scope(*this);
        const TDotGrid big{g.PixelWidth * scale, g.PixelHeight * scale, g.Spacing * scale, g.BorderSpace * scale,
                           g.Columns, g.Rows, g.FitWidth * scale, g.FitHeight * scale};
        TRasterScratch scratch;
        RenderFrame(target, s.DotState, big, LitLook(s), scratch, s.ShownLevels);
        ShadeGlass(s, target, scale);
    }
    // The bevel is a line of the frame a pixel wide: each of its pixels becomes a square. Where
    // the dots cover the border lines (no border space), they stay as drawn.
    const bool bevelOnly = dots && s.BorderStyle != bsNone && s.BorderSpace > 0;
    if (dots && !bevelOnly)
        return;
    const int w = target.Width(), h = target.Height();
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* from = surface.Row32(y / scale);
        std::uint32_t* to = target.Row32(y);
        const bool edgeRow = y < scale || y >= h - scale;
        for (int x = 0; x < w; ++x) {
            if (bevelOnly && !edgeRow && x == scale) {
                x = w - scale - 1; // past the inside
                continue;
            }
            to[x] = from[x / scale];
        }
    }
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
    BuildTextImage(s.Cells, s.Font, d.Services().FontEngine(), s.SpecialEffects, s.BlinkPhase, s.CharacterCells,
                   s.TextImage);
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
    BuildTextImage(s.Cells, s.Font, d.Services().FontEngine(), s.SpecialEffects, s.BlinkPhase, s.CharacterCells,
                   s.TextImage);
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
