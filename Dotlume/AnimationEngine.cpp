// TDotlume: running the linked animator's script, one line per tick.

#include "Dotlume/Dotlume.h"

namespace dotlume {

void TDotlume::AnimationTick(TObject*) {}

void TDotlume::HorzScroll(std::int8_t amount) { FScrollX += amount; }

void TDotlume::VertScroll(std::int8_t amount) { FScrollY += amount; }

void TDotlume::Reset(TResetMode) {}

} // namespace dotlume
