#include "Dotlume/PropertyValues.h"
#include "Platform/BitRow.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <cstdio>
#include <limits>

#include "Platform/Encoding.h"

namespace dotlume {

EPropertyValue::EPropertyValue(std::string problem, std::string where)
    : Exception(where.empty() ? problem : problem + " (at " + where + ")"), problem_(std::move(problem)),
      where_(std::move(where))
{
}

namespace values {

std::string Shortened(std::string_view s)
{
    // At most this many bytes, cut where no UTF-8 sequence is: a key of megabytes would
    // otherwise make a message of megabytes.
    constexpr std::size_t kMost = 64;
    if (s.size() <= kMost)
        return std::string(s);
    std::size_t n = kMost;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return std::string(s.substr(0, n)) + "...";
}

std::string PointerToken(std::string_view key)
{
    std::string t;
    for (char c : Shortened(key)) {
        if (c == '~')
            t += "~0";
        else if (c == '/')
            t += "~1";
        else
            t += c;
    }
    return t;
}

std::string Pointer(const std::string& where, std::string_view key) { return where + "/" + PointerToken(key); }
std::string Pointer(const std::string& where, std::size_t index) { return where + "/" + std::to_string(index); }

std::string Quoted(std::string_view s) { return "\"" + Shortened(s) + "\""; }

namespace {

// Edits from one name to the other, a swap of two letters one edit; case is no difference.
std::size_t Distance(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::vector<std::string_view> NearNames(std::string_view name, std::span<const std::string_view> names)
{
    // A long misspelling is no name at all: measuring it would only cost.
    if (name.empty() || name.size() > 64)
        return {};
    const std::size_t most = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
    std::vector<std::pair<std::size_t, std::string_view>> near;
    for (std::string_view n : names)
        if (const std::size_t d = Distance(name, n); d <= most)
            near.emplace_back(d, n);
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string_view> out;
    for (const auto& [d, n] : near)
        if (d == near.front().first)
            out.push_back(n);
    // Three or more as near as each other: a guess among them would mislead.
    if (out.size() > 2)
        out.clear();
    return out;
}

std::string NameHint(std::string_view name, std::span<const std::string_view> names, std::string_view before,
                     std::string_view separator)
{
    // A list longer than this is no help in a message.
    constexpr std::size_t kFewNames = 20;
    const std::vector<std::string_view> near = NearNames(name, names);
    if (!near.empty())
        return "did you mean " + Quoted(near[0]) + (near.size() > 1 ? " or " + Quoted(near[1]) : "") + "?";
    if (names.size() > kFewNames)
        return {};
    std::string all(before);
    for (std::size_t i = 0; i < names.size(); ++i)
        all += (i ? std::string(separator) : "") + std::string(names[i]);
    return all;
}

std::string KindOf(const TJson& v)
{
    switch (v.type()) {
    case TJson::value_t::null: return "null";
    case TJson::value_t::boolean: return "a Boolean";
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned: return "an integer";
    case TJson::value_t::number_float: {
        // 1e5 and 2.0 are whole numbers, written as a fraction is.
        const double d = v.get<double>();
        return d == std::trunc(d) ? "a number written with a decimal point or an exponent" : "a fractional number";
    }
    case TJson::value_t::string: return "a string";
    case TJson::value_t::array: return "an array";
    case TJson::value_t::object: return "an object";
    default: return "an unusable value";
    }
}

void Refuse(const std::string& where, const std::string& problem) { throw EPropertyValue(problem, where); }

void WrongType(const std::string& where, const std::string& expected, const TJson& v)
{
    Refuse(where, "expected " + expected + ", got " + KindOf(v));
}

long long ReadInt(const TJson& v, const std::string& where, long long lo, long long hi)
{
    if (!v.is_number_integer())
        WrongType(where, "an integer", v);
    const auto range = [&](const std::string& shown) {
        Refuse(where, "value " + shown + " is out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    };
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi) || static_cast<long long>(u) < lo)
            range(std::to_string(u));
        return static_cast<long long>(u);
    }
    const auto s = v.get<std::int64_t>();
    if (s < lo || s > hi)
        range(std::to_string(s));
    return s;
}

bool ReadBool(const TJson& v, const std::string& where)
{
    if (!v.is_boolean())
        WrongType(where, "true or false", v);
    return v.get<bool>();
}

std::string ReadText(const TJson& v, const std::string& where)
{
    if (!v.is_string())
        WrongType(where, "a string", v);
    TLatin1Text t = Latin1FromUtf8(v.get_ref<const std::string&>());
    switch (t.Fault) {
    case TLatin1Text::TFault::None: break;
    case TLatin1Text::TFault::Malformed: Refuse(where, "the text is not valid UTF-8");
    case TLatin1Text::TFault::BeyondLatin1: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(t.Character));
        Refuse(where, std::string("character ") + hex + " does not fit 8-bit text (U+0000 to U+00FF only)");
    }
    }
    return std::move(t.Text);
}

std::vector<std::string> ReadTexts(const TJson& v, const std::string& where)
{
    if (!v.is_array())
        WrongType(where, "an array of strings", v);
    std::vector<std::string> lines;
    lines.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        lines.push_back(ReadText(v[i], Pointer(where, i)));
    return lines;
}

TJson TextJson(std::string_view text) { return Utf8FromLatin1(text); }

TJson TextsJson(const std::vector<std::string>& lines)
{
    TJson a = TJson::array();
    for (const auto& line : lines)
        a.push_back(Utf8FromLatin1(line));
    return a;
}

std::size_t ReadName(const TJson& v, const std::string& where, TEnumNames names)
{
    if (!v.is_string())
        WrongType(where, "a name such as " + Quoted(names[0]), v);
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s)
            return i;
    const std::string hint = NameHint(s, names);
    Refuse(where, "unknown value " + Quoted(s) + (hint.empty() ? "" : " (" + hint + ")"));
}

TJson NameJson(std::size_t index, TEnumNames names)
{
    if (index >= names.size())
        Refuse({}, "enumeration value " + std::to_string(index) + " has no name");
    return std::string(names[index]);
}

namespace {

// Plain colours 0x00BBGGRR, or system colours: the top bit and an index in the low byte.
bool IsColor(std::uint64_t c) { return c <= 0x00FFFFFFu || (c >= kSystemColorFlag && c <= (kSystemColorFlag | 0xFFu)); }

// The value of hexadecimal digits, when they are all hexadecimal and at most count.
std::optional<std::uint64_t> Hex(std::string_view digits, std::size_t count)
{
    std::uint64_t v = 0;
    if (digits.empty() || digits.size() > count)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return v;
}

// "#RRGGBB" or "0x00BBGGRR" written as text.
std::optional<TColor> ColorFromText(std::string_view s, const std::string& where)
{
    if (s.starts_with('#')) {
        const auto rgb = s.size() == 7 ? Hex(s.substr(1), 6) : std::nullopt;
        if (!rgb)
            Refuse(where, "bad colour " + Quoted(s) + " (#RRGGBB is six hexadecimal digits after the #)");
        return RGB((*rgb >> 16) & 0xFF, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
    }
    if (!s.starts_with("0x") && !s.starts_with("0X"))
        return std::nullopt;
    const auto c = Hex(s.substr(2), 8);
    if (!c || !IsColor(*c))
        Refuse(where, "bad colour " + Quoted(s) +
                          " (plain colours run from 0 to 0x00FFFFFF, system colours from 0x80000000 to 0x800000FF)");
    return static_cast<TColor>(*c);
}

} // namespace

TColor ReadColor(const TJson& v, const std::string& where)
{
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (auto c = ColorFromName(s))
            return *c;
        if (auto c = ColorFromText(s, where))
            return *c;
        const std::vector<std::string_view> names = ColorNames();
        const std::vector<std::string_view> near = NearNames(s, names);
        Refuse(where, "unknown colour " + Quoted(s) + " (" +
                          (near.empty() ? "a name such as \"clLime\", \"#RRGGBB\" or a number 0x00BBGGRR"
                                        : NameHint(s, names)) +
                          ")");
    }
    if (!v.is_number_integer())
        WrongType(where, "a colour name or a number", v);
    if (v.is_number_unsigned() && IsColor(v.get<std::uint64_t>()))
        return static_cast<TColor>(v.get<std::uint64_t>());
    Refuse(where, "bad colour " + v.dump() +
                      " (plain colours run from 0 to 0x00FFFFFF, system colours from 0x80000000 to 0x800000FF)");
}

TJson ColorJson(TColor c)
{
    if (auto name = ColorName(c))
        return *name;
    return c;
}

TBitmap ReadBitmap(const TJson& v, const std::string& where)
{
    if (!v.is_object())
        WrongType(where, "an object with \"Rows\"", v);
    for (const auto& [key, value] : v.items())
        if (key != "Rows")
            Refuse(Pointer(where, key), "unknown bitmap attribute " + Quoted(key) + " (only \"Rows\")");
    if (!v.contains("Rows"))
        Refuse(where, "the bitmap has no \"Rows\"");
    const std::string rowsAt = Pointer(where, "Rows");
    const TJson& rows = v["Rows"];
    if (!rows.is_array())
        WrongType(rowsAt, "an array of strings of '#' and '.'", rows);
    const std::string most = std::to_string(kMaxBitmapSide);
    if (rows.size() > static_cast<std::size_t>(kMaxBitmapSide))
        Refuse(rowsAt, "the bitmap is " + std::to_string(rows.size()) + " rows high, more than " + most);
    std::size_t width = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::string rowAt = Pointer(rowsAt, y);
        if (!rows[y].is_string())
            WrongType(rowAt, "a string of '#' and '.'", rows[y]);
        const auto& row = rows[y].get_ref<const std::string&>();
        if (y == 0)
            width = row.size();
        if (row.size() > static_cast<std::size_t>(kMaxBitmapSide))
            Refuse(rowAt, "the bitmap is " + std::to_string(row.size()) + " pixels wide, more than " + most);
        if (row.size() != width)
            Refuse(rowAt, "row " + std::to_string(y) + " is " + std::to_string(row.size()) + " pixels wide, row 0 is " +
                              std::to_string(width));
        const auto bad = row.find_first_not_of("#.");
        if (bad != std::string::npos)
            Refuse(rowAt, "row " + std::to_string(y) + " holds another character than '#' (black) and '.' (white) at column " +
                              std::to_string(bad));
    }
    TBitmap b(static_cast<int>(width), static_cast<int>(rows.size()), pf1bit);
    for (int y = 0; y < b.Height(); ++y) {
        const auto& row = rows[static_cast<std::size_t>(y)].get_ref<const std::string&>();
        std::uint8_t* line = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x)
            SetBit(line, x, row[static_cast<std::size_t>(x)] != '#');
    }
    return b;
}

TJson BitmapJson(const TBitmap& b)
{
    TJson rows = TJson::array();
    for (int y = 0; y < b.Height(); ++y) {
        std::string row(static_cast<std::size_t>(b.Width()), '.');
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != clWhite)
                row[static_cast<std::size_t>(x)] = '#';
        rows.push_back(std::move(row));
    }
    TJson o = TJson::object();
    o["Rows"] = std::move(rows);
    return o;
}

namespace {

std::uint8_t ReadCharset(const TJson& v, const std::string& where)
{
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        for (std::size_t i = 0; i < std::size(kCharsetNames); ++i)
            if (kCharsetNames[i] == s)
                return static_cast<std::uint8_t>(i);
        std::string named;
        for (std::string_view n : kCharsetNames)
            named += Quoted(n) + ", ";
        Refuse(where, "unknown character set " + Quoted(s) + " (" + named.substr(0, named.size() - 2) +
                          " or a number 0 to 255)");
    }
    return static_cast<std::uint8_t>(ReadInt(v, where, 0, 255));
}

TJson CharsetJson(std::uint8_t c)
{
    if (c < std::size(kCharsetNames))
        return std::string(kCharsetNames[c]);
    return c;
}

} // namespace

std::vector<TFontWrite> ReadFont(const TJson& v, const std::string& where)
{
    if (!v.is_object())
        WrongType(where, "an object of font attributes", v);
    std::vector<TFontWrite> writes;
    for (const auto& [key, value] : v.items()) {
        const std::string a = Pointer(where, key);
        if (key == "Name") {
            std::string name = ReadText(value, a);
            if (name.empty() || name.size() > TFont::kMaxNameLength)
                Refuse(a, "a font name has 1 to " + std::to_string(TFont::kMaxNameLength) + " characters");
            writes.push_back([name](TFont& f) { f.SetName(name); });
        } else if (key == "Height") {
            const auto h = static_cast<int>(ReadInt(value, a, -kMaxFontHeight, kMaxFontHeight));
            writes.push_back([h](TFont& f) { f.SetHeight(h); });
        } else if (key == "Size") {
            const int most = kMaxFontHeight * 72 / kScreenPixelsPerInch;
            const auto s = static_cast<int>(ReadInt(value, a, -most, most));
            writes.push_back([s](TFont& f) { f.SetSize(s); });
        } else if (key == "Color") {
            const TColor c = ReadColor(value, a);
            writes.push_back([c](TFont& f) { f.SetColor(c); });
        } else if (key == "Style") {
            const auto s = ReadSet<TFontStyle>(value, a);
            writes.push_back([s](TFont& f) { f.SetStyle(s); });
        } else if (key == "Charset") {
            const std::uint8_t c = ReadCharset(value, a);
            writes.push_back([c](TFont& f) { f.SetCharset(c); });
        } else if (key == "Pitch") {
            const auto p = ReadEnum<TFontPitch>(value, a);
            writes.push_back([p](TFont& f) { f.SetPitch(p); });
        } else {
            Refuse(a, "unknown font attribute " + Quoted(key) + " (Name, Height, Size, Color, Style, Charset, Pitch)");
        }
    }
    return writes;
}

TJson FontJson(const TFont& f)
{
    TJson o = TJson::object();
    o["Name"] = Utf8FromLatin1(f.Name());
    o["Height"] = f.Height();
    o["Color"] = ColorJson(f.Color());
    o["Style"] = SetJson(f.Style());
    o["Charset"] = CharsetJson(f.Charset());
    o["Pitch"] = EnumJson(f.Pitch());
    return o;
}

} // namespace values
} // namespace dotlume
