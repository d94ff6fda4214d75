// TVEDIridozav: the script holder.

#include "Dotlume/Dotlume.h"

#include <algorithm>

namespace dotlume {

TVEDIridozav::TVEDIridozav(TComponent* owner) : TComponent(owner), code_(std::make_unique<TStringList>()) {}

TVEDIridozav::~TVEDIridozav() = default;

void TVEDIridozav::SetCode(const TStrings& code) { code_->Assign(code); }

void TVEDIridozav::SetCurrentLine(std::int16_t v)
{
    if (v == currentLine_)
        return;
    // Lines beyond 32767 cannot be addressed: the last line is then the last addressable one.
    if (v >= code_->Count())
        v = static_cast<std::int16_t>(std::clamp(code_->Count() - 1, 0, 32767));
    currentLine_ = v;
}

} // namespace dotlume
