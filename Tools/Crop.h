#pragma once
// --crop: a part of the display, in dots, cut out of every frame before it goes to the outputs.

#include <optional>
#include <string>

#include "Dotlume/Dotlume.h"
#include "Image/Image.h"
#include "Tools/Options.h"

namespace dotlume::render {

// "X,Y,W,H", four whole numbers, W and H at least 1; UsageError otherwise.
DotCrop ParseCrop(const std::string& text);

// The pixels of the frame those dots cover, from the first dot's top-left pixel to the last
// one's bottom-right, inside the display; ToolError, naming the grid's size, when a dot lies
// beyond the grid.
TRect CropPixels(const TDotlume& display, const DotCrop& crop);

// The part of image inside rect, cut to the image.
RgbImage Cropped(const RgbImage& image, const TRect& rect);

} // namespace dotlume::render
