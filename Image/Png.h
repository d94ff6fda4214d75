#pragma once
// PNG files of the library's own outputs; reading them is public (Image/Image.h).

#include <cstdint>
#include <string>
#include <vector>

#include "Image/Image.h"
#include "Image/OutputFile.h"

namespace dotlume::image {

// Writes the picture as an 8-bit RGB PNG and commits the file.
void WritePng(OutputFile& out, const RgbImage& picture);
// The bytes WritePng writes; EImageError naming name when the picture cannot be encoded.
std::vector<std::uint8_t> EncodePng(const RgbImage& picture, const std::string& name);

} // namespace dotlume::image
