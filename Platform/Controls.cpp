#include "Platform/Controls.h"

#include <algorithm>

namespace dotlume {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
    if (resized)
        Invalidate();
}

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    Invalidate();
}

void TControl::SetEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    Invalidate();
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

void TGraphicControl::BoundsChanged()
{
    // The surface follows the size; what it showed stays until the next paint.
    surface_.SetSize(std::clamp(Width(), 0, kMaxSurfaceSide), std::clamp(Height(), 0, kMaxSurfaceSide));
    pendingAll_ = true;
    if (host_)
        host_->BoundsChanged(*this);
}

void TGraphicControl::Invalidate()
{
    ++invalidates_;
    if (host_)
        host_->Invalidate(*this);
}

void TGraphicControl::SurfaceChanged() { SurfaceChanged({0, 0, surface_.Width(), surface_.Height()}); }

void TGraphicControl::SurfaceChanged(const TRect& damage)
{
    damage_ = damage.Intersected({0, 0, surface_.Width(), surface_.Height()});
    if (damage_.IsEmpty())
        damage_ = {};
    pending_ = pending_.United(damage_);
    ++presents_;
    if (host_)
        host_->SurfaceChanged(*this);
}

TRect TGraphicControl::TakeSurfaceDamage()
{
    const TRect whole{0, 0, surface_.Width(), surface_.Height()};
    const TRect taken = pendingAll_ ? whole : pending_.Intersected(whole);
    pending_ = {};
    pendingAll_ = false;
    return taken.IsEmpty() ? TRect{} : taken;
}

} // namespace dotlume
