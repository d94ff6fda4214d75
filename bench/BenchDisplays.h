#pragma once
// The displays the benchmarks paint and animate.

#include <memory>
#include <string>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume::bench {

// The demo window's display and its six animators, loaded from the window's stored description
// (755 by 215, text and picture, 2 by 2 dots, transparent picture, linked to the waving script),
// then given the dot size and shape asked for and painted once.
struct TDemo {
    std::unique_ptr<TComponent> Owner;
    TDotlume* Display = nullptr;
};
TDemo MakeDemo(TPixelSize size = pix2x2, TPixelShape shape = psSquare);

// A 3840 by 2160 display of one-pixel dots without gaps or margin, half of them lit at random.
std::unique_ptr<TDotlume> MakeLargeDisplay();

// The lit dots of a painted display, row by row, read back from its surface.
std::vector<std::vector<bool>> LitDots(const TDotlume& d);

} // namespace dotlume::bench
