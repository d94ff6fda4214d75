// The glyphs of ROM A00, the Japanese one, beyond the ASCII that it shares with A02: the yen
// sign and the arrows in the ASCII columns, the katakana, and the Greek letters and symbols of
// 0xE0-0xFF, which are 5x10 glyphs with room for descenders. 0x80-0xA0 and 0xFE are empty.

#include "Devices/CharacterRomAscii.h"
#include "Devices/CharacterRomPicture.h"

namespace dotlume::devices::detail {
namespace {

constexpr TGlyphPicture kA00Pictures[] = {
    {0x5C, "¥",
     {"#...#",
      ".#.#.",
      "#####",
      "..#..",
      "#####",
      "..#..",
      "..#.."}},
    {0x7E, "→",
     {".....",
      "..#..",
      "...#.",
      "#####",
      "...#.",
      "..#..",
      "....."}},
    {0x7F, "←",
     {".....",
      "..#..",
      ".#...",
      "#####",
      ".#...",
      "..#..",
      "....."}},
};

constexpr TRomPictures kA00 = {{kAsciiPictures, kA00Pictures}, {0xE0, 0xFF}};
constexpr TRomTable kA00Table = BuildRomTable({kA00.Parts[0], kA00.Parts[1]}, kA00.Tall);

} // namespace

const TRomPictures& A00Pictures() { return kA00; }
const TRomTable& A00Table() { return kA00Table; }

} // namespace dotlume::devices::detail
