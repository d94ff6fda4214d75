#pragma once
// What both WebAssembly modules do with their board: one display of a description ticking on a
// clock of its own, and its surface as the RGBA bytes of an ImageData, painted as such.

#include <emscripten/val.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dotlume/Board.h"
#include "Platform/Graphics.h"

namespace dotlume::web {

// A fresh board of text with its first display chosen to tick, the others held still as the
// renderer holds them. Raises the loader's error, or one for a description without a display.
inline std::unique_ptr<TBoard> LoadChosenBoard(const std::string& text, TDotlume*& display)
{
    auto board = std::make_unique<TBoard>(tcChosen);
    board->Load(text);
    display = board->FindDisplay("");
    if (!display)
        throw std::runtime_error("the description holds no TDotlume");
    board->Choose(*display);
    board->Chosen();
    // Painted in the bytes an ImageData holds, the frame goes to the page as it is.
    display->SetSurfaceFormat(sfRgba8);
    return board;
}

// One tick of the display's timer, started if it was off; false when it cannot tick (an
// AnimationDelay of 0).
inline bool StepChosen(TBoard& board, TDotlume& display)
{
    {
        const TServicesScope scope(board.SharedServices());
        display.SetAnimationEnabled(true);
    }
    return board.StepDisplay(display);
}

// Moves the clock by ms, at most maxMs (nothing for NaN or less than 0); the ticks that ran.
inline int AdvanceBounded(TBoard& board, double ms, double maxMs)
{
    if (!(ms > 0))
        return 0;
    return static_cast<int>(board.AdvanceBy(static_cast<std::uint64_t>(std::min(ms, maxMs))));
}

// Moves the clock as AdvanceBounded does, then draws the dots still on their way to their level
// at the new time, as a frame taken then shows them. The ticks that ran, or 1 when none ran but
// such dots were drawn again: the page draws whenever it is more than 0.
inline int AdvanceDrawn(TBoard& board, TDotlume& display, double ms, double maxMs)
{
    const std::uint64_t before = board.Now();
    const int ticks = AdvanceBounded(board, ms, maxMs);
    if (board.Now() == before || display.MovingDots().IsEmpty())
        return ticks;
    const TServicesScope scope(board.SharedServices());
    display.Paint();
    return std::max(ticks, 1);
}

// What changed since the last call as [left, top, width, height], for putImageData's dirty
// rectangle: all of it after a change of display.
inline emscripten::val TakeDamage(TDotlume& display, const TDotlume*& last)
{
    TRect r = display.TakeSurfaceDamage();
    if (&display != last)
        r = {0, 0, display.Surface().Width(), display.Surface().Height()};
    last = &display;
    emscripten::val out = emscripten::val::array();
    for (const int v : {r.Left, r.Top, r.Width(), r.Height()})
        out.call<void>("push", v);
    return out;
}

// The surface's bytes for an ImageData: the surface itself when it is painted as RGBA bytes,
// else a copy converted into rgba. Valid until the next paint, or the next call into the module.
inline emscripten::val RgbaFrame(const TBitmap& s, std::vector<std::uint32_t>& rgba)
{
    static_assert(std::endian::native == std::endian::little);
    const std::size_t w = static_cast<std::size_t>(s.Width()), h = static_cast<std::size_t>(s.Height());
    if (s.PixelFormat() == pf32bit && s.SurfaceFormat() == sfRgba8 && static_cast<std::size_t>(s.Pitch()) == 4 * w)
        return emscripten::val(emscripten::typed_memory_view(w * h * 4, h > 0 ? s.ScanLine(0) : nullptr));
    rgba.resize(w * h);
    std::uint32_t* out = rgba.data();
    for (int y = 0; y < s.Height(); ++y, out += w)
        for (std::size_t x = 0; x < w; ++x)
            out[x] = ToPixel(s.Pixel(static_cast<int>(x), y), sfRgba8);
    return emscripten::val(emscripten::typed_memory_view(rgba.size() * sizeof(std::uint32_t),
                                                         reinterpret_cast<const std::uint8_t*>(rgba.data())));
}

} // namespace dotlume::web
