#include "Dotlume/Dotlume.h"
namespace dotlume {
void TDotlume::ComposeDotState(TBitmap& s) {
    s.Canvas().CopyRect({FScrollX, FScrollY, FScrollX + FBitmap->Width(), FScrollY + FBitmap->Height()}, FBitmap->Canvas(), {0, 0, FBitmap->Width(), FBitmap->Height()});
}
}
