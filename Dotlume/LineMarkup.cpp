// TDotlume: parsing the markup of the lines into the cell buffer.

#include "Dotlume/Dotlume.h"

namespace dotlume {

void TDotlume::LinesChanged(TObject*)
{
    BuildTextImage();
    RepaintUnlessAnimating();
}

} // namespace dotlume
