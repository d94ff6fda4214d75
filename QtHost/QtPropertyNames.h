#pragma once
// How the display's table properties are named and typed as Qt properties. Shared by the
// generator, which runs without Qt, and the tests, which check the hosts against the table.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/Properties.h"

namespace dotlume::qtnames {

// Properties that QWidget or QQuickItem already have under the lower-case name: the table's
// property is published as displayX beside them.
inline bool ClashesWithHost(std::string_view lowered)
{
    static constexpr std::string_view kHostNames[] = {"left", "top", "width", "height", "x", "y", "z",
                                                      "enabled", "visible", "font", "opacity", "state",
                                                      "scale", "rotation", "clip", "focus", "parent"};
    for (std::string_view n : kHostNames)
        if (n == lowered)
            return true;
    return false;
}

// The leading capitals in lower case, but the last of several when a word follows it:
// PixelSize gives pixelSize, VEDIridozav vedIridozav.
inline std::string LowerCamel(std::string_view name)
{
    std::string s(name);
    std::size_t run = 0;
    while (run < s.size() && std::isupper(static_cast<unsigned char>(s[run])))
        ++run;
    if (run > 1 && run < s.size())
        --run;
    for (std::size_t i = 0; i < std::max<std::size_t>(run, 1) && i < s.size(); ++i)
        s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

inline std::string QtName(std::string_view tableName)
{
    const std::string lowered = LowerCamel(tableName);
    if (!ClashesWithHost(lowered))
        return lowered;
    return "display" + std::string(tableName);
}

// The font's colour has no place in QFont: it is a property of its own, "fontColor".
inline std::string FontColorName(std::string_view tableName)
{
    return LowerCamel(tableName) + "Color";
}

// An enumeration becomes a Qt enum when every value name is an identifier (themes are named
// "led-amber" and stay text).
inline bool IsQtEnum(const TPropertyInfo& p)
{
    if (p.Kind != TPropertyKind::Enumeration && p.Kind != TPropertyKind::Set)
        return false;
    for (std::string_view n : p.ValueNames)
        if (!IsIdentifier(n))
            return false;
    return true;
}

inline bool FitsInt(const TPropertyInfo& p)
{
    return p.Min >= std::numeric_limits<int>::min() && p.Max <= std::numeric_limits<int>::max();
}

inline bool SameNames(TEnumNames a, TEnumNames b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The Qt enum of an enumeration: named for the properties that share its values (the longest
// common tail that starts a word: BitmapAnimMode and LinesAnimMode give AnimMode); a set's
// flags type is the property's name and its enum that name without the plural s.
inline std::string EnumName(const TClassInfo& cls, const TPropertyInfo& p)
{
    if (p.Kind == TPropertyKind::Set) {
        std::string n(p.Name);
        if (n.size() > 1 && n.back() == 's')
            n.pop_back();
        return n;
    }
    std::string tail(p.Name);
    for (const TPropertyInfo& q : cls.Properties) {
        if (&q == &p || q.Kind != TPropertyKind::Enumeration || !SameNames(q.ValueNames, p.ValueNames))
            continue;
        std::size_t n = 0;
        while (n < tail.size() && n < q.Name.size() && tail[tail.size() - 1 - n] == q.Name[q.Name.size() - 1 - n])
            ++n;
        tail = tail.substr(tail.size() - n);
        while (!tail.empty() && !std::isupper(static_cast<unsigned char>(tail[0])))
            tail.erase(0, 1);
    }
    return tail.empty() ? std::string(p.Name) : tail;
}

inline std::string FlagsName(const TPropertyInfo& p) { return std::string(p.Name); }

} // namespace dotlume::qtnames
