#include "Platform/FontEngine.h"

namespace dotlume {

// Stand-in until the FreeType engine lands.
std::shared_ptr<IFontEngine> MakeSystemFontEngine() { return std::make_shared<TFixedFontEngine>(6, 13); }

} // namespace dotlume
