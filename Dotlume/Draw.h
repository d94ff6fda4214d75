#pragma once
// Drawing on a display's picture: the shapes and text that graphics libraries for small
// displays offer, on a one-bit picture (what TDotlume::SetBitmap takes) or on a picture of
// levels (one byte a dot, for panels with grey levels).
//
// Coordinates are dots, x to the right and y down from the top-left dot. Every operation takes
// any coordinates (INT_MIN to INT_MAX included), works them out in 64 bits, and writes only the
// dots inside the picture. Each dot an operation covers is written once, so inkInvert draws
// every shape exactly inverted.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Dotlume/DotSource.h"
#include "Platform/Font.h"
#include "Platform/Graphics.h"
#include "Platform/Types.h"

namespace dotlume {

class IFontEngine;

// What drawing does to a dot: light it, put it out, or flip it.
enum class TInk : std::uint8_t { inkLit, inkUnlit, inkInvert };
using enum TInk;

// Width by Height dots, one byte each (0 unlit to 255 fully lit), rows top to bottom, no padding.
struct TLevelImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Levels;

    // Width by Height unlit dots; a negative side is 0.
    static TLevelImage Unlit(int width, int height);
    std::uint8_t At(int x, int y) const { return Levels[static_cast<std::size_t>(y) * Width + x]; }
    TDotLevels View();
    friend bool operator==(const TLevelImage&, const TLevelImage&) = default;
};

// Which source dots a blit leaves out, so the picture shows through them.
enum class TTransparent : std::uint8_t { transparentNone, transparentUnlit, transparentLit };
using enum TTransparent;

class TDrawing {
public:
    // On a one-bit picture, a 0 bit lit (IsLit). A colour picture is turned to one bit first.
    explicit TDrawing(TBitmap& picture);
    // On levels the caller keeps alive; the view's rows may be padded (Pitch).
    explicit TDrawing(const TDotLevels& levels);
    explicit TDrawing(TLevelImage& levels);

    TInk Ink() const { return ink_; }
    void SetInk(TInk ink) { ink_ = ink; }
    // The level a lit dot gets on a picture of levels (255 unless told); inkInvert makes v
    // 255 - v. A one-bit picture has no levels: every lit dot is lit.
    std::uint8_t Level() const { return level_; }
    void SetLevel(std::uint8_t level) { level_ = level; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    void Pixel(int x, int y);
    // w dots right from (x, y), or h dots down; nothing for w or h of 0 or less.
    void HLine(int x, int y, int w);
    void VLine(int x, int y, int h);
    // Both ends included: the dots of Bresenham's line from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1);
    // Right and Bottom exclusive. The outline is the border dots of what FillRect fills.
    void Rectangle(const TRect& r);
    void FillRect(const TRect& r);
    // Corners of radius dots (at most half the shorter side). radius 0 is a plain rectangle.
    void RoundRect(const TRect& r, int radius);
    void FillRoundRect(const TRect& r, int radius);
    // The dots (x, y) with x² + y² <= r² + r around the centre, and the outline their border:
    // the midpoint circle. r 0 is one dot; a negative radius draws nothing.
    void Circle(int cx, int cy, int r);
    void FillCircle(int cx, int cy, int r);
    // Three lines, each corner drawn once.
    void Triangle(TPoint a, TPoint b, TPoint c);
    // The dots whose centre lies inside, a centre on an edge counting for the triangle on its
    // right: triangles that share an edge cover every dot along it once, with no gap.
    void FillTriangle(TPoint a, TPoint b, TPoint c);

    // Copies the source's dots with their top-left at (x, y), leaving out the transparent ones.
    // One-bit onto levels: lit dots get Level(), unlit 0. Levels onto one bit: lit from 128 up.
    void Blit(int x, int y, const TBitmap& source, TTransparent transparent = transparentNone);
    // A level equal to transparent (0..255) is left out; -1 leaves out none.
    void Blit(int x, int y, const TLevelImage& source, int transparent = -1);

    // The text in the font, the top-left of its cell at (x, y): the dots the font engine covers
    // at least half get the ink; the rest stay. A dot font ("Dotlume 5x7") draws its glyphs dot
    // for dot; other names go to the system fonts. engine: the services' font engine by default.
    void Text(int x, int y, std::string_view text, const TFont& font, IFontEngine* engine = nullptr);

private:
    // A run of dots x0..x1 (both included) of row y, any of them outside the picture.
    void Span(long long y, long long x0, long long x1);
    void Dot(int x, int y); // inside the picture
    // Bresenham's line, its end included or left out.
    void Segment(long long x0, long long y0, long long x1, long long y1, bool withEnd);
    template <typename Spans>
    void FillShape(long long top, long long bottom, const Spans& spans);
    template <typename Spans>
    void OutlineShape(long long top, long long bottom, const Spans& spans);

    std::uint8_t* bits_ = nullptr; // one-bit picture rows
    std::uint8_t* levels_ = nullptr;
    std::ptrdiff_t pitch_ = 0;
    int width_ = 0;
    int height_ = 0;
    TInk ink_ = inkLit;
    std::uint8_t level_ = 255;
};

} // namespace dotlume
