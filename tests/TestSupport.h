#pragma once
// Helpers shared by the core tests: access to the display's internals and dot pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dotlume/DotlumeImpl.h"
#include "Platform/FontEngine.h"

namespace dotlume {

// The display's state behind its public header, for tests of the stages it runs.
inline TDotlume::TImpl& StateOf(TDotlume& d) { return TDotlume::TImpl::Of(d); }
inline void Tick(TDotlume& d) { RunAnimationTick(d); }
inline void SetScroll(TDotlume& d, std::int32_t x, std::int32_t y) { StateOf(d).Scroll = {x, y}; }

// The wrap-around and the composition as a paint runs them, onto columns by rows dots.
inline TBitmap ComposeOf(TDotlume& d, int columns, int rows)
{
    TDotlume::TImpl& s = StateOf(d);
    s.Scroll = WrapAround(s.Scroll, s.Sources(), s.TextImage, s.Bitmap, s.Grid.Columns, s.Grid.Rows);
    TBitmap state(0, 0, pf1bit);
    ComposeDotState(s.Sources(), s.TextImage, s.Bitmap, s.Scroll, columns, rows, state);
    return state;
}

// The dots of state onto target as the display's grid and look draw them.
inline void RenderDotsOf(TDotlume& d, TBitmap& target, const TBitmap& state)
{
    TRasterScratch scratch;
    RenderDots(target, state, StateOf(d).Grid, StateOf(d).Look(), scratch);
}

// Every test runs on fresh services of its own: a manual clock, the fixed-metrics font engine,
// the classic scheme and a headless application that records dialogs and errors.
// The scope opens before the fixture's own members are made, so they run on these services too.
class PlatformTest : public ::testing::Test {
protected:
    static std::shared_ptr<TServices> TestServices()
    {
        auto s = std::make_shared<TServices>();
        s->SetFontEngine(std::make_shared<TFixedFontEngine>(6, 10));
        return s;
    }

    std::shared_ptr<TServices> services = TestServices();
    TServicesScope servicesScope{services};
};

// A one-bit image from rows of '#' (black) and '.' (white).
inline TBitmap MonoImage(const std::vector<std::string>& rows)
{
    const int w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    TBitmap b(w, static_cast<int>(rows.size()), pf1bit);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? clBlack : clWhite);
    return b;
}

// Rows of '#' and '.' for the pixels of an image, black as '#'; colour images compare to ink.
inline std::vector<std::string> Picture(const TBitmap& b, TColor ink = clBlack)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x)
            r += b.Pixel(x, y) == ColorToRGB(ink) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

// The dots of a painted display read back from its surface: '#' lit, '.' unlit, read at each
// dot's top-left pixel.
inline std::vector<std::string> DotPicture(const TDotlume& d)
{
    const TBitmap& s = d.Surface();
    const int px = d.PixelWidth() + d.PixelSpacing(), py = d.PixelHeight() + d.PixelSpacing();
    const TColor on = ColorToRGB(d.DotOnColor());
    std::vector<std::string> rows;
    for (int r = 0; r < d.DotRows(); ++r) {
        std::string row;
        for (int c = 0; c < d.DotColumns(); ++c)
            row += s.Pixel(d.BorderSpace() + c * px, d.BorderSpace() + r * py) == on ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace dotlume
