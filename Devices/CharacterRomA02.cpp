// The glyphs of ROM A02, the European one, beyond the ASCII that it shares with A00: arrows and
// symbols at 0x10-0x1F, the backslash, tilde and house in the ASCII columns, then Cyrillic,
// Greek, symbols and the Western European letters. Every glyph is 5x8; 0xA0 is empty.

#include "Devices/CharacterRomAscii.h"
#include "Devices/CharacterRomPicture.h"

namespace dotlume::devices::detail {
namespace {

constexpr TGlyphPicture kA02Pictures[] = {
    {0x5C, "\\",
     {".....",
      "#....",
      ".#...",
      "..#..",
      "...#.",
      "....#",
      "....."}},
    {0x7E, "~",
     {".....",
      ".....",
      ".....",
      ".##.#",
      "#..#.",
      ".....",
      "....."}},
    {0x7F, "⌂",
     {".....",
      "..#..",
      ".#.#.",
      "#...#",
      "#...#",
      "#...#",
      "#####"}},
};

constexpr TRomPictures kA02 = {{kAsciiPictures, kA02Pictures}, {}};
constexpr TRomTable kA02Table = BuildRomTable({kA02.Parts[0], kA02.Parts[1]}, kA02.Tall);

} // namespace

const TRomPictures& A02Pictures() { return kA02; }
const TRomTable& A02Table() { return kA02Table; }

} // namespace dotlume::devices::detail
