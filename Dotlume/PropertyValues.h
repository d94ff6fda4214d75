#pragma once
// The readers and writers of property values in their JSON form (see Dotlume/Properties.h), for
// bindings that convert values of their own language to and from it. A reader checks a value and
// raises EPropertyValue with the place inside it, a JSON pointer such as "/Color" ("" for the
// value itself, where is prefixed); a writer gives the value as a save writes it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/Properties.h"

namespace dotlume::values {

// A bitmap is at most this many pixels across and down.
constexpr int kMaxBitmapSide = 4096;
// A font is at most this many pixels high, either sign.
constexpr int kMaxFontHeight = 400;

// For messages: a long key or text is cut to its start, followed by "...". JSON pointers: a
// key escaped as a token, and where plus one step.
std::string Shortened(std::string_view s);
std::string PointerToken(std::string_view key);
std::string Pointer(const std::string& where, std::string_view key);
std::string Pointer(const std::string& where, std::size_t index);

std::string Quoted(std::string_view s);

// The names nearest a misspelt one (case, a swap, a letter or two), when one or two are.
std::vector<std::string_view> NearNames(std::string_view name, std::span<const std::string_view> names);
// What follows an unknown name in a message: "did you mean "X"?" when one is near, else the
// names after before, joined by separator, when they are few; "" otherwise.
std::string NameHint(std::string_view name, std::span<const std::string_view> names, std::string_view before = "one of ",
                     std::string_view separator = ", ");
// "an integer", "a string", ... for messages.
std::string KindOf(const TJson& v);
[[noreturn]] void Refuse(const std::string& where, const std::string& problem);
[[noreturn]] void WrongType(const std::string& where, const std::string& expected, const TJson& v);

long long ReadInt(const TJson& v, const std::string& where, long long lo, long long hi);
bool ReadBool(const TJson& v, const std::string& where);

// UTF-8 in the value, 8-bit in the result.
std::string ReadText(const TJson& v, const std::string& where);
std::vector<std::string> ReadTexts(const TJson& v, const std::string& where);
TJson TextJson(std::string_view text);
TJson TextsJson(const std::vector<std::string>& lines);

std::size_t ReadName(const TJson& v, const std::string& where, TEnumNames names);
TJson NameJson(std::size_t index, TEnumNames names);

template <typename E>
E ReadEnum(const TJson& v, const std::string& where)
{
    return static_cast<E>(ReadName(v, where, EnumNames(E{})));
}

template <typename E>
TJson EnumJson(E e)
{
    return NameJson(static_cast<std::size_t>(e), EnumNames(E{}));
}

template <typename E>
TSet<E> ReadSet(const TJson& v, const std::string& where)
{
    if (!v.is_array())
        WrongType(where, "an array of names", v);
    TSet<E> set;
    for (std::size_t i = 0; i < v.size(); ++i)
        set += ReadEnum<E>(v[i], Pointer(where, i));
    return set;
}

template <typename E>
TJson SetJson(TSet<E> set)
{
    const TEnumNames names = EnumNames(E{});
    TJson a = TJson::array();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (set.contains(static_cast<E>(i)))
            a.push_back(std::string(names[i]));
    return a;
}

// A colour name ("clLime", "clBtnFace"), a number 0x00BBGGRR (or its text "0x0000FF00"), or
// "#RRGGBB" as the web writes it.
TColor ReadColor(const TJson& v, const std::string& where);
TJson ColorJson(TColor c);

TBitmap ReadBitmap(const TJson& v, const std::string& where);
TJson BitmapJson(const TBitmap& b);

// The font attribute by attribute, in the written order.
using TFontWrite = std::function<void(TFont&)>;
std::vector<TFontWrite> ReadFont(const TJson& v, const std::string& where);
TJson FontJson(const TFont& f);

} // namespace dotlume::values
