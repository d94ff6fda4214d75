#pragma once
// The displays the benchmarks paint, set up in code as the demo window stores them.

#include <memory>
#include <string>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume::bench {

// The demo's display: 755 by 215, text and picture, 2 by 2 dots, transparent picture.
std::unique_ptr<TDotlume> MakeDemoDisplay(TPixelSize size = pix2x2, TPixelShape shape = psSquare);

// A 3840 by 2160 display of one-pixel dots without gaps or margin, half of them lit at random.
std::unique_ptr<TDotlume> MakeLargeDisplay();

const std::vector<std::string>& DemoLines();

// The lit dots of a painted display, row by row, read back from its surface.
std::vector<std::vector<bool>> LitDots(const TDotlume& d);

} // namespace dotlume::bench
