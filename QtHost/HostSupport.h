#pragma once
// What the widget and the Qt Quick item do alike with their display.

#include <algorithm>
#include <cmath>
#include <functional>

#include "Dotlume/Dotlume.h"
#include "Platform/Services.h"

namespace dotlume {

// Runs f on the display's services: an error that escapes goes to its error handler.
inline void Guarded(const TDotlume& display, const std::function<void()>& f)
{
    const TServicesScope scope(display);
    Application().Guard(f);
}

// The whole scale a frame of the surface is drawn at for a screen of this pixel ratio: the next
// whole multiple of the ratio (smoothed down to it when the ratio is not whole), as far as the
// largest surface allows.
inline int FrameScale(double devicePixelRatio, const TBitmap& surface)
{
    int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatio - 0.01)));
    while (scale > 1 && std::max(surface.Width(), surface.Height()) * scale > TGraphicControl::kMaxSurfaceSide)
        --scale;
    return scale;
}

} // namespace dotlume
