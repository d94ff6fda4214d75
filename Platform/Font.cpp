#include "Platform/Font.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace dotlume {

TFont::TFont()
    : name_("Arial"), height_(-11), color_(clWindowText), charset_(DEFAULT_CHARSET), pitch_(fpDefault)
{
}

void TFont::Changed()
{
    if (onChange_)
        onChange_(this);
}

void TFont::SetName(const std::string& name)
{
    if (name.empty())
        return;
    std::string cut = name.substr(0, kMaxNameLength);
    if (cut == name_)
        return;
    name_ = std::move(cut);
    Changed();
}

void TFont::SetHeight(int height)
{
    if (height == height_)
        return;
    height_ = height;
    Changed();
}

int TFont::Size() const { return -MulDiv(height_, 72, kScreenPixelsPerInch); }

void TFont::SetSize(int points)
{
    // MulDiv's rounding in 64 bits: sizes whose height an int cannot hold stop at its ends.
    const long long wide = static_cast<long long>(points) * kScreenPixelsPerInch;
    const long long pixels = (wide < 0 ? -1 : 1) * ((std::llabs(wide) + 36) / 72);
    SetHeight(static_cast<int>(std::clamp<long long>(-pixels, INT_MIN, INT_MAX)));
}

void TFont::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TFont::SetCharset(std::uint8_t charset)
{
    if (charset == charset_)
        return;
    charset_ = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == pitch_)
        return;
    pitch_ = pitch;
    Changed();
}

bool TFont::SameAs(const TFont& o) const
{
    return name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && style_ == o.style_ &&
           charset_ == o.charset_ && pitch_ == o.pitch_;
}

void TFont::Assign(const TFont& other)
{
    if (&other == this || SameAs(other))
        return;
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    charset_ = other.charset_;
    pitch_ = other.pitch_;
    Changed();
}

} // namespace dotlume
