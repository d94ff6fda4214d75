#include "Platform/DotFont.h"
#ifndef DOTLUME_NO_FREETYPE
#include "Platform/FreeTypeFontEngine.h"
#endif

namespace dotlume {

// Monochrome hinting reads cleaner at the few pixels a dot matrix gives a letter than smoothed
// glyphs cut at half coverage, which lose thin stems and close counters. The built-in dot
// families come first, so that no installed font of the same name hides them.
std::shared_ptr<IFontEngine> MakeSystemFontEngine()
{
#ifdef DOTLUME_NO_FREETYPE
    // Built without outline fonts: the first dot face stands in for every other family.
    return std::make_shared<TDotFontEngine>(nullptr);
#else
    return std::make_shared<TDotFontEngine>(std::make_shared<TFreeTypeFontEngine>(grMono));
#endif
}

} // namespace dotlume
