#pragma once
// A row of a one-bit image: the leftmost pixel in the most significant bit of the first byte,
// a 1 bit white, a 0 bit black.

#include <cstdint>

namespace dotlume {

constexpr std::uint8_t BitMask(int x) { return static_cast<std::uint8_t>(0x80u >> (x & 7)); }

inline bool IsWhiteBit(const std::uint8_t* row, int x) { return (row[x >> 3] & BitMask(x)) != 0; }

inline void SetBit(std::uint8_t* row, int x, bool white)
{
    if (white)
        row[x >> 3] |= BitMask(x);
    else
        row[x >> 3] &= static_cast<std::uint8_t>(~BitMask(x));
}

} // namespace dotlume
