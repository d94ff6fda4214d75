#include "Platform/DotFont.h"
#include "Platform/DotFontGlyphs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace dotlume {

using dotfont::TDotFace;
using dotfont::TDotGlyph;

namespace {

constexpr std::string_view kFamilies[] = {"Dotlume 5x7", "Dotlume 5x8"};

bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

const TDotFace* FaceOf(std::string_view name)
{
    for (const TDotFace& f : dotfont::DotFaces())
        if (SameName(f.Family, name))
            return &f;
    return nullptr;
}

// How one request sets a face: in dots, except Scale, the side of a dot in pixels.
struct TLayout {
    const TDotFace& Face;
    int Scale = 1;
    bool Fixed;
    bool Bold;
    bool Italic;
    bool Underline;
    bool StrikeOut;

    TLayout(const TDotFace& face, const TFontRequest& font)
        : Face(face), Fixed(font.Pitch == fpFixed), Bold(font.Style.contains(fsBold)),
          Italic(font.Style.contains(fsItalic)), Underline(font.Style.contains(fsUnderline)),
          StrikeOut(font.Style.contains(fsStrikeOut))
    {
        // Negative: the height of a capital; positive: the whole cell.
        const long long h = std::llabs(static_cast<long long>(font.Height));
        const long long unit = font.Height < 0 ? face.Ascent : Rows();
        Scale = static_cast<int>(std::clamp<long long>(h / unit, 1, TDotFontEngine::kMaxScale));
    }

    int Rows() const { return Face.Ascent + Face.Descent; }
    int Extra() const { return int{Bold} + int{Italic}; }
    int Box(const TDotGlyph& g) const { return Fixed ? dotfont::kCellColumns : g.Width; }
    // The glyph's box, what bold and italic add to it, and the dot that parts it from the next.
    int Advance(const TDotGlyph& g) const { return Box(g) + Extra() + 1; }
    int Slant(int row) const { return Italic && row < Face.Ascent - 3 ? 1 : 0; }

    int Width(std::string_view text) const
    {
        long long dots = 0;
        for (char c : text)
            dots += Advance(Face.Glyph(static_cast<std::uint8_t>(c)));
        return static_cast<int>(std::min<long long>(dots * Scale, std::numeric_limits<int>::max()));
    }
};

// A mask holds at most this many pixels; what lies beyond is cut, as no image could hold it.
constexpr long long kMaxMaskPixels = 1 << 26;

// Lights the dot at column x, row y of the run as a Scale by Scale square, within the mask.
void LightDot(TTextMask& m, int scale, int x, int y)
{
    const int x0 = x * scale, y0 = y * scale;
    const int x1 = std::min(m.Width, x0 + scale), y1 = std::min(m.Height, y0 + scale);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            m.Coverage[static_cast<std::size_t>(py) * static_cast<std::size_t>(m.Width) + static_cast<std::size_t>(px)] = 255;
}

TTextMask Draw(const TLayout& l, std::string_view text)
{
    TTextMask m;
    m.Height = l.Rows() * l.Scale;
    m.Width = static_cast<int>(std::min<long long>(l.Width(text), kMaxMaskPixels / m.Height));
    m.Coverage.assign(static_cast<std::size_t>(m.Width) * static_cast<std::size_t>(m.Height), 0);
    const int columns = m.Width / l.Scale;
    int pen = 0;
    for (char c : text) {
        if (pen >= columns)
            break;
        const TDotGlyph& g = l.Face.Glyph(static_cast<std::uint8_t>(c));
        const int left = pen + (l.Box(g) - g.Width) / 2;
        for (int y = 0; y < l.Rows(); ++y)
            for (int x = 0; x < g.Width + int{l.Bold}; ++x) {
                const bool lit = (x < g.Width && g.Lit(x, y)) || (l.Bold && x > 0 && g.Lit(x - 1, y));
                if (lit)
                    LightDot(m, l.Scale, left + x + l.Slant(y), y);
            }
        pen += l.Advance(g);
    }
    const auto line = [&](int row) {
        for (int x = 0; x < columns; ++x)
            LightDot(m, l.Scale, x, row);
    };
    if (l.Underline)
        line(l.Face.UnderlineRow);
    if (l.StrikeOut)
        line(l.Face.StrikeRow);
    return m;
}

} // namespace

std::span<const std::string_view> DotFontFamilies() { return kFamilies; }

bool IsDotFontFamily(std::string_view name) { return FaceOf(name) != nullptr; }

TDotFontEngine::TDotFontEngine(std::shared_ptr<IFontEngine> next) : next_(std::move(next)) {}

namespace {
const TDotFace& Fallback() { return dotfont::DotFaces().front(); }
} // namespace

int TDotFontEngine::TextWidth(const TFontRequest& font, std::string_view text)
{
    const TDotFace* face = FaceOf(font.Name);
    if (!face && next_)
        return next_->TextWidth(font, text);
    return TLayout(face ? *face : Fallback(), font).Width(text);
}

int TDotFontEngine::TextHeight(const TFontRequest& font, std::string_view text)
{
    const TDotFace* face = FaceOf(font.Name);
    if (!face && next_)
        return next_->TextHeight(font, text);
    const TLayout l(face ? *face : Fallback(), font);
    return l.Rows() * l.Scale;
}

TTextMask TDotFontEngine::Render(const TFontRequest& font, std::string_view text)
{
    const TDotFace* face = FaceOf(font.Name);
    if (!face && next_)
        return next_->Render(font, text);
    return Draw(TLayout(face ? *face : Fallback(), font), text);
}

TCharacterCell TDotFontEngine::CharacterCell(const TFontRequest& font)
{
    const TDotFace* face = FaceOf(font.Name);
    if (!face && next_)
        return next_->CharacterCell(font);
    const TLayout l(face ? *face : Fallback(), font);
    return {(dotfont::kCellColumns + l.Extra()) * l.Scale, l.Rows() * l.Scale, l.Scale};
}

} // namespace dotlume
