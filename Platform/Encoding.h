#pragma once
// Text encodings. Components hold 8-bit text; messages, descriptions and hosts use UTF-8.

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
