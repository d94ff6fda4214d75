// The character generator ROMs: glyphs as drawn from the datasheet's tables, the characters the
// codes show, and the codes of characters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Devices/CharacterRom.h"
#include "Devices/CharacterRomPicture.h"

namespace dotlume::devices {
namespace {

using enum TCharacterRom;
constexpr bool kFont5x8 = false;
constexpr bool kFont5x10 = true;

// The rows a font shows, the cursor row last: 8 for the 5x8 font, 11 for the 5x10 one.
std::string Picture(const TGlyph& glyph, bool tallFont)
{
    std::string text;
    const int rows = tallFont ? 11 : 8;
    for (int r = 0; r < rows; ++r) {
        for (int bit = 4; bit >= 0; --bit)
            text += (glyph.Rows[r] >> bit & 1) != 0 ? '#' : '.';
        text += '\n';
    }
    return text;
}

std::string Rows(const std::vector<std::string>& rows)
{
    std::string text;
    for (const auto& row : rows)
        text += row + '\n';
    return text;
}

struct TGlyphCase {
    TCharacterRom Rom;
    std::uint8_t Code;
    bool TallFont;
    std::vector<std::string> Rows;
};

class RomGlyphs : public testing::TestWithParam<TGlyphCase> {};

TEST_P(RomGlyphs, ShowTheDatasheetPattern)
{
    const TGlyphCase& c = GetParam();
    EXPECT_EQ(Picture(RomGlyph(c.Rom, c.Code, c.TallFont), c.TallFont), Rows(c.Rows));
}

const std::vector<std::string> kBlank5x8(8, ".....");
const std::vector<std::string> kBlank5x10(11, ".....");

INSTANTIATE_TEST_SUITE_P(
    Ascii, RomGlyphs,
    testing::Values(
        // Bit 4 is the left dot and row 0 the top one; the cursor row stays blank.
        TGlyphCase{A00, 0x41, kFont5x8, {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "....."}},
        TGlyphCase{A00, 0x4A, kFont5x8, {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##..", "....."}},
        TGlyphCase{A00, 0x30, kFont5x8, {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", "....."}},
        TGlyphCase{A00, 0x37, kFont5x8, {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#...", "....."}},
        // The 5x8 lower case keeps its descender inside the seven rows.
        TGlyphCase{A02, 0x67, kFont5x8, {".....", ".####", "#...#", "#...#", ".####", "....#", ".###.", "....."}},
        // A 5x8 glyph in the 5x10 font: the rows below it are blank.
        TGlyphCase{A02, 0x41, kFont5x10,
                   {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", ".....", ".....", ".....", "....."}},
        // Where the ROMs differ in the ASCII columns.
        TGlyphCase{A00, 0x5C, kFont5x8, {"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."}},
        TGlyphCase{A02, 0x5C, kFont5x8, {".....", "#....", ".#...", "..#..", "...#.", "....#", ".....", "....."}},
        TGlyphCase{A00, 0x7E, kFont5x8, {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."}},
        TGlyphCase{A02, 0x7E, kFont5x8, {".....", ".....", ".....", ".##.#", "#..#.", ".....", ".....", "....."}},
        TGlyphCase{A00, 0x7F, kFont5x8, {".....", "..#..", ".#...", "#####", ".#...", "..#..", ".....", "....."}},
        TGlyphCase{A02, 0x7F, kFont5x8, {".....", "..#..", ".#.#.", "#...#", "#...#", "#...#", "#####", "....."}},
        // The CGRAM codes are not in the ROM, in either font.
        TGlyphCase{A00, 0x00, kFont5x8, kBlank5x8}, TGlyphCase{A02, 0x0F, kFont5x10, kBlank5x10},
        TGlyphCase{A00, 0x20, kFont5x8, kBlank5x8}));

INSTANTIATE_TEST_SUITE_P(
    Japanese, RomGlyphs,
    testing::Values(
        TGlyphCase{A00, 0xB1, kFont5x8, {"#####", "....#", "..#.#", "..##.", "..#..", "..#..", ".#...", "....."}},
        TGlyphCase{A00, 0xAF, kFont5x8, {".....", ".....", ".....", "#.#.#", "#.#.#", "....#", "..##.", "....."}},
        // A 5x10 glyph whole in its own font, and in the 5x8 font its descender's first row on
        // the cursor row.
        TGlyphCase{A00, 0xE7, kFont5x10,
                   {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#", ".###.", "....."}},
        TGlyphCase{A00, 0xE7, kFont5x8, {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#"}},
        TGlyphCase{A00, 0xF1, kFont5x10,
                   {".....", ".....", ".##.#", "#..##", "#...#", "#...#", ".####", "....#", "....#", "....#", "....."}},
        TGlyphCase{A00, 0xE1, kFont5x8, {".#.#.", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."}},
        TGlyphCase{A00, 0xFF, kFont5x8, std::vector<std::string>(8, "#####")},
        TGlyphCase{A00, 0xFF, kFont5x10,
                   {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####", "....."}},
        // Codes the table leaves empty.
        TGlyphCase{A00, 0x80, kFont5x8, kBlank5x8}, TGlyphCase{A00, 0xA0, kFont5x10, kBlank5x10},
        TGlyphCase{A00, 0xFE, kFont5x10, kBlank5x10}));

INSTANTIATE_TEST_SUITE_P(
    European, RomGlyphs,
    testing::Values(
        TGlyphCase{A02, 0xE9, kFont5x8, {"...#.", "..#..", ".###.", "#...#", "#####", "#....", ".###.", "....."}},
        TGlyphCase{A02, 0xC4, kFont5x8, {".#.#.", ".....", ".###.", "#...#", "#####", "#...#", "#...#", "....."}},
        TGlyphCase{A02, 0x82, kFont5x8, {"#.#.#", "#.#.#", ".###.", "..#..", ".###.", "#.#.#", "#.#.#", "....."}},
        TGlyphCase{A02, 0x10, kFont5x8, {"#....", "##...", "###..", "####.", "###..", "##...", "#....", "....."}},
        // Where A00 has a 5x10 'g', A02 has a 5x8 letter inside its seven rows in either font.
        TGlyphCase{A02, 0xE7, kFont5x10,
                   {".....", ".###.", "#....", "#....", "#...#", ".###.", ".##..", ".....", ".....", ".....", "....."}},
        TGlyphCase{A02, 0xA0, kFont5x8, kBlank5x8}));

struct TCharacterCase {
    TCharacterRom Rom;
    std::uint8_t Code;
    char32_t Character;
};

class RomCharacters : public testing::TestWithParam<TCharacterCase> {};

TEST_P(RomCharacters, NameWhatTheCodeShows)
{
    const TCharacterCase& c = GetParam();
    EXPECT_EQ(static_cast<std::uint32_t>(RomCharacter(c.Rom, c.Code)), static_cast<std::uint32_t>(c.Character))
        << CharacterRomName(c.Rom) << " code " << int{c.Code};
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, RomCharacters,
    testing::Values(TCharacterCase{A00, 0x00, U'\0'}, TCharacterCase{A02, 0x0F, U'\0'}, TCharacterCase{A00, 0x20, U' '},
                    TCharacterCase{A00, 0x41, U'A'}, TCharacterCase{A02, 0x7D, U'}'},
                    TCharacterCase{A00, 0x5C, U'¥'}, TCharacterCase{A02, 0x5C, U'\\'},
                    TCharacterCase{A00, 0x7E, U'→'}, TCharacterCase{A02, 0x7E, U'~'},
                    TCharacterCase{A00, 0x7F, U'←'}, TCharacterCase{A02, 0x7F, U'⌂'}));

INSTANTIATE_TEST_SUITE_P(
    Japanese, RomCharacters,
    testing::Values(TCharacterCase{A00, 0x80, U'\0'}, TCharacterCase{A00, 0xA0, U'\0'},
                    TCharacterCase{A00, 0xA1, U'｡'}, TCharacterCase{A00, 0xB1, U'ｱ'}, TCharacterCase{A00, 0xDD, U'ﾝ'},
                    TCharacterCase{A00, 0xDF, U'ﾟ'}, TCharacterCase{A00, 0xE0, U'α'}, TCharacterCase{A00, 0xE4, U'μ'},
                    TCharacterCase{A00, 0xEF, U'ö'}, TCharacterCase{A00, 0xF4, U'Ω'}, TCharacterCase{A00, 0xFC, U'円'},
                    TCharacterCase{A00, 0xE9, U'⁻'}, TCharacterCase{A00, 0xFE, U'\0'}, TCharacterCase{A00, 0xFF, U'█'}));

// The kana block follows JIS X 0201, as the halfwidth forms of Unicode do: one slip in the
// order of the pictures shows here.
TEST(RomCharacters, KanaInTheOrderOfTheHalfwidthForms)
{
    for (int code = 0xA1; code <= 0xDF; ++code)
        EXPECT_EQ(static_cast<std::uint32_t>(RomCharacter(A00, static_cast<std::uint8_t>(code))), 0xFF61u + (code - 0xA1))
            << "code " << code;
}

TEST(RomCharacters, TextCarriesWhatNoSingleCharacterNames)
{
    EXPECT_EQ(RomText(A00, 0xE9), "⁻¹");
    EXPECT_EQ(RomText(A00, 0xF8), "x̄");
    EXPECT_EQ(RomText(A00, 0xB1), "ｱ");
    EXPECT_EQ(RomText(A00, 0x08), "");
    EXPECT_EQ(RomText(A00, 0x90), "");
}

INSTANTIATE_TEST_SUITE_P(
    European, RomCharacters,
    testing::Values(TCharacterCase{A02, 0x10, U'▶'}, TCharacterCase{A02, 0x1F, U'▼'}, TCharacterCase{A02, 0x80, U'Б'},
                    TCharacterCase{A02, 0x8F, U'Э'}, TCharacterCase{A02, 0x90, U'α'}, TCharacterCase{A02, 0x9A, U'Ω'},
                    TCharacterCase{A02, 0xA0, U'\0'}, TCharacterCase{A02, 0xA9, U'©'}, TCharacterCase{A02, 0xAD, U'Я'},
                    TCharacterCase{A02, 0xB8, U'ω'}, TCharacterCase{A02, 0xC4, U'Ä'}, TCharacterCase{A02, 0xD8, U'Φ'},
                    TCharacterCase{A02, 0xDF, U'ß'}, TCharacterCase{A02, 0xFC, U'ü'}, TCharacterCase{A02, 0xFF, U'ÿ'}));

// The Western European letters stand where ISO 8859-1 has them, but for Φ and φ in place of
// Ø and ø.
TEST(RomCharacters, LettersInTheOrderOfLatin1)
{
    for (int code = 0xC0; code <= 0xFF; ++code) {
        const char32_t expected = code == 0xD8 ? U'Φ' : code == 0xF8 ? U'φ' : static_cast<char32_t>(code);
        EXPECT_EQ(static_cast<std::uint32_t>(RomCharacter(A02, static_cast<std::uint8_t>(code))),
                  static_cast<std::uint32_t>(expected))
            << "code " << code;
    }
}

struct TCodeCase {
    TCharacterRom Rom;
    char32_t Character;
    std::optional<std::uint8_t> Code;
};

class RomCodes : public testing::TestWithParam<TCodeCase> {};

TEST_P(RomCodes, FindTheCodeOfACharacter)
{
    const TCodeCase& c = GetParam();
    EXPECT_EQ(RomCode(c.Rom, c.Character), c.Code)
        << CharacterRomName(c.Rom) << " U+" << std::hex << static_cast<std::uint32_t>(c.Character);
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, RomCodes,
    testing::Values(TCodeCase{A00, U'A', 0x41}, TCodeCase{A00, U' ', 0x20}, TCodeCase{A00, U'¥', 0x5C},
                    TCodeCase{A00, U'\\', std::nullopt}, TCodeCase{A00, U'~', std::nullopt},
                    TCodeCase{A02, U'\\', 0x5C}, TCodeCase{A02, U'~', 0x7E},
                    TCodeCase{A00, U'\0', std::nullopt}, TCodeCase{A02, U'\n', std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Japanese, RomCodes,
    testing::Values(TCodeCase{A00, U'ｱ', 0xB1}, TCodeCase{A00, U'ü', 0xF5}, TCodeCase{A00, U'g', 0x67},
                    TCodeCase{A00, U'x', 0x78}, TCodeCase{A00, U'⁻', std::nullopt}, TCodeCase{A00, U'Ä', std::nullopt},
                    TCodeCase{A00, U'█', 0xFF}, TCodeCase{A02, U'ｱ', std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    European, RomCodes,
    testing::Values(TCodeCase{A02, U'ü', 0xFC}, TCodeCase{A02, U'é', 0xE9}, TCodeCase{A02, U'¥', 0xA5},
                    TCodeCase{A02, U'→', 0x1A}, TCodeCase{A02, U'Ж', 0x82}, TCodeCase{A02, U'Ø', std::nullopt},
                    TCodeCase{A02, U'g', 0x67}, TCodeCase{A02, U'\U0001F514', 0x98}));

TEST(CharacterRomNames, ReadInAnyCaseAndRoundTrip)
{
    for (std::size_t i = 0; i < kCharacterRomNames.size(); ++i) {
        const auto rom = static_cast<TCharacterRom>(i);
        EXPECT_EQ(CharacterRomFromName(CharacterRomName(rom)), rom);
    }
    EXPECT_EQ(CharacterRomFromName("a02"), A02);
    for (const std::string_view bad : {"", "A01", "A00 ", "A0", "A000"})
        EXPECT_EQ(CharacterRomFromName(bad), std::nullopt) << bad;
    EXPECT_EQ(CharacterRomName(static_cast<TCharacterRom>(7)), "");
}

// Every code of both ROMs, against what the pictures promise: five dots a row, the cursor row
// blank, 5x8 glyphs inside their seven rows, and a glyph exactly where there is a character.
TEST(RomTables, EveryGlyphFitsItsFont)
{
    for (const TCharacterRom rom : {A00, A02}) {
        const detail::TTallCodes tall = detail::RomPictures(rom).Tall;
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(testing::Message() << CharacterRomName(rom) << " code " << code);
            const auto c = static_cast<std::uint8_t>(code);
            const TGlyph short5x8 = RomGlyph(rom, c, kFont5x8);
            const TGlyph tall5x10 = RomGlyph(rom, c, kFont5x10);
            for (const std::uint8_t row : tall5x10.Rows)
                EXPECT_EQ(row & ~0x1F, 0);
            EXPECT_EQ(tall5x10.Rows[10], 0);
            const std::size_t lastRow = tall.contains(c) ? 7 : 6;
            for (std::size_t r = 0; r < 11; ++r)
                EXPECT_EQ(short5x8.Rows[r], r <= lastRow ? tall5x10.Rows[r] : 0) << "row " << r;
            const bool blank = tall5x10 == TGlyph{};
            EXPECT_EQ(RomText(rom, c).empty(), blank && code != 0x20);
            EXPECT_EQ(RomCharacter(rom, c) == U'\0', RomText(rom, c).empty());
            EXPECT_TRUE(code >= detail::kFirstRomCode || blank);
        }
    }
}

TEST(RomTables, EveryPictureParses)
{
    for (const TCharacterRom rom : {A00, A02}) {
        const detail::TRomPictures& pictures = detail::RomPictures(rom);
        for (const auto part : pictures.Parts) {
            for (const detail::TGlyphPicture& picture : part) {
                SCOPED_TRACE(testing::Message() << CharacterRomName(rom) << " code " << int{picture.Code});
                TGlyph glyph;
                EXPECT_EQ(detail::ParsePicture(picture, glyph), detail::TPictureError::None);
                EXPECT_EQ(glyph, RomGlyph(rom, picture.Code, kFont5x10));
                EXPECT_EQ(detail::RowCount(picture), pictures.Tall.contains(picture.Code) ? 10u : 7u);
            }
        }
    }
}

// Every code that shows one character alone is found again from it, at that code or at a lower
// one that shows the same.
TEST(RomTables, CharactersFindTheirCodes)
{
    for (const TCharacterRom rom : {A00, A02}) {
        for (int code = detail::kFirstRomCode; code < 256; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            const auto found = RomCode(rom, RomCharacter(rom, c));
            if (RomText(rom, c).empty() || detail::CountCharacters(RomText(rom, c)) != 1u)
                continue;
            ASSERT_TRUE(found.has_value()) << CharacterRomName(rom) << " code " << code;
            EXPECT_LE(*found, c);
            EXPECT_EQ(RomText(rom, *found), RomText(rom, c));
        }
    }
}

struct TMalformedCase {
    const char* Why;
    detail::TGlyphPicture Picture;
    detail::TPictureError Error;
};

TEST(GlyphPictures, MalformedOnesAreRefused)
{
    using enum detail::TPictureError;
    const std::vector<TMalformedCase> cases = {
        {"a stray character", {0x41, "A", {".###.", "#...#", "#.x.#", "#...#", "#####", "#...#", "#...#"}}, StrayCharacter},
        {"a space for a dot", {0x41, "A", {".###.", "#...#", "#...#", "# ..#", "#####", "#...#", "#...#"}}, StrayCharacter},
        {"a short row", {0x41, "A", {".###.", "#...#", "#...#", "#..#", "#####", "#...#", "#...#"}}, RowWidth},
        {"a long row", {0x41, "A", {".###.", "#...#", "#...#", "#...##", "#####", "#...#", "#...#"}}, RowWidth},
        {"six rows", {0x41, "A", {".###.", "#...#", "#...#", "#####", "#...#", "#...#"}}, RowCount},
        {"eight rows", {0x41, "A", {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."}}, RowCount},
        {"a missing row", {0x41, "A", {".###.", "#...#", "#...#", "", "#####", "#...#", "#...#", "#...#"}}, RowCount},
        {"no text", {0x41, "", {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#"}}, BadText},
        {"cut UTF-8", {0xC4, "\xC3", {".#.#.", ".....", ".###.", "#...#", "#####", "#...#", "#...#"}}, BadText},
        {"overlong UTF-8", {0x20, "\xC0\xA0", {".....", ".....", ".....", ".....", ".....", ".....", "....."}}, BadText},
    };
    for (const TMalformedCase& c : cases) {
        TGlyph glyph;
        EXPECT_EQ(detail::ParsePicture(c.Picture, glyph), c.Error) << c.Why;
    }
}

} // namespace
} // namespace dotlume::devices
