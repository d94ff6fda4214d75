// Loading and saving the component description.
//
// A load runs in three passes, so that bad input changes nothing:
//   1. read: the text is parsed and every value is checked and turned into a step (a closure
//      that calls the ordinary setters), without touching any component;
//   2. rehearse: the steps run on temporary components (copies of the existing ones), which
//      catches what only the setters themselves can refuse;
//   3. apply: the steps run on the real components, the links to animators last.
//
// Two orders differ from the written one, because the setters would otherwise lose values:
// - PixelWidth and PixelHeight written before PixelSize are applied right after it (the
//   setters ignore them unless PixelSize is pixCustom);
// - CurrentLine written before Code is applied right after it (it is clamped to the script);
// Left, Top, Width and Height are applied where written and once more after the component's
// last property, since every paint in between fits the size to the dot grid of the moment.

#include "Dotlume/Description.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dotlume {

namespace {

using Json = nlohmann::ordered_json;

// A bitmap is at most this many pixels across and down.
constexpr int kMaxBitmapSide = 4096;
// A font is at most this many pixels high, either sign.
constexpr int kMaxFontHeight = 400;
// Deeper nesting than this is refused while parsing.
constexpr std::size_t kMaxNesting = 64;

// ---------------------------------------------------------------------------------------------
// Places and errors

struct Place {
    std::string Component; // its name, or "component N" while the name is unknown
    std::string Property;
    std::string Where; // a JSON pointer, or "line L, column C"
};

std::string PointerToken(std::string_view key)
{
    std::string t;
    for (char c : key) {
        if (c == '~')
            t += "~0";
        else if (c == '/')
            t += "~1";
        else
            t += c;
    }
    return t;
}

Place At(const Place& p, std::string_view key) { return {p.Component, p.Property, p.Where + "/" + PointerToken(key)}; }
Place At(const Place& p, std::size_t index) { return {p.Component, p.Property, p.Where + "/" + std::to_string(index)}; }

[[noreturn]] void Fail(const Place& at, const std::string& problem)
{
    std::string who = at.Component.empty() ? "description" : at.Component;
    if (!at.Property.empty())
        who += "." + at.Property;
    const std::string where = at.Where.empty() ? "the top level" : at.Where;
    throw EDescriptionError(who + ": " + problem + " (at " + where + ")");
}

std::string KindOf(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a fractional number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unusable value";
    }
}

[[noreturn]] void WrongType(const Place& at, const std::string& expected, const Json& v)
{
    Fail(at, "expected " + expected + ", got " + KindOf(v));
}

std::string Quoted(std::string_view s)
{
    std::string q = "\"";
    q += s;
    q += '"';
    return q;
}

// ---------------------------------------------------------------------------------------------
// Text: the description is UTF-8, the components hold 8-bit text; byte b is character U+00bb.

std::string Utf8FromLatin1(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Latin1FromUtf8(const std::string& s, const Place& at)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::uint32_t cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
        bool valid = len > 1 && i + len <= s.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (!valid)
            Fail(at, "the text is not valid UTF-8");
        if (cp > 0xFF) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            Fail(at, std::string("character ") + hex + " does not fit 8-bit text (U+0000 to U+00FF only)");
        }
        out += static_cast<char>(cp);
        i += len;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Values

long long ReadInt(const Json& v, const Place& at, long long lo, long long hi)
{
    if (!v.is_number_integer())
        WrongType(at, "an integer", v);
    const auto range = [&](const std::string& shown) {
        Fail(at, "value " + shown + " is out of range " + std::to_string(lo) + " to " + std::to_string(hi));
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

template <typename T>
T ReadIntOf(const Json& v, const Place& at)
{
    return static_cast<T>(ReadInt(v, at, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

bool ReadBool(const Json& v, const Place& at)
{
    if (!v.is_boolean())
        WrongType(at, "true or false", v);
    return v.get<bool>();
}

std::string ReadText(const Json& v, const Place& at)
{
    if (!v.is_string())
        WrongType(at, "a string", v);
    return Latin1FromUtf8(v.get_ref<const std::string&>(), at);
}

std::vector<std::string> ReadTexts(const Json& v, const Place& at)
{
    if (!v.is_array())
        WrongType(at, "an array of strings", v);
    std::vector<std::string> lines;
    lines.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        lines.push_back(ReadText(v[i], At(at, i)));
    return lines;
}

template <std::size_t N>
using Names = std::array<std::string_view, N>;

constexpr Names<17> kPixelSizeNames{"pixCustom", "pix1x1", "pix2x2", "pix3x3", "pix4x4", "pix5x5",
                                    "pix6x6", "pix7x7", "pix8x8", "pix9x9", "pix10x10", "pix11x11",
                                    "pix12x12", "pix13x13", "pix14x14", "pix15x15", "pix16x16"};
constexpr Names<2> kPixelShapeNames{"psSquare", "psRound"};
constexpr Names<3> kBorderNames{"bsLowered", "bsNone", "bsRaised"};
constexpr Names<6> kEffectNames{"spBlink", "spBold", "spInverse", "spItalic", "spUnderline", "spStrike"};
constexpr Names<2> kAnimModeNames{"amDynamic", "amStatic"};
constexpr Names<3> kDisplayModeNames{"dmText", "dmBitmap", "dmBoth"};
constexpr Names<2> kCopyModeNames{"cmNotTransparent", "cmTransparent"};
constexpr Names<4> kFontStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr Names<3> kPitchNames{"fpDefault", "fpVariable", "fpFixed"};

template <typename E, std::size_t N>
E ReadEnum(const Json& v, const Place& at, const Names<N>& names)
{
    if (!v.is_string())
        WrongType(at, "a name such as " + Quoted(names[0]), v);
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == s)
            return static_cast<E>(i);
    std::string all;
    for (std::size_t i = 0; i < N; ++i)
        all += (i ? ", " : "") + std::string(names[i]);
    Fail(at, "unknown value " + Quoted(s) + " (one of " + all + ")");
}

template <typename E, std::size_t N>
TSet<E> ReadSet(const Json& v, const Place& at, const Names<N>& names)
{
    if (!v.is_array())
        WrongType(at, "an array of names", v);
    TSet<E> set;
    for (std::size_t i = 0; i < v.size(); ++i)
        set += ReadEnum<E>(v[i], At(at, i), names);
    return set;
}

template <typename E, std::size_t N>
Json EnumJson(E e, const Names<N>& names)
{
    const auto i = static_cast<std::size_t>(e);
    if (i >= N)
        throw EDescriptionError("description: enumeration value " + std::to_string(i) + " has no name");
    return std::string(names[i]);
}

template <typename E, std::size_t N>
Json SetJson(TSet<E> set, const Names<N>& names)
{
    Json a = Json::array();
    for (std::size_t i = 0; i < N; ++i)
        if (set.contains(static_cast<E>(i)))
            a.push_back(std::string(names[i]));
    return a;
}

// Plain colours 0x00BBGGRR, or system colours: the top bit and an index in the low byte.
bool IsColor(std::uint64_t c) { return c <= 0x00FFFFFFu || (c >= kSystemColorFlag && c <= (kSystemColorFlag | 0xFFu)); }

TColor ReadColor(const Json& v, const Place& at)
{
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (auto c = ColorFromName(s))
            return *c;
        Fail(at, "unknown colour " + Quoted(s) + " (a name such as \"clLime\", or a number 0x00BBGGRR)");
    }
    if (!v.is_number_integer())
        WrongType(at, "a colour name or a number", v);
    if (v.is_number_unsigned() && IsColor(v.get<std::uint64_t>()))
        return static_cast<TColor>(v.get<std::uint64_t>());
    Fail(at, "bad colour " + v.dump() + " (plain colours run from 0 to 0x00FFFFFF, system colours from 0x80000000 to 0x800000FF)");
}

Json ColorJson(TColor c)
{
    if (auto name = ColorName(c))
        return *name;
    return c;
}

TBitmap ReadBitmap(const Json& v, const Place& at)
{
    if (!v.is_object())
        WrongType(at, "an object with \"Rows\"", v);
    for (const auto& [key, value] : v.items())
        if (key != "Rows")
            Fail(At(at, key), "unknown bitmap attribute " + Quoted(key) + " (only \"Rows\")");
    if (!v.contains("Rows"))
        Fail(at, "the bitmap has no \"Rows\"");
    const Place rowsAt = At(at, "Rows");
    const Json& rows = v["Rows"];
    if (!rows.is_array())
        WrongType(rowsAt, "an array of strings of '#' and '.'", rows);
    if (rows.size() > static_cast<std::size_t>(kMaxBitmapSide))
        Fail(rowsAt, "the bitmap is " + std::to_string(rows.size()) + " rows high, more than " + std::to_string(kMaxBitmapSide));
    std::size_t width = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Place rowAt = At(rowsAt, y);
        if (!rows[y].is_string())
            WrongType(rowAt, "a string of '#' and '.'", rows[y]);
        const auto& row = rows[y].get_ref<const std::string&>();
        if (y == 0)
            width = row.size();
        if (row.size() > static_cast<std::size_t>(kMaxBitmapSide))
            Fail(rowAt, "the bitmap is " + std::to_string(row.size()) + " pixels wide, more than " + std::to_string(kMaxBitmapSide));
        if (row.size() != width)
            Fail(rowAt, "row " + std::to_string(y) + " is " + std::to_string(row.size()) + " pixels wide, row 0 is " + std::to_string(width));
        const auto bad = row.find_first_not_of("#.");
        if (bad != std::string::npos)
            Fail(rowAt, "row " + std::to_string(y) + " holds another character than '#' (black) and '.' (white) at column " + std::to_string(bad));
    }
    TBitmap b(static_cast<int>(width), static_cast<int>(rows.size()), pf1bit);
    for (int y = 0; y < b.Height(); ++y) {
        const auto& row = rows[static_cast<std::size_t>(y)].get_ref<const std::string&>();
        std::uint8_t* line = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
            if (row[static_cast<std::size_t>(x)] == '#')
                line[x >> 3] &= static_cast<std::uint8_t>(~bit);
            else
                line[x >> 3] |= bit;
        }
    }
    return b;
}

Json BitmapJson(const TBitmap& b)
{
    Json rows = Json::array();
    for (int y = 0; y < b.Height(); ++y) {
        std::string row(static_cast<std::size_t>(b.Width()), '.');
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != clWhite)
                row[static_cast<std::size_t>(x)] = '#';
        rows.push_back(std::move(row));
    }
    Json o = Json::object();
    o["Rows"] = std::move(rows);
    return o;
}

std::uint8_t ReadCharset(const Json& v, const Place& at)
{
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "ANSI_CHARSET")
            return ANSI_CHARSET;
        if (s == "DEFAULT_CHARSET")
            return DEFAULT_CHARSET;
        Fail(at, "unknown character set " + Quoted(s) + " (\"ANSI_CHARSET\", \"DEFAULT_CHARSET\" or a number 0 to 255)");
    }
    return ReadIntOf<std::uint8_t>(v, at);
}

Json CharsetJson(std::uint8_t c)
{
    if (c == ANSI_CHARSET)
        return "ANSI_CHARSET";
    if (c == DEFAULT_CHARSET)
        return "DEFAULT_CHARSET";
    return c;
}

using FontStep = std::function<void(TFont&)>;

// The font attribute by attribute, in the written order: each change runs the font's notice.
std::vector<FontStep> ReadFont(const Json& v, const Place& at)
{
    if (!v.is_object())
        WrongType(at, "an object of font attributes", v);
    std::vector<FontStep> steps;
    for (const auto& [key, value] : v.items()) {
        const Place a = At(at, key);
        if (key == "Name") {
            std::string name = ReadText(value, a);
            if (name.empty() || name.size() > TFont::kMaxNameLength)
                Fail(a, "a font name has 1 to " + std::to_string(TFont::kMaxNameLength) + " characters");
            steps.push_back([name](TFont& f) { f.SetName(name); });
        } else if (key == "Height") {
            const auto h = static_cast<int>(ReadInt(value, a, -kMaxFontHeight, kMaxFontHeight));
            steps.push_back([h](TFont& f) { f.SetHeight(h); });
        } else if (key == "Size") {
            const int most = kMaxFontHeight * 72 / kScreenPixelsPerInch;
            const auto s = static_cast<int>(ReadInt(value, a, -most, most));
            steps.push_back([s](TFont& f) { f.SetSize(s); });
        } else if (key == "Color") {
            const TColor c = ReadColor(value, a);
            steps.push_back([c](TFont& f) { f.SetColor(c); });
        } else if (key == "Style") {
            const auto s = ReadSet<TFontStyle>(value, a, kFontStyleNames);
            steps.push_back([s](TFont& f) { f.SetStyle(s); });
        } else if (key == "Charset") {
            const std::uint8_t c = ReadCharset(value, a);
            steps.push_back([c](TFont& f) { f.SetCharset(c); });
        } else if (key == "Pitch") {
            const auto p = ReadEnum<TFontPitch>(value, a, kPitchNames);
            steps.push_back([p](TFont& f) { f.SetPitch(p); });
        } else {
            Fail(a, "unknown font attribute " + Quoted(key) + " (Name, Height, Size, Color, Style, Charset, Pitch)");
        }
    }
    return steps;
}

Json FontJson(const TFont& f)
{
    Json o = Json::object();
    o["Name"] = Utf8FromLatin1(f.Name());
    o["Height"] = f.Height();
    o["Color"] = ColorJson(f.Color());
    o["Style"] = SetJson(f.Style(), kFontStyleNames);
    o["Charset"] = CharsetJson(f.Charset());
    o["Pitch"] = EnumJson(f.Pitch(), kPitchNames);
    return o;
}

// ---------------------------------------------------------------------------------------------
// The properties of the two classes

using Step = std::function<void(TComponent&)>;

enum class Role : std::uint8_t {
    Plain,
    Bounds,       // applied again after the component's last property
    DotDimension, // PixelWidth, PixelHeight: held back until PixelSize when it comes later
    DotSize,      // PixelSize
    Link,         // VEDIridozav: resolved once every component exists
    Script,       // Code
    ScriptLine,   // CurrentLine: held back until Code when it comes later
};

struct Property {
    std::string_view Name;
    Role Kind;
    // The value to save, or nothing to leave the property out.
    std::function<std::optional<Json>(const TComponent&)> Save;
    // Checks the value and returns the step that sets it (none for links).
    std::function<Step(const Json&, const Place&)> Read;
};

const TDotlume& AsDisplay(const TComponent& c) { return static_cast<const TDotlume&>(c); }
TDotlume& AsDisplay(TComponent& c) { return static_cast<TDotlume&>(c); }
const TVEDIridozav& AsAnimator(const TComponent& c) { return static_cast<const TVEDIridozav&>(c); }
TVEDIridozav& AsAnimator(TComponent& c) { return static_cast<TVEDIridozav&>(c); }

template <typename T, auto Get, auto Set>
Property DisplayInt(std::string_view name, long long lo = std::numeric_limits<T>::min(),
                    long long hi = std::numeric_limits<T>::max(), Role kind = Role::Plain)
{
    return {name, kind, [](const TComponent& c) -> std::optional<Json> { return Json(std::invoke(Get, AsDisplay(c))); },
            [lo, hi](const Json& v, const Place& at) -> Step {
                const auto x = static_cast<T>(ReadInt(v, at, lo, hi));
                return [x](TComponent& c) { std::invoke(Set, AsDisplay(c), x); };
            }};
}

template <auto Get, auto Set>
Property DisplayBool(std::string_view name)
{
    return {name, Role::Plain, [](const TComponent& c) -> std::optional<Json> { return Json(std::invoke(Get, AsDisplay(c))); },
            [](const Json& v, const Place& at) -> Step {
                const bool x = ReadBool(v, at);
                return [x](TComponent& c) { std::invoke(Set, AsDisplay(c), x); };
            }};
}

template <typename E, auto Get, auto Set, const auto& Names>
Property DisplayEnum(std::string_view name, Role kind = Role::Plain)
{
    return {name, kind, [](const TComponent& c) -> std::optional<Json> { return EnumJson(std::invoke(Get, AsDisplay(c)), Names); },
            [](const Json& v, const Place& at) -> Step {
                const E x = ReadEnum<E>(v, at, Names);
                return [x](TComponent& c) { std::invoke(Set, AsDisplay(c), x); };
            }};
}

template <auto Get, auto Set>
Property DisplayColor(std::string_view name)
{
    return {name, Role::Plain, [](const TComponent& c) -> std::optional<Json> { return ColorJson(std::invoke(Get, AsDisplay(c))); },
            [](const Json& v, const Place& at) -> Step {
                const TColor x = ReadColor(v, at);
                return [x](TComponent& c) { std::invoke(Set, AsDisplay(c), x); };
            }};
}

// Saved in this order: the place and size, the display's own properties in the order of its
// property table, then the other inherited ones.
const std::vector<Property>& DisplayProperties()
{
    static const std::vector<Property> properties = {
        DisplayInt<int, &TDotlume::Left, &TDotlume::SetLeft>("Left", INT32_MIN, INT32_MAX, Role::Bounds),
        DisplayInt<int, &TDotlume::Top, &TDotlume::SetTop>("Top", INT32_MIN, INT32_MAX, Role::Bounds),
        DisplayInt<int, &TDotlume::Width, &TDotlume::SetWidth>("Width", 0, TGraphicControl::kMaxSurfaceSide, Role::Bounds),
        DisplayInt<int, &TDotlume::Height, &TDotlume::SetHeight>("Height", 0, TGraphicControl::kMaxSurfaceSide, Role::Bounds),
        DisplayInt<std::uint32_t, &TDotlume::AnimationDelay, &TDotlume::SetAnimationDelay>("AnimationDelay"),
        DisplayBool<&TDotlume::AnimationEnabled, &TDotlume::SetAnimationEnabled>("AnimationEnabled"),
        DisplayBool<&TDotlume::AnimationRepeating, &TDotlume::SetAnimationRepeating>("AnimationRepeating"),
        {"Bitmap", Role::Plain, [](const TComponent& c) -> std::optional<Json> { return BitmapJson(AsDisplay(c).Bitmap()); },
         [](const Json& v, const Place& at) -> Step {
             // The stored picture is black and white already: straight into the display's own
             // object, without the setter's conversion and paint.
             auto picture = std::make_shared<const TBitmap>(ReadBitmap(v, at));
             return [picture](TComponent& c) { AsDisplay(c).Bitmap() = *picture; };
         }},
        DisplayEnum<TBitmapCopyMode, &TDotlume::BitmapCopyMode, &TDotlume::SetBitmapCopyMode, kCopyModeNames>("BitmapCopyMode"),
        DisplayEnum<TAnimMode, &TDotlume::BitmapAnimMode, &TDotlume::SetBitmapAnimMode, kAnimModeNames>("BitmapAnimMode"),
        DisplayInt<std::int8_t, &TDotlume::BitmapXOffset, &TDotlume::SetBitmapXOffset>("BitmapXOffset"),
        DisplayInt<std::int8_t, &TDotlume::BitmapYOffset, &TDotlume::SetBitmapYOffset>("BitmapYOffset"),
        DisplayInt<std::int8_t, &TDotlume::BorderSpace, &TDotlume::SetBorderSpace>("BorderSpace"),
        DisplayEnum<TLCDBorder, &TDotlume::BorderStyle, &TDotlume::SetBorderStyle, kBorderNames>("BorderStyle"),
        DisplayColor<&TDotlume::Color, &TDotlume::SetColor>("Color"),
        DisplayEnum<TDisplayMode, &TDotlume::DisplayMode, &TDotlume::SetDisplayMode, kDisplayModeNames>("DisplayMode"),
        {"Font", Role::Plain, [](const TComponent& c) -> std::optional<Json> { return FontJson(AsDisplay(c).Font()); },
         [](const Json& v, const Place& at) -> Step {
             return [steps = ReadFont(v, at)](TComponent& c) {
                 for (const auto& s : steps)
                     s(AsDisplay(c).Font());
             };
         }},
        DisplayInt<std::int8_t, &TDotlume::Intensity, &TDotlume::SetIntensity>("Intensity"),
        {"VEDIridozav", Role::Link,
         [](const TComponent& c) -> std::optional<Json> {
             const TVEDIridozav* a = AsDisplay(c).VEDIridozav();
             if (!a)
                 return Json(nullptr);
             if (a->Name().empty())
                 throw EDescriptionError(c.Name() + ".VEDIridozav: the linked animator has no name to save");
             return Json(a->Name());
         },
         nullptr},
        {"Lines", Role::Plain,
         [](const TComponent& c) -> std::optional<Json> {
             Json a = Json::array();
             for (const auto& line : AsDisplay(c).Lines().Items())
                 a.push_back(Utf8FromLatin1(line));
             return a;
         },
         [](const Json& v, const Place& at) -> Step {
             return [lines = ReadTexts(v, at)](TComponent& c) { AsDisplay(c).Lines().SetStrings(lines); };
         }},
        DisplayEnum<TAnimMode, &TDotlume::LinesAnimMode, &TDotlume::SetLinesAnimMode, kAnimModeNames>("LinesAnimMode"),
        DisplayInt<std::int8_t, &TDotlume::LinesXOffset, &TDotlume::SetLinesXOffset>("LinesXOffset"),
        DisplayInt<std::int8_t, &TDotlume::LinesYOffset, &TDotlume::SetLinesYOffset>("LinesYOffset"),
        // 0 or less would be refused by the setter with a message box.
        DisplayInt<std::int8_t, &TDotlume::PixelHeight, &TDotlume::SetPixelHeight>("PixelHeight", 1, INT8_MAX, Role::DotDimension),
        DisplayColor<&TDotlume::PixelOff, &TDotlume::SetPixelOff>("PixelOff"),
        DisplayEnum<TPixelShape, &TDotlume::PixelShape, &TDotlume::SetPixelShape, kPixelShapeNames>("PixelShape"),
        DisplayEnum<TPixelSize, &TDotlume::PixelSize, &TDotlume::SetPixelSize, kPixelSizeNames>("PixelSize", Role::DotSize),
        DisplayInt<std::int8_t, &TDotlume::PixelSpacing, &TDotlume::SetPixelSpacing>("PixelSpacing"),
        DisplayInt<std::int8_t, &TDotlume::PixelWidth, &TDotlume::SetPixelWidth>("PixelWidth", 1, INT8_MAX, Role::DotDimension),
        {"SpecialEffects", Role::Plain,
         [](const TComponent& c) -> std::optional<Json> { return SetJson(AsDisplay(c).SpecialEffects(), kEffectNames); },
         [](const Json& v, const Place& at) -> Step {
             const auto x = ReadSet<TSpecialEffect>(v, at, kEffectNames);
             return [x](TComponent& c) { AsDisplay(c).SetSpecialEffects(x); };
         }},
        DisplayBool<&TDotlume::Enabled, &TDotlume::SetEnabled>("Enabled"),
        DisplayBool<&TDotlume::Visible, &TDotlume::SetVisible>("Visible"),
        DisplayBool<&TDotlume::ShowHint, &TDotlume::SetShowHint>("ShowHint"),
        {"Hint", Role::Plain, [](const TComponent& c) -> std::optional<Json> { return Utf8FromLatin1(AsDisplay(c).Hint()); },
         [](const Json& v, const Place& at) -> Step {
             return [hint = ReadText(v, at)](TComponent& c) { AsDisplay(c).SetHint(hint); };
         }},
        DisplayInt<int, &TDotlume::Tag, &TDotlume::SetTag>("Tag", INT32_MIN, INT32_MAX),
    };
    return properties;
}

const std::vector<Property>& AnimatorProperties()
{
    static const std::vector<Property> properties = {
        {"Code", Role::Script,
         [](const TComponent& c) -> std::optional<Json> {
             const TStrings& code = AsAnimator(c).Code();
             if (code.Count() == 0)
                 return std::nullopt;
             Json a = Json::array();
             for (const auto& line : code.Items())
                 a.push_back(Utf8FromLatin1(line));
             return a;
         },
         [](const Json& v, const Place& at) -> Step {
             return [lines = ReadTexts(v, at)](TComponent& c) { AsAnimator(c).Code().SetStrings(lines); };
         }},
        {"CodeErrorFound", Role::Plain,
         [](const TComponent& c) -> std::optional<Json> { return Json(AsAnimator(c).CodeErrorFound()); },
         [](const Json& v, const Place& at) -> Step {
             const bool x = ReadBool(v, at);
             return [x](TComponent& c) { AsAnimator(c).SetCodeErrorFound(x); };
         }},
        {"CurrentLine", Role::ScriptLine,
         [](const TComponent& c) -> std::optional<Json> { return Json(AsAnimator(c).CurrentLine()); },
         [](const Json& v, const Place& at) -> Step {
             const auto x = ReadIntOf<std::int16_t>(v, at);
             return [x](TComponent& c) { AsAnimator(c).SetCurrentLine(x); };
         }},
    };
    return properties;
}

enum class Class : std::uint8_t { Display, Animator };

constexpr std::string_view ClassName(Class k) { return k == Class::Display ? "TDotlume" : "TVEDIridozav"; }

std::optional<Class> ClassOf(const TComponent& c)
{
    if (dynamic_cast<const TDotlume*>(&c))
        return Class::Display;
    if (dynamic_cast<const TVEDIridozav*>(&c))
        return Class::Animator;
    return std::nullopt;
}

const std::vector<Property>& PropertiesOf(Class k) { return k == Class::Display ? DisplayProperties() : AnimatorProperties(); }

const Property* FindProperty(Class k, std::string_view name)
{
    for (const auto& p : PropertiesOf(k))
        if (p.Name == name)
            return &p;
    return nullptr;
}

[[noreturn]] void UnknownProperty(const Place& at, Class k, std::string_view name)
{
    std::string all;
    for (const auto& p : PropertiesOf(k))
        all += (all.empty() ? "" : ", ") + std::string(p.Name);
    Fail(at, "unknown property " + Quoted(name) + " of " + std::string(ClassName(k)) + " (" + all + ")");
}

// ---------------------------------------------------------------------------------------------
// Parsing, with the place of a syntax error

// Follows the parser to say where it stands: the component and property of an error, and
// duplicate keys, which the parser itself would quietly merge.
class ParseTracker {
public:
    explicit ParseTracker(Place base, bool componentList) : base_(std::move(base)), list_(componentList) {}

    bool operator()(int, Json::parse_event_t event, Json& parsed)
    {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            Enter();
            if (frames_.size() >= kMaxNesting)
                Fail(Here(), "nested more than " + std::to_string(kMaxNesting) + " levels deep");
            frames_.push_back({event == Json::parse_event_t::array_start, 0, {}, {}});
            if (list_ && frames_.size() == 3)
                name_.clear();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            frames_.pop_back();
            break;
        case Json::parse_event_t::key: {
            Frame& f = frames_.back();
            f.Key = parsed.get<std::string>();
            if (!f.Keys.insert(f.Key).second)
                Fail(Here(), "the key " + Quoted(f.Key) + " stands twice in one object");
            break;
        }
        case Json::parse_event_t::value:
            Enter();
            if (list_ && frames_.size() == 3 && frames_[2].Key == "name" && parsed.is_string())
                name_ = parsed.get<std::string>();
            break;
        }
        return true;
    }

    // The component and property the parser is in, and the JSON path it has reached.
    Place Here() const
    {
        Place p = base_;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            if (f.Array) {
                if (f.Count > 0)
                    p.Where += "/" + std::to_string(f.Count - 1);
            } else if (!f.Key.empty()) {
                p.Where += "/" + PointerToken(f.Key);
            }
        }
        if (list_ && frames_.size() >= 3 && frames_[1].Array && frames_[1].Count > 0)
            p.Component = name_.empty() ? "component " + std::to_string(frames_[1].Count - 1) : name_;
        if (list_ && frames_.size() >= 4 && frames_[2].Key == "properties")
            p.Property = frames_[3].Key;
        return p;
    }

private:
    struct Frame {
        bool Array;
        std::size_t Count; // elements of an array entered so far
        std::string Key;
        std::set<std::string> Keys;
    };

    void Enter()
    {
        if (!frames_.empty() && frames_.back().Array)
            ++frames_.back().Count;
    }

    Place base_;
    bool list_;
    std::vector<Frame> frames_;
    std::string name_;
};

Json Parse(std::string_view text, const Place& base, bool componentList)
{
    if (text.size() > kMaxDescriptionSize)
        Fail({base.Component, base.Property, "the start"},
             "the text is " + std::to_string(text.size()) + " bytes long, more than the " +
                 std::to_string(kMaxDescriptionSize) + " allowed");
    ParseTracker tracker(base, componentList);
    try {
        return Json::parse(text.begin(), text.end(),
                           [&tracker](int depth, Json::parse_event_t e, Json& parsed) { return tracker(depth, e, parsed); });
    } catch (const Json::parse_error& e) {
        // The parser counts the byte it stopped at from 1.
        const std::size_t stop = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < stop; ++i)
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        std::string detail = e.what();
        const auto colon = detail.find(": ", detail.find("parse error"));
        if (colon != std::string::npos)
            detail.erase(0, colon + 2);
        Place at = tracker.Here();
        at.Where = "line " + std::to_string(line) + ", column " + std::to_string(stop - lineStart + 1);
        Fail(at, detail.starts_with("syntax error") ? detail : "syntax error: " + detail);
    } catch (const Json::out_of_range&) {
        // A number beyond what a double holds, such as 1e999.
        Fail(tracker.Here(), "a number is too large");
    } catch (const Json::exception& e) {
        std::string detail = e.what();
        if (const auto end = detail.find("] "); end != std::string::npos)
            detail.erase(0, end + 2);
        Fail(tracker.Here(), detail);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading a description into steps

struct PlannedStep {
    Place At;
    Step Run;
};

struct Link {
    Place At;
    std::string Target;          // empty: no animator
    TComponent* Outside = nullptr; // the animator when it is not one of the description's
};

struct ComponentPlan {
    std::string Name;
    Class Kind = Class::Display;
    Place At;
    TComponent* Existing = nullptr;
    std::vector<PlannedStep> Steps;
    std::optional<Link> LinkTo;
};

bool IsIdentifier(std::string_view s)
{
    if (s.empty() || s.size() > 255 || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Turns one component's properties into steps in the order they will run.
void PlanProperties(ComponentPlan& plan, const Json& props, const Place& propsAt)
{
    if (!props.is_object())
        WrongType(propsAt, "an object of properties", props);
    // The property that others wait for: PixelSize for a display, Code for an animator.
    const bool leaderLater = props.contains(plan.Kind == Class::Display ? "PixelSize" : "Code");
    bool leaderDone = false;
    std::vector<PlannedStep> held, bounds;
    for (const auto& [key, value] : props.items()) {
        Place at = At(propsAt, key);
        at.Property = key;
        const Property* p = FindProperty(plan.Kind, key);
        if (!p)
            UnknownProperty(at, plan.Kind, key);
        if (p->Kind == Role::Link) {
            Link link{at, {}, nullptr};
            if (!value.is_null()) {
                link.Target = ReadText(value, at);
                if (!IsIdentifier(link.Target))
                    Fail(at, "expected the name of an animator, or null for none");
            }
            plan.LinkTo = link;
            continue;
        }
        PlannedStep step{at, p->Read(value, at)};
        switch (p->Kind) {
        case Role::DotDimension:
        case Role::ScriptLine:
            if (leaderLater && !leaderDone) {
                held.push_back(std::move(step));
                continue;
            }
            break;
        case Role::DotSize:
        case Role::Script:
            plan.Steps.push_back(std::move(step));
            leaderDone = true;
            for (auto& h : held)
                plan.Steps.push_back(std::move(h));
            held.clear();
            continue;
        case Role::Bounds:
            bounds.push_back(step);
            break;
        default:
            break;
        }
        plan.Steps.push_back(std::move(step));
    }
    for (auto& b : bounds)
        plan.Steps.push_back(std::move(b));
}

TComponent* FindOutside(const std::string& name, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    if (auto it = existing.find(name); it != existing.end() && it->second)
        return it->second;
    return owner ? owner->FindComponent(name) : nullptr;
}

std::vector<ComponentPlan> PlanDescription(const Json& doc, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    const Place top{};
    if (!doc.is_object())
        WrongType(top, "an object with \"components\"", doc);
    for (const auto& [key, value] : doc.items())
        if (key != "components")
            Fail(At(top, key), "unknown key " + Quoted(key) + " (only \"components\")");
    if (!doc.contains("components"))
        Fail(top, "the description has no \"components\"");
    const Place listAt = At(top, "components");
    const Json& list = doc["components"];
    if (!list.is_array())
        WrongType(listAt, "an array of components", list);

    std::vector<ComponentPlan> plans;
    std::map<std::string, Class> classes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Place at = At(listAt, i);
        at.Component = "component " + std::to_string(i);
        const Json& c = list[i];
        if (!c.is_object())
            WrongType(at, "an object with \"name\", \"class\" and \"properties\"", c);
        for (const auto& [key, value] : c.items())
            if (key != "name" && key != "class" && key != "properties")
                Fail(At(at, key), "unknown key " + Quoted(key) + " (\"name\", \"class\", \"properties\")");
        if (!c.contains("name"))
            Fail(at, "the component has no \"name\"");
        if (!c["name"].is_string() || !IsIdentifier(c["name"].get_ref<const std::string&>()))
            Fail(At(at, "name"), "a component name is a string of letters, digits and '_', not starting with a digit");
        ComponentPlan plan;
        plan.Name = c["name"].get<std::string>();
        at.Component = plan.Name;
        plan.At = at;
        if (classes.count(plan.Name))
            Fail(At(at, "name"), "the name " + Quoted(plan.Name) + " is given to two components");
        if (!c.contains("class"))
            Fail(at, "the component has no \"class\"");
        const Json& cls = c["class"];
        if (!cls.is_string())
            WrongType(At(at, "class"), "a class name", cls);
        if (cls == "TDotlume")
            plan.Kind = Class::Display;
        else if (cls == "TVEDIridozav")
            plan.Kind = Class::Animator;
        else
            Fail(At(at, "class"), "unknown class " + Quoted(cls.get<std::string>()) + " (TDotlume or TVEDIridozav)");
        classes[plan.Name] = plan.Kind;

        if (auto it = existing.find(plan.Name); it != existing.end() && it->second) {
            plan.Existing = it->second;
            if (ClassOf(*plan.Existing) != plan.Kind)
                Fail(At(at, "class"), "the existing component " + Quoted(plan.Name) + " is no " + std::string(ClassName(plan.Kind)));
        } else if (owner && owner->FindComponent(plan.Name)) {
            Fail(At(at, "name"), "a component named " + Quoted(plan.Name) + " already exists");
        }
        if (c.contains("properties"))
            PlanProperties(plan, c["properties"], At(at, "properties"));
        plans.push_back(std::move(plan));
    }

    for (auto& plan : plans) {
        if (!plan.LinkTo || plan.LinkTo->Target.empty())
            continue;
        Link& link = *plan.LinkTo;
        if (auto it = classes.find(link.Target); it != classes.end()) {
            if (it->second != Class::Animator)
                Fail(link.At, Quoted(link.Target) + " is a " + std::string(ClassName(it->second)) + ", not a TVEDIridozav");
            continue;
        }
        link.Outside = FindOutside(link.Target, owner, existing);
        if (!link.Outside)
            Fail(link.At, "no component is named " + Quoted(link.Target));
        if (!dynamic_cast<TVEDIridozav*>(link.Outside))
            Fail(link.At, Quoted(link.Target) + " is not a TVEDIridozav");
    }
    return plans;
}

// ---------------------------------------------------------------------------------------------
// Running the steps

// Gives a rehearsal copy the state of the real component, so that the steps meet what they
// will meet for real. The link is copied too: a linked display paints through its animator's
// state no differently, and the copy lets go of the link when it is destroyed.
void CopyState(const TComponent& from, TComponent& to)
{
    if (auto* s = dynamic_cast<const TDotlume*>(&from)) {
        auto& d = AsDisplay(to);
        d.SetPixelSize(s->PixelSize());
        if (s->PixelWidth() >= 1)
            d.SetPixelWidth(s->PixelWidth());
        if (s->PixelHeight() >= 1)
            d.SetPixelHeight(s->PixelHeight());
        d.SetPixelSpacing(s->PixelSpacing());
        d.SetPixelShape(s->PixelShape());
        d.SetPixelOff(s->PixelOff());
        d.SetBorderSpace(s->BorderSpace());
        d.SetBorderStyle(s->BorderStyle());
        d.SetColor(s->Color());
        d.SetDisplayMode(s->DisplayMode());
        d.SetIntensity(s->Intensity());
        d.SetLinesAnimMode(s->LinesAnimMode());
        d.SetLinesXOffset(s->LinesXOffset());
        d.SetLinesYOffset(s->LinesYOffset());
        d.SetBitmapCopyMode(s->BitmapCopyMode());
        d.SetBitmapAnimMode(s->BitmapAnimMode());
        d.SetBitmapXOffset(s->BitmapXOffset());
        d.SetBitmapYOffset(s->BitmapYOffset());
        d.SetSpecialEffects(s->SpecialEffects());
        d.SetFont(s->Font());
        d.SetLines(s->Lines());
        d.Bitmap() = s->Bitmap();
        d.SetAnimationDelay(s->AnimationDelay());
        d.SetAnimationRepeating(s->AnimationRepeating());
        d.SetEnabled(s->Enabled());
        d.SetVisible(s->Visible());
        d.SetShowHint(s->ShowHint());
        d.SetHint(s->Hint());
        d.SetTag(s->Tag());
        d.SetBounds(s->Left(), s->Top(), s->Width(), s->Height());
        d.SetVEDIridozav(s->VEDIridozav());
        d.SetAnimationEnabled(s->AnimationEnabled());
    } else if (auto* a = dynamic_cast<const TVEDIridozav*>(&from)) {
        auto& d = AsAnimator(to);
        d.Code().SetStrings(a->Code().Items());
        d.SetCodeErrorFound(a->CodeErrorFound());
        d.SetCurrentLine(a->CurrentLine());
    }
}

TComponent* NewComponent(Class k, TComponent* owner)
{
    if (k == Class::Display)
        return new TDotlume(owner);
    return new TVEDIridozav(owner);
}

// Runs a step; an error of a setter is reported at the step's place.
void RunStep(const PlannedStep& s, TComponent& c)
{
    try {
        s.Run(c);
    } catch (const EDescriptionError&) {
        throw;
    } catch (const std::exception& e) {
        Fail(s.At, e.what());
    }
}

void RunLink(const ComponentPlan& plan, TComponent& c, const std::map<std::string, TComponent*>& byName)
{
    const Link& link = *plan.LinkTo;
    TVEDIridozav* target = nullptr;
    if (!link.Target.empty()) {
        auto it = byName.find(link.Target);
        target = static_cast<TVEDIridozav*>(it != byName.end() ? it->second : link.Outside);
    }
    try {
        AsDisplay(c).SetVEDIridozav(target);
    } catch (const std::exception& e) {
        Fail(link.At, e.what());
    }
}

// Runs every step on temporary components; throws what the real run would meet.
void Rehearse(const std::vector<ComponentPlan>& plans)
{
    std::vector<std::unique_ptr<TComponent>> temps;
    std::map<std::string, TComponent*> byName;
    for (const auto& plan : plans) {
        try {
            temps.emplace_back(NewComponent(plan.Kind, nullptr));
            if (plan.Existing)
                CopyState(*plan.Existing, *temps.back());
        } catch (const std::exception& e) {
            Fail(plan.At, e.what());
        }
        byName[plan.Name] = temps.back().get();
        for (const auto& s : plan.Steps)
            RunStep(s, *temps.back());
    }
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (plans[i].LinkTo)
            RunLink(plans[i], *temps[i], byName);
}

std::vector<TComponent*> Apply(const std::vector<ComponentPlan>& plans, TComponent* owner)
{
    std::vector<TComponent*> result, created;
    std::map<std::string, TComponent*> byName;
    try {
        for (const auto& plan : plans) {
            TComponent* c = plan.Existing;
            if (!c) {
                c = NewComponent(plan.Kind, owner);
                created.push_back(c);
                c->SetName(plan.Name);
            }
            result.push_back(c);
            byName[plan.Name] = c;
            for (const auto& s : plan.Steps)
                RunStep(s, *c);
        }
        for (std::size_t i = 0; i < plans.size(); ++i)
            if (plans[i].LinkTo)
                RunLink(plans[i], *result[i], byName);
    } catch (const std::exception& e) {
        // Only what the rehearsal could not foresee (memory running out) gets here.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            delete *it;
        if (dynamic_cast<const EDescriptionError*>(&e))
            throw;
        throw EDescriptionError(std::string("description: ") + e.what());
    }
    return result;
}

Json SaveComponent(const TComponent& c, Class k)
{
    Json props = Json::object();
    for (const auto& p : PropertiesOf(k))
        if (auto v = p.Save(c))
            props[std::string(p.Name)] = std::move(*v);
    Json o = Json::object();
    o["name"] = c.Name();
    o["class"] = std::string(ClassName(k));
    o["properties"] = std::move(props);
    return o;
}

} // namespace

std::vector<TComponent*> LoadDescription(std::string_view text, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    const Json doc = Parse(text, Place{}, true);
    const std::vector<ComponentPlan> plans = PlanDescription(doc, owner, existing);
    // The rehearsal meets what the real run meets only on the same services.
    const TServicesScope scope(owner ? owner->SharedServices() : SharedCurrentServices());
    Rehearse(plans);
    return Apply(plans, owner);
}

std::string SaveDescription(const std::vector<const TComponent*>& components)
{
    Json list = Json::array();
    std::set<std::string> names;
    for (const TComponent* c : components) {
        if (!c)
            throw EDescriptionError("description: a component to save is missing");
        const auto k = ClassOf(*c);
        if (!k)
            throw EDescriptionError("description: " + (c->Name().empty() ? std::string("a component") : c->Name()) +
                                    " is neither a TDotlume nor a TVEDIridozav");
        if (!IsIdentifier(c->Name()))
            throw EDescriptionError("description: a " + std::string(ClassName(*k)) + " without a usable name (" +
                                    Quoted(Utf8FromLatin1(c->Name())) + ") cannot be saved");
        if (!names.insert(c->Name()).second)
            throw EDescriptionError("description: two components to save are named " + Quoted(c->Name()));
        list.push_back(SaveComponent(*c, *k));
    }
    Json doc = Json::object();
    doc["components"] = std::move(list);
    return doc.dump(2) + "\n";
}

void SetDescribedProperty(TComponent& component, std::string_view property, std::string_view jsonValue)
{
    const Place at{component.Name(), std::string(property), "/" + PointerToken(property)};
    const auto k = ClassOf(component);
    if (!k)
        Fail(at, "the component is neither a TDotlume nor a TVEDIridozav");
    const Property* p = FindProperty(*k, property);
    if (!p)
        UnknownProperty(at, *k, property);
    const Json value = Parse(jsonValue, at, false);

    ComponentPlan plan;
    plan.Name = component.Name();
    plan.Kind = *k;
    plan.At = at;
    plan.Existing = &component;
    if (p->Kind == Role::Link) {
        Link link{at, {}, nullptr};
        if (!value.is_null()) {
            link.Target = ReadText(value, at);
            link.Outside = component.Owner() ? component.Owner()->FindComponent(link.Target) : nullptr;
            if (!link.Outside)
                Fail(at, "no component is named " + Quoted(link.Target));
            if (!dynamic_cast<TVEDIridozav*>(link.Outside))
                Fail(at, Quoted(link.Target) + " is not a TVEDIridozav");
        }
        plan.LinkTo = link;
    } else {
        plan.Steps.push_back({at, p->Read(value, at)});
    }
    const std::vector<ComponentPlan> plans{plan};
    const TServicesScope scope(component);
    Rehearse(plans);
    if (plan.LinkTo)
        RunLink(plan, component, {});
    else
        RunStep(plan.Steps.front(), component);
}

} // namespace dotlume
