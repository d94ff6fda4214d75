#include "Platform/Encoding.h"

namespace dotlume {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8FromLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        AppendUtf8(out, c);
    return out;
}

char32_t Windows1252Character(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kWindows1252High[byte - 0x80];
    return byte;
}

std::string Utf8FromWindows1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        AppendUtf8(out, Windows1252Character(c));
    return out;
}

TLatin1Text Latin1FromUtf8(std::string_view text)
{
    TLatin1Text r;
    r.Text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Character c = DecodeUtf8(text, i);
        if (c.Length == 0) {
            r.Fault = TLatin1Text::TFault::Malformed;
            return r;
        }
        if (c.Character > 0xFF) {
            r.Fault = TLatin1Text::TFault::BeyondLatin1;
            r.Character = c.Character;
            return r;
        }
        r.Text += static_cast<char>(c.Character);
        i += c.Length;
    }
    return r;
}

} // namespace dotlume
