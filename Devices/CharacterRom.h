#pragma once
// The character generator ROMs of the HD44780U: the glyph that a character code shows and the
// character it stands for.
//
// A00 is the Japanese ROM (ASCII with the yen sign at 0x5C and arrows at 0x7E-0x7F, katakana at
// 0xA1-0xDF, Greek, symbols and 5x10 dot glyphs with descenders at 0xE0-0xFF); A02 is the
// European ROM (ASCII with the backslash, symbols, Cyrillic, Greek and Western European
// letters), every glyph 5x8. Codes 0x00-0x0F are the CGRAM characters, which no ROM holds.
//
// Every call is a table lookup: no allocation, no lock, safe from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dotlume::devices {

enum class TCharacterRom : std::uint8_t { A00, A02 };

// The ROMs by name, in the order of TCharacterRom, for help texts and descriptions.
inline constexpr std::array<std::string_view, 2> kCharacterRomNames{"A00", "A02"};
static_assert(kCharacterRomNames.size() == static_cast<std::size_t>(TCharacterRom::A02) + 1,
              "one name for every ROM");

// "A00" for A00 and so on.
std::string_view CharacterRomName(TCharacterRom rom);
// The ROM of a name, in any case ("A02", "a02"); nullopt for an unknown name.
std::optional<TCharacterRom> CharacterRomFromName(std::string_view name);

// Rows top to bottom, bit 4 the leftmost of the five dots. Rows 0-7 for the 5x8 font
// (row 7, the cursor row, blank), 0-10 for the 5x10 font (row 10 the cursor row).
struct TGlyph {
    std::array<std::uint8_t, 11> Rows{};

    friend constexpr bool operator==(const TGlyph&, const TGlyph&) = default;
};

// The glyph of a code in the 5x8 font (tallFont false) or the 5x10 font. Blank for the CGRAM
// codes 0x00-0x0F and for the codes the ROM leaves empty.
//
// A 5x8 glyph shows in rows 0-6 in either font. In the 5x8 font the controller reads only the
// first eight lines of a pattern, the eighth ORed with the cursor, so a 5x10 glyph of A00
// (0xE0-0xFF) shows its top eight rows there: the first row of a descender lands on the cursor
// row and the rest is cut off.
TGlyph RomGlyph(TCharacterRom rom, std::uint8_t code, bool tallFont);

// The Unicode character that code shows (katakana, Greek, symbols, accented letters...), for
// reading a panel back as text; U+0000 for the CGRAM codes 0-15 and for blanks. Where no
// single character matches (A00 0xE9 "⁻¹", 0xF8 "x̄"), the first of RomText's.
char32_t RomCharacter(TCharacterRom rom, std::uint8_t code);
// What code shows as UTF-8 text, which may take more than one character ("⁻¹"); empty for the
// CGRAM codes and for blanks.
std::string_view RomText(TCharacterRom rom, std::uint8_t code);

// The code that shows a character, so that text can be written to a panel: the lowest such
// code (the 5x8 'g' 0x67 rather than A00's 5x10 one at 0xE7); nullopt where the ROM has no
// glyph for it (a backslash in A00, 'ü' is 0xF5 in A00 and 0xFC in A02).
std::optional<std::uint8_t> RomCode(TCharacterRom rom, char32_t character);

} // namespace dotlume::devices
