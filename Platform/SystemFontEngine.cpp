#include "Platform/DotFont.h"
#include "Platform/FreeTypeFontEngine.h"

namespace dotlume {

// Monochrome hinting reads cleaner at the few pixels a dot matrix gives a letter than smoothed
// glyphs cut at half coverage, which lose thin stems and close counters. The built-in dot
// families come first, so that no installed font of the same name hides them.
std::shared_ptr<IFontEngine> MakeSystemFontEngine()
{
    return std::make_shared<TDotFontEngine>(std::make_shared<TFreeTypeFontEngine>(grMono));
}

} // namespace dotlume
