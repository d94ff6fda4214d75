#pragma once
// Frames as the optional encoders take them: opaque 0xFFRRGGBB words at a fixed size.

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Graphics.h"

namespace dotlume::formats {

// The frame at width by height, rows top to bottom, stride width: cut, or padded with black at
// its right and bottom.
void FrameArgb(const TBitmap& frame, int width, int height, std::vector<std::uint32_t>& out);

// The pixels of rect, inside width by height, as FrameArgb gives them, into out (stride words a
// row); nothing else is read or written.
void FrameArgb(const TBitmap& frame, int width, int height, const TRect& rect, std::uint32_t* out,
               std::size_t stride);

// What an encoder must refresh of its width by height: all of it when changed is not known,
// else changed cut to it (maybe empty).
TRect RefreshOf(const std::optional<TRect>& changed, int width, int height);

} // namespace dotlume::formats
