// TDotlume: fitting the grid, then running the stages of a paint in order.

#include "Dotlume/DotlumeImpl.h"

#include <algorithm>
#include <cstring>

namespace dotlume {

namespace {

// Only the dots that reach the surface are held: a grid of 65535 by 65535 dots would not fit
// in memory. The wrap-around still counts every dot of the grid.
int VisibleDots(std::uint16_t dots, int pitch)
{
    return pitch <= 0 ? 0 : std::min<int>(dots, (TGraphicControl::kMaxSurfaceSide + pitch - 1) / pitch);
}

// Dots of rect unlit; rect lies inside the image.
void ClearDots(TBitmap& dots, const TRect& rect)
{
    if (rect.IsEmpty())
        return;
    const int i0 = rect.Left >> 3, i1 = (rect.Right - 1) >> 3;
    const auto first = static_cast<std::uint8_t>(0xFFu >> (rect.Left & 7));
    const auto last = static_cast<std::uint8_t>(0xFFu << (7 - ((rect.Right - 1) & 7)));
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        std::uint8_t* row = dots.ScanLine(y);
        if (i0 == i1) {
            row[i0] |= first & last;
            continue;
        }
        row[i0] |= first;
        std::memset(row + i0 + 1, 0xFF, static_cast<std::size_t>(i1 - i0 - 1));
        row[i1] |= last;
    }
}

// Rows top to bottom of one image into another of the same size.
void CopyRows(const TBitmap& from, TBitmap& to, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        std::memcpy(to.ScanLine(y), from.ScanLine(y), static_cast<std::size_t>(to.Pitch()));
}

// Before only rect is read again: its rows as shown into the shown states, for comparing.
void KeepShownRows(TDotlume::TImpl& s, const TRect& rect)
{
    TBitmap& shown = s.ShownDots;
    shown.SetPixelFormat(pf1bit);
    shown.SetSize(s.DotState.Width(), s.DotState.Height());
    CopyRows(s.DotState, shown, rect.Top, rect.Bottom);
    if (!s.Levels.Data) {
        s.ShownLevels = {};
        return;
    }
    s.ShownLevelBytes.resize(s.LevelBytes.size());
    const auto from = static_cast<std::ptrdiff_t>(rect.Top) * s.Levels.Pitch;
    const auto to = static_cast<std::ptrdiff_t>(rect.Bottom) * s.Levels.Pitch;
    std::copy(s.LevelBytes.begin() + from, s.LevelBytes.begin() + to, s.ShownLevelBytes.begin() + from);
    s.ShownLevels = {s.ShownLevelBytes.data(), s.Levels.Pitch, s.Levels.Columns, s.Levels.Rows};
}

// Before everything is read: the states shown so far stay whole, for comparing.
void KeepShownAll(TDotlume::TImpl& s)
{
    s.DotState.Swap(s.ShownDots);
    s.LevelBytes.swap(s.ShownLevelBytes);
    s.ShownLevels = s.Levels.Data ? TDotLevels{s.ShownLevelBytes.data(), s.Levels.Pitch, s.Levels.Columns, s.Levels.Rows}
                                  : TDotLevels{};
}

// Lit where the level is above 0, inside rect, for what reads the dot state alone.
void LitFromLevels(TDotlume::TImpl& s, const TRect& rect)
{
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        const std::uint8_t* level = s.Levels.Row(y);
        std::uint8_t* bits = s.DotState.ScanLine(y);
        // A byte of states at a time, without a branch: a grey picture lights its dots at random.
        for (int x = rect.Left; x < rect.Right;) {
            const int i = x >> 3, end = std::min(rect.Right, 8 * i + 8);
            unsigned lit = 0;
            if (x == 8 * i && end == x + 8) {
                // Eight levels in a word: a 1 in byte k where level k is above 0, gathered into
                // bit 7 - k by one multiplication.
                std::uint64_t v;
                std::memcpy(&v, level + x, 8);
                v |= v >> 4;
                v |= v >> 2;
                v |= v >> 1;
                lit = static_cast<unsigned>(((v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
                x = end;
            }
            for (; x < end; ++x)
                lit |= (level[x] != 0 ? 0x80u : 0u) >> (x & 7);
            bits[i] = static_cast<std::uint8_t>(bits[i] & ~lit);
        }
    }
}

// The source's dots into the dot state, columns by rows, with what it says has changed. While
// the surface shows the same source at the same size, only what changed is read again, and the
// dots marked that the last paint showed on their way (marked).
void ReadSource(TDotlume::TImpl& s, int columns, int rows, const TRect& marked)
{
    TDotSource& source = s.Source();
    const TRect grid{0, 0, columns, rows};
    s.Damage = source.TakeDamage().United(marked).Intersected(grid);
    const bool levels = source.Depth() == TDotDepth::Levels && columns > 0 && rows > 0;
    const bool part = s.ShownValid && s.DotState.Width() == columns && s.DotState.Height() == rows &&
                      levels == (s.Levels.Data != nullptr) && !(s.Damage == grid);
    const TRect read = part ? s.Damage : grid;
    if (part) {
        KeepShownRows(s, read);
        ClearDots(s.DotState, read);
    } else {
        KeepShownAll(s);
        ClearDotState(columns, rows, s.DotState);
    }
    if (!levels) {
        s.Levels = {};
        part ? source.ReadDotsIn(s.DotState, read) : source.ReadDots(s.DotState);
        return;
    }
    if (part) {
        for (int y = read.Top; y < read.Bottom; ++y)
            std::fill_n(s.LevelBytes.begin() + static_cast<std::ptrdiff_t>(y) * columns + read.Left, read.Width(), 0);
    } else {
        s.LevelBytes.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    }
    s.Levels = {s.LevelBytes.data(), columns, columns, rows};
    part ? source.ReadLevelsIn(s.Levels, read) : source.ReadLevels(s.Levels);
    LitFromLevels(s, read);
}

TColor Scaled(TColor color, int percent)
{
    const TColor rgb = ColorToRGB(color);
    const auto part = [rgb, percent](int shift) { return ((rgb >> shift & 0xFF) * static_cast<TColor>(percent) / 100) << shift; };
    return part(0) | part(8) | part(16);
}

// The display's look, its dots in colors, in the source's light.
TDotLook LitLook(TDotlume::TImpl& s, const TDotColors& colors)
{
    TDotLook look = s.Look();
    look.Colors = colors;
    const int light = std::clamp(s.Source().LightPercent(), 0, 100);
    if (light < 100)
        look.Colors = {Scaled(look.Colors.On, light), Scaled(look.Colors.Off, light)};
    return ThroughGlass(s, look);
}

TDotLook LitLook(TDotlume::TImpl& s) { return LitLook(s, s.DotColors); }

// The first pixel row of a frame of grid g that a band starting at dot row `row` takes: the top
// of its dots, the gap above them the band's before.
int BandTop(const TDotGrid& g, int row, int height)
{
    if (row == 0)
        return 0;
    const long long top = g.BorderSpace + static_cast<long long>(row) * (g.PixelHeight + g.Spacing);
    return static_cast<int>(std::clamp<long long>(top, 0, height));
}

// A frame drawn by draw(target, look) in the display's colours, then, for each lit band, drawn
// again in the band's colours into a frame of its own whose rows of that band are copied over.
template <typename Draw>
void DrawBands(TDotlume::TImpl& s, TBitmap& target, const TDotGrid& g, const Draw& draw)
{
    draw(target, LitLook(s));
    if (target.PixelFormat() != pf32bit)
        return; // dots are colour
    const std::vector<TLitBand>& bands = s.LitBands;
    const int h = target.Height();
    TBitmap& frame = s.BandFrame;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int top = BandTop(g, bands[i].FromRow, h);
        const int bottom = i + 1 < bands.size() ? BandTop(g, bands[i + 1].FromRow, h) : h;
        if (top >= bottom)
            continue;
        frame.SetPixelFormat(pf32bit);
        frame.SetSurfaceFormat(target.SurfaceFormat());
        frame.SetSize(target.Width(), h);
        draw(frame, LitLook(s, DotColorsOf(s.PixelOff, bands[i].Lit, s.Font.Color(), s.Intensity)));
        for (int y = top; y < bottom; ++y)
            std::memcpy(target.Row32(y), frame.Row32(y), static_cast<std::size_t>(target.Width()) * 4);
    }
}

TFrameKey FrameKeyOf(const TBitmap& surface, const TDotGrid& grid, const TDotLook& look, bool levels)
{
    const auto px = [](TColor c) { return ToPixel(ColorToRGB(c)); };
    return {surface.Width(), surface.Height(), grid, look.Shape, look.Border, look.Style, px(look.Colors.On),
            px(look.Colors.Off), px(look.Background), px(clBtnHighlight), px(clBtnShadow), levels,
            surface.SurfaceFormat()};
}

// The dots whose pixels may differ from what the surface shows: those the source says may
// have changed and that did, and those a stage added.
TRect DotsToDraw(const TDotlume::TImpl& s)
{
    const TDotStates was{&s.ShownDots, s.ShownLevels.Data ? &s.ShownLevels : nullptr};
    const TDotStates now{&s.DotState, s.LevelsIfAny()};
    return ChangedDots(was, now, s.Damage).United(s.StageDamage);
}

// The dots into the surface: only those that changed while the frame's key stays the same,
// else the whole frame. Returns the pixels drawn.
TRect DrawDots(TDotlume::TImpl& s, TBitmap& surface)
{
    if (!s.LitBands.empty()) {
        // Each band's frame is drawn whole: the next paint draws everything again too.
        DrawBands(s, surface, s.Grid, [&](TBitmap& target, const TDotLook& look) {
            RenderFrame(target, s.DotState, s.Grid, look, s.Raster, s.LevelsIfAny());
        });
        s.ShownValid = false;
        return {0, 0, surface.Width(), surface.Height()};
    }
    const TDotLook look = LitLook(s);
    const TFrameKey key = FrameKeyOf(surface, s.Grid, look, s.LevelsIfAny() != nullptr);
    const bool same = s.ShownValid && key == s.ShownKey;
    s.ShownKey = key;
    s.ShownValid = true;
    if (same)
        return RenderFramePart(surface, s.DotState, s.Grid, look, s.Raster, s.LevelsIfAny(), DotsToDraw(s));
    RenderFrame(surface, s.DotState, s.Grid, look, s.Raster, s.LevelsIfAny());
    return {0, 0, surface.Width(), surface.Height()};
}

// Dots on their way, or a shaded backlight. Returns the pixels drawn.
TRect DrawGlass(TDotlume::TImpl& s, TBitmap& surface)
{
    const TDotGrid& g = s.Grid;
    const TDotLook look = LitLook(s);
    // Where they can be, the dots on their way are drawn over the frame of the dot state.
    const bool stamp = s.DrawnLevels && !s.LevelsIfAny() && StampsMovingDots(look, g);
    if (stamp && !ShadesGlass(s) && s.LitBands.empty()) {
        // Over what changed: the next paint reads and draws these dots again (Paint's marked).
        const TRect drawn = DrawDots(s, surface).United(StampMovingDots(surface, g, look, s.Shown, s.Raster.Levels));
        s.Shown.MarkShown(s.DotState);
        return drawn;
    }
    DrawBands(s, surface, g, [&](TBitmap& target, const TDotLook& bandLook) {
        RenderFrame(target, s.DotState, g, bandLook, s.Raster, stamp ? nullptr : s.DrawnLevels);
        StampMovingDotsOf(s, target, g, bandLook, stamp);
    });
    DrawMovingDots(s, surface, g, look, false);
    ShadeGlass(s, surface, 1);
    // The dot state holds the dots on their way: the next paint reads and draws it whole.
    s.ShownValid = false;
    return {0, 0, surface.Width(), surface.Height()};
}

} // namespace

TRect TDotlume::LastDamage() const { return d_->LastDamage; }

void TDotlume::DamageAll() { d_->ShownValid = false; }

TDotSize TLinesAndBitmapSource::Size() const { return {s_.Grid.Columns, s_.Grid.Rows}; }

void TLinesAndBitmapSource::ReadDots(TBitmap& dots)
{
    PlaceSources(s_.Sources(), s_.TextImage, s_.Bitmap, s_.Scroll, dots);
}

TRect TLinesAndBitmapSource::TakeDamage() { return {0, 0, s_.Grid.Columns, s_.Grid.Rows}; }

TDotSource* TDotlume::DotSource() const { return d_->GivenSource; }

const std::vector<TLitBand>& TDotlume::LitBands() const { return d_->LitBands; }

void TDotlume::SetLitBands(std::vector<TLitBand> bands)
{
    if (bands.size() > kMaxLitBands)
        throw EConvertError("at most " + std::to_string(kMaxLitBands) + " lit bands, not " + std::to_string(bands.size()));
    for (std::size_t i = 1; i < bands.size(); ++i)
        if (bands[i].FromRow <= bands[i - 1].FromRow)
            throw EConvertError("lit band " + std::to_string(i + 1) + " starts at row " + std::to_string(bands[i].FromRow) +
                                ", not below the band before it (row " + std::to_string(bands[i - 1].FromRow) + ")");
    if (bands == d_->LitBands)
        return;
    d_->LitBands = std::move(bands);
    d_->ShownValid = false;
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetDotSource(TDotSource* source)
{
    if (source == d_->GivenSource)
        return;
    d_->GivenSource = source;
    // What a source says has changed is since its own last read: another frame is drawn whole.
    d_->ShownValid = false;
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
        // The dots the last paint showed on their way: read and drawn again.
        const TRect marked = s.Shown.Moving();
        ReadSource(s, VisibleDots(g.Columns, g.PixelWidth + g.Spacing), VisibleDots(g.Rows, g.PixelHeight + g.Spacing),
                   marked);
        s.StageDamage = s.StageDamage.United(marked);
        s.DrawnLevels = FollowResponse(*this);
        s.LastDamage = DrawnAsDriven(s) && !ShadesGlass(s) ? DrawDots(s, surface) : DrawGlass(s, surface);
    } else {
        RenderBlankFrame(surface, s.Color, s.BorderStyle);
        s.ShownValid = false;
        s.LastDamage = {0, 0, surface.Width(), surface.Height()};
    }
    s.StageDamage = {};
    SurfaceChanged(s.LastDamage);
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
    target.SetSurfaceFormat(surface.SurfaceFormat());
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
        DrawBands(s, target, big, [&](TBitmap& frame, const TDotLook& look) {
            RenderFrame(frame, s.DotState, big, look, scratch, s.DrawnLevels);
        });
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
