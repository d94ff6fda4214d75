// The ROM lookups over the tables that CharacterRomA00.cpp and CharacterRomA02.cpp build.

#include "Devices/CharacterRom.h"

#include <algorithm>

#include "Devices/CharacterRomPicture.h"

namespace dotlume::devices {
namespace detail {

// A value outside the enumeration reads A00 rather than out of bounds.
const TRomTable& RomTable(TCharacterRom rom) { return rom == TCharacterRom::A02 ? A02Table() : A00Table(); }
const TRomPictures& RomPictures(TCharacterRom rom) { return rom == TCharacterRom::A02 ? A02Pictures() : A00Pictures(); }

} // namespace detail

std::string_view CharacterRomName(TCharacterRom rom)
{
    const auto index = static_cast<std::size_t>(rom);
    return index < kCharacterRomNames.size() ? kCharacterRomNames[index] : std::string_view{};
}

std::optional<TCharacterRom> CharacterRomFromName(std::string_view name)
{
    // ASCII case only, whatever the locale.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const auto same = [&](std::string_view known) {
        return std::equal(name.begin(), name.end(), known.begin(), known.end(),
                          [&](char a, char b) { return upper(a) == upper(b); });
    };
    const auto found = std::find_if(kCharacterRomNames.begin(), kCharacterRomNames.end(), same);
    if (found == kCharacterRomNames.end())
        return std::nullopt;
    return static_cast<TCharacterRom>(found - kCharacterRomNames.begin());
}

TGlyph RomGlyph(TCharacterRom rom, std::uint8_t code, bool tallFont)
{
    TGlyph glyph = detail::RomTable(rom).Glyphs[code];
    // The 5x8 font reads eight lines of a pattern: a 5x10 glyph loses the rest of its descender.
    if (!tallFont)
        std::fill(glyph.Rows.begin() + 8, glyph.Rows.end(), std::uint8_t{0});
    return glyph;
}

char32_t RomCharacter(TCharacterRom rom, std::uint8_t code) { return detail::RomTable(rom).Characters[code]; }

std::string_view RomText(TCharacterRom rom, std::uint8_t code) { return detail::RomTable(rom).Texts[code]; }

std::optional<std::uint8_t> RomCode(TCharacterRom rom, char32_t character)
{
    const detail::TRomTable& table = detail::RomTable(rom);
    const auto end = table.Codes.begin() + static_cast<std::ptrdiff_t>(table.CodeCount);
    const auto found = std::lower_bound(table.Codes.begin(), end, character,
                                        [](const detail::TCodeOf& entry, char32_t c) { return entry.Character < c; });
    if (found == end || found->Character != character)
        return std::nullopt;
    return found->Code;
}

} // namespace dotlume::devices
