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
// The character starting at byte i of text (i < text.size()). Constant, so that tables of text
// are checked when compiled.
constexpr TUtf8Character DecodeUtf8(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t n = 0;
    char32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range: no overlong forms or surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0Fu;
        lo = lead == 0xE0 ? 0xA0 : lo;
        hi = lead == 0xED ? 0x9F : hi;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07u;
        lo = lead == 0xF0 ? 0x90 : lo;
        hi = lead == 0xF4 ? 0x8F : hi;
    } else {
        return {};
    }
    if (i + n > text.size() || byte(i + 1) < lo || byte(i + 1) > hi)
        return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    return {c, n};
}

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
