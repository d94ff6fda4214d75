#pragma once
// Small value types shared by the whole platform layer.

#if __cplusplus < 202002L
#error "Dotlume needs C++20 (-std=c++20)"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>

namespace dotlume {

// The names of an enumeration's values, in order.
using TEnumNames = std::span<const std::string_view>;

// The names of the values from 0 to Last: a value without its name, or a name without its
// value, does not compile.
template <auto Last, std::size_t N>
constexpr TEnumNames NamesUpTo(const std::string_view (&names)[N])
{
    static_assert(N == static_cast<std::size_t>(Last) + 1, "one name for every value");
    return names;
}

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr TRect Intersected(const TRect& o) const
    {
        return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
                std::min(Bottom, o.Bottom)};
    }
    // The smallest rectangle that holds both; an empty one adds nothing.
    constexpr TRect United(const TRect& o) const
    {
        if (o.IsEmpty())
            return *this;
        if (IsEmpty())
            return o;
        return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right), std::max(Bottom, o.Bottom)};
    }
    constexpr TRect Translated(int dx, int dy) const
    {
        return {Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// A set of up to eight enumeration values, stored in one byte: member n is bit n.
template <typename E>
class TSet {
    static_assert(std::is_enum_v<E>);

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E m : members)
            bits_ |= Bit(m);
    }
    static constexpr TSet FromBits(std::uint8_t bits)
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }

    constexpr bool contains(E m) const { return (bits_ & Bit(m)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint8_t bits() const { return bits_; }

    constexpr TSet operator+(E m) const { return FromBits(bits_ | Bit(m)); }
    constexpr TSet operator-(E m) const { return FromBits(bits_ & ~Bit(m)); }
    constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr TSet& operator+=(E m) { bits_ |= Bit(m); return *this; }
    constexpr TSet& operator-=(E m) { bits_ &= ~Bit(m); return *this; }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    static constexpr std::uint8_t Bit(E m) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m)); }
    std::uint8_t bits_ = 0;
};

// The platform's MulDiv: a * b / c rounded half away from zero, in 64-bit intermediate; -1 when
// c is 0 or the result does not fit an int.
constexpr int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = c < 0 ? -static_cast<long long>(c) : c;
    const long long s = (p < 0) != (c < 0) ? -1 : 1;
    const long long m = p < 0 ? -p : p;
    const long long r = s * ((m + q / 2) / q);
    if (r < -2147483647LL - 1 || r > 2147483647LL)
        return -1;
    return static_cast<int>(r);
}

} // namespace dotlume
