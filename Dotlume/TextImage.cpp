// TDotlume: rasterising the cell buffer into the one-bit text image.

#include "Dotlume/Dotlume.h"

namespace dotlume {

void TDotlume::BuildTextImage() {}

} // namespace dotlume
