// TDotlume: composing the text image and the bitmap into the dot-state image.

#include "Dotlume/Dotlume.h"

namespace dotlume {

void TDotlume::ComposeDotState(TBitmap&) {}

} // namespace dotlume
