#pragma once
// Built-in dot fonts: faces drawn on a grid of dots, served by family name ahead of another
// font engine, with no font file.

#include <memory>
#include <span>
#include <string_view>

#include "Platform/FontEngine.h"

namespace dotlume {

// "Dotlume 5x7": characters five dots wide and seven high, descenders folded into those rows;
// "Dotlume 5x8": the same with descenders in an eighth row. Both cover printable ASCII and
// Windows-1252's letters; a byte without a glyph shows a hollow box.
std::span<const std::string_view> DotFontFamilies();
// Compared without regard to case, as font names are.
bool IsDotFontFamily(std::string_view name);

// A dot face's text cell is 8 rows: 7 above the baseline and 1 below, the underline's row. One
// dot of the face is one pixel for heights -7 to -13 (8 to 15 for a cell height), and a square
// of n by n pixels from n times those on. Glyphs stand one dot apart: proportionally, or in
// cells 5 dots wide for fpFixed pitch. Bold doubles each dot to its right and italic moves the
// upper four rows one dot right: each makes a glyph one dot wider.
class TDotFontEngine : public IFontEngine {
public:
    // The largest dot, in pixels.
    static constexpr int kMaxScale = 125;

    // Requests for other families go to next; without one, the 5x7 face draws them.
    explicit TDotFontEngine(std::shared_ptr<IFontEngine> next);

    int TextWidth(const TFontRequest& font, std::string_view text) override;
    int TextHeight(const TFontRequest& font, std::string_view text) override;
    TTextMask Render(const TFontRequest& font, std::string_view text) override;
    // For a dot face: its fixed-pitch cell (5 dots wide, and one more for bold and for italic,
    // by 8) and a gap of one dot.
    TCharacterCell CharacterCell(const TFontRequest& font) override;

    const std::shared_ptr<IFontEngine>& Next() const { return next_; }

private:
    std::shared_ptr<IFontEngine> next_;
};

} // namespace dotlume
