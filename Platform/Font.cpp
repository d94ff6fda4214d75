#include "Platform/Font.h"

#include <limits>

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

namespace {
// Negation that holds the one int without a negative: -INT_MIN stays the largest int.
int Negated(int v) { return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -v; }
} // namespace

int TFont::Size() const { return Negated(MulDiv(height_, 72, kScreenPixelsPerInch)); }

void TFont::SetSize(int points) { SetHeight(Negated(MulDiv(points, kScreenPixelsPerInch, 72))); }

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
