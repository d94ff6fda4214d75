#pragma once
// Helpers for the graphic controller tests: pictures as rows of '#' and '.', cut to a corner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Devices/GraphicDevice.h"

namespace dotlume::devices::test {

// The top-left w x h dots of a picture as ASCII rows.
inline std::vector<std::string> Corner(const TDotPicture& p, int w, int h)
{
    std::vector<std::string> rows = p.Ascii();
    rows.resize(static_cast<std::size_t>(h));
    for (auto& r : rows)
        r.resize(static_cast<std::size_t>(w));
    return rows;
}

// The codes of the warnings kept, in order.
inline std::vector<TDeviceWarningCode> Codes(const TDeviceWarnings& w)
{
    std::vector<TDeviceWarningCode> codes;
    for (const auto& x : w.Kept())
        codes.push_back(x.Code);
    return codes;
}

} // namespace dotlume::devices::test
