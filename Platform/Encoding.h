#pragma once
// Text encodings. Components hold 8-bit text; messages, descriptions and hosts use UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dotlume {

// Latin-1: byte b is character U+00bb.
std::string Utf8FromLatin1(std::string_view text);

// Windows-1252: bytes 0x80 to 0x9F are the code page's characters (0x80 is U+20AC); its five
// undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay U+0081 ... as in Latin-1.
char32_t Windows1252Character(unsigned char byte);
std::string Utf8FromWindows1252(std::string_view text);

// One character of UTF-8 text, read strictly: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short. Length is 0 where no character starts (then Character is 0).
struct TUtf8Character {
    char32_t Character = 0;
    std::size_t Length = 0;
};
// The character starting at byte i of text (i < text.size()).
TUtf8Character DecodeUtf8(std::string_view text, std::size_t i);

// UTF-8 to Latin-1. Fault tells why the text has no Latin-1 form; Character is then the first
// character above U+00FF, and Text holds what was converted before the fault.
struct TLatin1Text {
    enum class TFault : std::uint8_t { None, Malformed, BeyondLatin1 };
    std::string Text;
    TFault Fault = TFault::None;
    char32_t Character = 0;
};
TLatin1Text Latin1FromUtf8(std::string_view text);

// Appends character c as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

} // namespace dotlume
