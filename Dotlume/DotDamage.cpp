// Which dots changed from one paint to the next.

#include "Dotlume/Stages.h"

#include <algorithm>
#include <bit>

namespace dotlume {

namespace {

// The first and the last column of row y where the one-bit states differ, inside [left, right).
bool ChangedBits(const TBitmap& was, const TBitmap& now, int y, int left, int right, int& first, int& last)
{
    const std::uint8_t* a = was.ScanLine(y);
    const std::uint8_t* b = now.ScanLine(y);
    const int i0 = left >> 3, i1 = (right - 1) >> 3;
    int i = i0;
    while (i <= i1 && a[i] == b[i])
        ++i;
    if (i > i1)
        return false;
    int j = i1;
    while (a[j] == b[j])
        --j;
    // Column 8i + k is bit 7 - k of byte i.
    first = std::max(left, 8 * i + std::countl_zero(static_cast<std::uint8_t>(a[i] ^ b[i])));
    last = std::min(right - 1, 8 * j + 7 - std::countr_zero(static_cast<std::uint8_t>(a[j] ^ b[j])));
    return first <= last;
}

bool ChangedLevels(const TDotLevels& was, const TDotLevels& now, int y, int left, int right, int& first, int& last)
{
    const std::uint8_t* a = was.Row(y);
    const std::uint8_t* b = now.Row(y);
    const auto [pa, pb] = std::mismatch(a + left, a + right, b + left);
    if (pa == a + right)
        return false;
    first = static_cast<int>(pa - a);
    last = right - 1;
    while (a[last] == b[last])
        --last;
    return true;
}

} // namespace

TRect ChangedDots(const TDotStates& was, const TDotStates& now, const TRect& within)
{
    const TBitmap& a = *was.Bits;
    const TBitmap& b = *now.Bits;
    const TRect r = within.Intersected({0, 0, std::min(a.Width(), b.Width()), std::min(a.Height(), b.Height())});
    if (a.Width() != b.Width() || a.Height() != b.Height() || !was.Levels != !now.Levels)
        return within; // nothing to compare with
    if (r.IsEmpty())
        return {};
    TRect changed;
    for (int y = r.Top; y < r.Bottom; ++y) {
        int first = 0, last = 0;
        const bool differs = now.Levels ? ChangedLevels(*was.Levels, *now.Levels, y, r.Left, r.Right, first, last)
                                        : ChangedBits(a, b, y, r.Left, r.Right, first, last);
        if (differs)
            changed = changed.United({first, y, last + 1, y + 1});
    }
    return changed;
}

} // namespace dotlume
