#include "Platform/FreeTypeFontEngine.h"

namespace dotlume {

// Monochrome hinting reads cleaner at the few pixels a dot matrix gives a letter than smoothed
// glyphs cut at half coverage, which lose thin stems and close counters.
std::shared_ptr<IFontEngine> MakeSystemFontEngine() { return std::make_shared<TFreeTypeFontEngine>(grMono); }

} // namespace dotlume
