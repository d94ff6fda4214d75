// TDotlume: the glass properties and their steps in a paint.

#include "Dotlume/DotlumeImpl.h"

#include <algorithm>

namespace dotlume {

namespace {

// Keeps the glass properties and supplies the steps by which a paint applies them. A setter limits
// its value where a range applies, stores it, and asks for a repaint only if the stored value
// changed. During a paint, FollowResponse turns the freshly read dots into shown levels, which
// Paint keeps in DrawnLevels; the stamping steps and DrawnAsDriven then depend on that pointer.
template <typename T>
bool Store(T& field, T v)
{
    if (field == v)
        return false;
    field = v;
    return true;
}

} // namespace

TResponse TDotlume::Response() const { return d_->Response; }
std::int16_t TDotlume::RiseTime() const { return d_->RiseTime; }
std::int16_t TDotlume::FallTime() const { return d_->FallTime; }
std::int8_t TDotlume::Contrast() const { return d_->Contrast; }
bool TDotlume::Backlight() const { return d_->Backlight; }
TBacklightEdge TDotlume::BacklightEdge() const { return d_->BacklightEdge; }
std::int8_t TDotlume::BacklightFalloff() const { return d_->BacklightFalloff; }
TRect TDotlume::MovingDots() const { return d_->Shown.Moving(); }

void TDotlume::SetResponse(TResponse v)
{
    if (Store(d_->Response, v))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetRiseTime(std::int16_t ms)
{
    // Anything below -1 becomes -1, the preset's time, so -5 set over -1 repaints nothing.
    if (Store(d_->RiseTime, std::max<std::int16_t>(ms, -1)))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetFallTime(std::int16_t ms)
{
    if (Store(d_->FallTime, std::max<std::int16_t>(ms, -1)))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetContrast(std::int8_t v)
{
    // Limited before the comparison: 120 over a stored 100 is no change.
    if (Store(d_->Contrast, std::clamp<std::int8_t>(v, 0, 100)))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetBacklight(bool v)
{
    if (Store(d_->Backlight, v))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetBacklightEdge(TBacklightEdge v)
{
    if (Store(d_->BacklightEdge, v))
        RepaintUnlessAnimating(*this);
}

void TDotlume::SetBacklightFalloff(std::int8_t v)
{
    if (Store(d_->BacklightFalloff, std::clamp<std::int8_t>(v, 0, 100)))
        RepaintUnlessAnimating(*this);
}

const TDotLevels* FollowResponse(TDotlume& d)
{
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    return s.Shown.Paint(s.DotState, s.LevelsIfAny(), d.AnimationTimer().Now(), s.Times());
}

void DrawMovingDots(TDotlume::TImpl& s, TBitmap& frame, const TDotGrid& grid, const TDotLook& look, bool stamp)
{
    StampMovingDotsOf(s, frame, grid, look, stamp);
    // Marking comes after the stamping and alters the dot state, so DrawGlass has the next paint
    // read everything again.
    if (!DrawnAsDriven(s))
        s.Shown.MarkShown(s.DotState);
}

void StampMovingDotsOf(TDotlume::TImpl& s, TBitmap& frame, const TDotGrid& grid, const TDotLook& look, bool stamp)
{
    if (stamp && !DrawnAsDriven(s))
        StampMovingDots(frame, grid, look, s.Shown, s.Raster.Levels);
}

TDotLook ThroughGlass(const TDotlume::TImpl& s, TDotLook look)
{
    // The look arrives with its colours already dimmed by the source's light.
    return GlassLook(look, {s.Contrast, s.Backlight});
}

// Compares pointers, not levels: null means the dot state alone, and the source's own levels mean
// nothing is in transition.
bool DrawnAsDriven(const TDotlume::TImpl& s) { return !s.DrawnLevels || s.DrawnLevels == s.LevelsIfAny(); }

bool ShadesGlass(const TDotlume::TImpl& s) { return s.BacklightFalloff != 0 && s.Backlight; }

void ShadeGlass(const TDotlume::TImpl& s, TBitmap& frame, int scale)
{
    if (!ShadesGlass(s))
        return;
    // The border is one pixel wide before scaling, so at scale 3 it takes 3.
    ShadeBacklight(frame, {s.BacklightEdge, s.BacklightFalloff}, s.BorderStyle == bsNone ? 0 : scale);
}

} // namespace dotlume
