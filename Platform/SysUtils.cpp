#include "Platform/SysUtils.h"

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

std::int32_t StrToInt(std::string_view text)
{
    const auto fail = [&]() -> std::int32_t { throw EConvertError::NotAnInteger(text); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return fail();

    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };

    std::size_t hexStart = std::string_view::npos;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;

    if (hexStart != std::string_view::npos) {
        if (hexStart == text.size())
            return fail();
        std::uint64_t v = 0;
        for (std::size_t k = hexStart; k < text.size(); ++k) {
            const int d = hexValue(text[k]);
            if (d < 0)
                return fail();
            v = v * 16 + static_cast<unsigned>(d);
            if (v > 0xFFFFFFFFull)
                return fail();
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return fail();
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return fail();
        v = v * 10 + (c - '0');
        if (v > 2147483648LL)
            return fail();
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return fail();
    return static_cast<std::int32_t>(v);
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
