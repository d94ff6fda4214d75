#pragma once
// A bitmap property given as a picture file: {"File": PATH, "Dither": ..., "Threshold": N}.

#include <string>

#include "Dotlume/Properties.h"
#include "Platform/Graphics.h"

namespace dotlume {

// Whether v names a picture file rather than rows.
bool IsBitmapFile(const TJson& v);
// The picture, read now through the image loader, a relative PATH from the folder of the
// description being loaded. Raises EPropertyValue at where for a bad value or file.
TBitmap ReadBitmapFile(const TJson& v, const std::string& where);

} // namespace dotlume
