#pragma once
// PNG files of the library's own outputs; reading them is public (Image/Image.h).

#include "Image/Image.h"
#include "Image/OutputFile.h"

namespace dotlume::image {

// Writes the picture as an 8-bit RGB PNG and commits the file.
void WritePng(OutputFile& out, const RgbImage& picture);

} // namespace dotlume::image
