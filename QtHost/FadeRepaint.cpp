#include "QtHost/FadeRepaint.h"

#include <algorithm>
#include <cmath>

#include "Platform/Services.h"

namespace dotlume {

TFadeRepaint::TFadeRepaint(std::function<TDotlume*()> display, std::function<void()> repaint)
    : display_(std::move(display)), repaint_(std::move(repaint))
{
}

TFadeRepaint::~TFadeRepaint() = default;

std::uint32_t TFadeRepaint::FrameInterval(double refreshRate)
{
    // A screen that reports nothing sensible gets 60 Hz; none is drawn faster than 250 Hz or
    // slower than 20 Hz, where a fade would stutter.
    const double hz = std::isfinite(refreshRate) && refreshRate >= 1 ? std::clamp(refreshRate, 20.0, 250.0) : 60.0;
    return static_cast<std::uint32_t>(std::lround(1000.0 / hz));
}

void TFadeRepaint::Follow(double refreshRate)
{
    rate_ = refreshRate;
    const TDotlume* d = display_();
    // A hidden or disabled display shows no dots: it follows again at its next paint.
    const bool moving = d && d->Visible() && d->Enabled() && !d->MovingDots().IsEmpty();
    if (!moving) {
        if (timer_)
            timer_->SetEnabled(false);
        return;
    }
    if (!timer_) {
        // On the display's services, so that it ticks on the display's clock.
        const TServicesScope scope(*d);
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetEnabled(false);
        timer_->SetOnTimer([this](TObject*) { Tick(); });
    }
    timer_->SetInterval(FrameInterval(refreshRate));
    timer_->SetEnabled(true);
}

void TFadeRepaint::Tick()
{
    if (!display_()) {
        timer_->SetEnabled(false);
        return;
    }
    repaint_();
    // Should the paint show no frame, the dots it moved still decide.
    Follow(rate_);
}

} // namespace dotlume
