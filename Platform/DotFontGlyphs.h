#pragma once
// The glyphs of the built-in dot faces. Internal: not installed.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dotlume::dotfont {

// Every glyph fits a cell this many dots wide; a face has this many rows, the baseline under
// row Ascent - 1.
constexpr int kCellColumns = 5;
constexpr int kRows = 8;

struct TDotGlyph {
    std::uint8_t Width = 0; // columns of its picture; 0 where the face has no glyph
    std::array<std::uint8_t, kRows> Rows{}; // bit x of a row: the dot in column x, lit when set

    bool Lit(int x, int y) const { return ((Rows[static_cast<std::size_t>(y)] >> x) & 1u) != 0; }
};

struct TDotFace {
    std::string_view Family;
    int Ascent = 7;
    int Descent = 1;
    int UnderlineRow = 7;
    int StrikeRow = 3;
    std::array<TDotGlyph, 256> Glyphs{};
    TDotGlyph Missing; // a hollow box, for the bytes without a glyph

    const TDotGlyph& Glyph(std::uint8_t ch) const { return Glyphs[ch].Width != 0 ? Glyphs[ch] : Missing; }
};

// "Dotlume 5x7", then "Dotlume 5x8"; built on first use.
std::span<const TDotFace> DotFaces();

} // namespace dotlume::dotfont
