#include "Platform/FreeTypeFontEngine.h"

namespace dotlume {

std::shared_ptr<IFontEngine> MakeSystemFontEngine() { return std::make_shared<TFreeTypeFontEngine>(grMono); }

} // namespace dotlume
