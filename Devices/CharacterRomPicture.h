#pragma once
// How the glyph pictures of the character generator ROMs become bit rows.
//
// A picture is a glyph as drawn from the datasheet's character-pattern tables: '#' a lit dot,
// '.' an unlit one, five a row, 7 rows for a 5x8 glyph and 10 for a 5x10 one (the cursor row
// below them is never drawn: it is blank in the ROM). The ROM tables are built from the pictures
// when compiled, so a malformed picture, a code drawn twice or a 5x10 glyph where the ROM has
// none does not build.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "Devices/CharacterRom.h"
#include "Platform/Encoding.h"

namespace dotlume::devices::detail {

inline constexpr std::size_t kShortRows = 7; // the pattern rows of a 5x8 glyph
inline constexpr std::size_t kTallRows = 10; // of a 5x10 glyph
inline constexpr std::uint8_t kFirstRomCode = 0x10; // below it, the CGRAM characters

struct TGlyphPicture {
    std::uint8_t Code = 0;
    std::string_view Text; // what the glyph shows, UTF-8
    std::array<std::string_view, kTallRows> Rows{};
};

enum class TPictureError : std::uint8_t { None, RowCount, RowWidth, StrayCharacter, BadText };

// The number of characters of UTF-8 text; nullopt where it is not UTF-8.
constexpr std::optional<std::size_t> CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    while (!text.empty()) {
        const TUtf8Character decoded = DecodeUtf8(text, 0);
        if (decoded.Length == 0)
            return std::nullopt;
        text.remove_prefix(decoded.Length);
        ++count;
    }
    return count;
}

constexpr std::size_t RowCount(const TGlyphPicture& picture)
{
    std::size_t count = 0;
    while (count < kTallRows && !picture.Rows[count].empty())
        ++count;
    return count;
}

constexpr std::optional<std::uint8_t> ParseRow(std::string_view row, TPictureError& error)
{
    std::uint8_t bits = 0;
    for (const char dot : row) {
        if (dot != '#' && dot != '.') {
            error = TPictureError::StrayCharacter;
            return std::nullopt;
        }
        bits = static_cast<std::uint8_t>((bits << 1) | (dot == '#' ? 1 : 0));
    }
    if (row.size() != 5) {
        error = TPictureError::RowWidth;
        return std::nullopt;
    }
    return bits;
}

// The bit rows of a picture into glyph, or what is wrong with it (glyph then half written).
constexpr TPictureError ParsePicture(const TGlyphPicture& picture, TGlyph& glyph)
{
    const std::size_t count = RowCount(picture);
    if (count != kShortRows && count != kTallRows)
        return TPictureError::RowCount;
    for (std::size_t r = count; r < kTallRows; ++r) {
        if (!picture.Rows[r].empty())
            return TPictureError::RowCount;
    }
    const auto characters = CountCharacters(picture.Text);
    if (!characters || *characters == 0)
        return TPictureError::BadText;
    glyph = {};
    TPictureError error = TPictureError::None;
    for (std::size_t r = 0; r < count; ++r) {
        const auto bits = ParseRow(picture.Rows[r], error);
        if (!bits)
            return error;
        glyph.Rows[r] = *bits;
    }
    return TPictureError::None;
}

// The codes whose glyphs are 5x10; an empty range where the ROM has none.
struct TTallCodes {
    std::uint8_t First = 1;
    std::uint8_t Last = 0;

    constexpr bool contains(std::uint8_t code) const { return code >= First && code <= Last; }
};

struct TCodeOf {
    char32_t Character = 0;
    std::uint8_t Code = 0;
};

struct TRomTable {
    std::array<TGlyph, 256> Glyphs{};
    std::array<std::string_view, 256> Texts{};
    std::array<char32_t, 256> Characters{};
    // The codes of the characters that a code shows alone, by character, then by code.
    std::array<TCodeOf, 256> Codes{};
    std::size_t CodeCount = 0;
};

constexpr void AddPicture(TRomTable& table, const TGlyphPicture& picture, TTallCodes tall)
{
    if (picture.Code < kFirstRomCode)
        throw std::invalid_argument("a ROM glyph drawn at a CGRAM code");
    if (!table.Texts[picture.Code].empty())
        throw std::invalid_argument("a code drawn twice");
    TGlyph glyph;
    if (ParsePicture(picture, glyph) != TPictureError::None)
        throw std::invalid_argument("a malformed glyph picture");
    if ((RowCount(picture) == kTallRows) != tall.contains(picture.Code))
        throw std::invalid_argument("a 5x10 glyph where the ROM has 5x8 ones, or the other way");
    table.Glyphs[picture.Code] = glyph;
    table.Texts[picture.Code] = picture.Text;
    table.Characters[picture.Code] = DecodeUtf8(picture.Text, 0).Character;
    if (CountCharacters(picture.Text) == 1)
        table.Codes[table.CodeCount++] = {table.Characters[picture.Code], picture.Code};
}

// The table of a ROM from its pictures, given in parts, each in rising order of code.
constexpr TRomTable BuildRomTable(std::initializer_list<std::span<const TGlyphPicture>> parts,
                                  TTallCodes tall)
{
    TRomTable table;
    for (const auto part : parts) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (i > 0 && part[i].Code <= part[i - 1].Code)
                throw std::invalid_argument("glyph pictures out of the order of their codes");
            AddPicture(table, part[i], tall);
        }
    }
    std::sort(table.Codes.begin(), table.Codes.begin() + static_cast<std::ptrdiff_t>(table.CodeCount),
              [](const TCodeOf& a, const TCodeOf& b) {
                  return a.Character != b.Character ? a.Character < b.Character : a.Code < b.Code;
              });
    return table;
}

// The pictures of a ROM, in the parts its table is built from, and its 5x10 codes.
struct TRomPictures {
    std::array<std::span<const TGlyphPicture>, 2> Parts;
    TTallCodes Tall;
};

const TRomTable& RomTable(TCharacterRom rom);
const TRomPictures& RomPictures(TCharacterRom rom);

// Each ROM's own, in the file of its pictures.
const TRomPictures& A00Pictures();
const TRomTable& A00Table();
const TRomPictures& A02Pictures();
const TRomTable& A02Table();

} // namespace dotlume::devices::detail
