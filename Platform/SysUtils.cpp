#include "Platform/SysUtils.h"

#include <optional>

#include "Platform/Encoding.h"

namespace dotlume {

std::string ConvertErrorMessage(std::string_view text)
{
    // The text is the component's, 8-bit; the message is UTF-8 like every other.
    return "'" + Utf8FromWindows1252(text) + "' n'est pas une valeur enti\xC3\xA8re correcte";
}

EConvertError EConvertError::NotAnInteger(std::string_view text)
{
    EConvertError e(ConvertErrorMessage(text));
    e.notAnInteger_ = Utf8FromWindows1252(text);
    e.isNotAnInteger_ = true;
    return e;
}

std::string EConvertError::English() const
{
    return isNotAnInteger_ ? "'" + notAnInteger_ + "' is not an integer" : what();
}

std::string EnglishMessage(const std::exception& e)
{
    if (const auto* c = dynamic_cast<const EConvertError*>(&e))
        return c->English();
    return e.what();
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits, at most 32 bits of them, taken as two's complement; none for anything else.
std::optional<std::int32_t> HexDigits(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : digits) {
        const int d = HexValue(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// A sign and decimal digits within 32 bits; none for anything else.
std::optional<std::int32_t> Decimal(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::string_view rest = text.substr(i);
    std::optional<std::int32_t> v;
    if (rest.empty())
        v = std::nullopt;
    else if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        v = HexDigits(rest.substr(1));
    else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        v = HexDigits(rest.substr(2));
    else
        v = Decimal(rest);
    if (!v)
        throw EConvertError::NotAnInteger(text);
    return *v;
}

std::string LowerCase(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string_view TrimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

} // namespace dotlume
