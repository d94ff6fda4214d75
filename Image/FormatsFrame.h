#pragma once
// Frames as the optional encoders take them: opaque 0xFFRRGGBB words at a fixed size.

#include <cstdint>
#include <vector>

#include "Platform/Graphics.h"

namespace dotlume::formats {

// The frame at width by height, rows top to bottom, stride width: cut, or padded with black at
// its right and bottom.
void FrameArgb(const TBitmap& frame, int width, int height, std::vector<std::uint32_t>& out);

} // namespace dotlume::formats
