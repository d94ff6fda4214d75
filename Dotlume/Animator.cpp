// TVEDIridozav: the script holder.

#include "Dotlume/Dotlume.h"

namespace dotlume {

TVEDIridozav::TVEDIridozav(TComponent* owner) : TComponent(owner), code_(std::make_unique<TStringList>()) {}

TVEDIridozav::~TVEDIridozav() = default;

void TVEDIridozav::SetCode(const TStrings& code) { code_->Assign(code); }

void TVEDIridozav::SetCurrentLine(std::int16_t v)
{
    if (v == currentLine_)
        return;
    if (v >= code_->Count())
        v = static_cast<std::int16_t>(std::max(0, code_->Count() - 1));
    currentLine_ = v;
}

} // namespace dotlume
