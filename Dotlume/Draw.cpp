#include "Dotlume/Draw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/FontEngine.h"

namespace dotlume {

namespace {

using Long = long long;
// Products of two coordinate differences need 65 bits and more.
__extension__ typedef __int128 Wide;

// A run of dots from First to Last, both included; empty when First > Last.
struct TSpan {
    Long First;
    Long Last;
};
constexpr TSpan kNoSpan{Long{1} << 62, -(Long{1} << 62)};

Wide CeilDiv(Wide n, Wide d) // d > 0
{
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

// floor(sqrt(n)) for 0 <= n < 2^63.
Long ISqrt(Long n)
{
    auto s = static_cast<unsigned long long>(std::sqrt(static_cast<double>(n)));
    const auto u = static_cast<unsigned long long>(n);
    while (s * s > u)
        --s;
    while ((s + 1) * (s + 1) <= u)
        ++s;
    return static_cast<Long>(s);
}

// Half the width of row dy of the disc x² + y² <= r² + r.
Long HalfWidth(Long r, Long dy) { return ISqrt(r * r + r - dy * dy); }

// Where row y's dots start left of an edge from p to q (p above q): the first dot whose centre
// lies on or right of the edge, at the height of the row's centre.
Long EdgeStart(TPoint p, TPoint q, Long y)
{
    const Wide dy = Wide{q.Y} - p.Y;
    const Wide num = 2 * Wide{p.X} * dy + (2 * Wide{y} + 1 - 2 * Wide{p.Y}) * (Wide{q.X} - p.X) - dy;
    return static_cast<Long>(CeilDiv(num, 2 * dy));
}

} // namespace

TLevelImage TLevelImage::Unlit(int width, int height)
{
    TLevelImage image;
    image.Width = std::max(width, 0);
    image.Height = std::max(height, 0);
    image.Levels.assign(static_cast<std::size_t>(image.Width) * image.Height, 0);
    return image;
}

TDotLevels TLevelImage::View() { return {Levels.data(), Width, Width, Height}; }

TDrawing::TDrawing(TBitmap& picture)
{
    if (picture.PixelFormat() != pf1bit)
        picture.SetPixelFormat(pf1bit);
    width_ = picture.Width();
    height_ = picture.Height();
    pitch_ = picture.Pitch();
    bits_ = picture.Empty() ? nullptr : picture.ScanLine(0);
}

TDrawing::TDrawing(const TDotLevels& levels)
    : levels_(levels.Data), pitch_(levels.Pitch), width_(std::max(levels.Columns, 0)),
      height_(std::max(levels.Rows, 0))
{
    if (!levels_)
        width_ = height_ = 0;
}

TDrawing::TDrawing(TLevelImage& levels) : TDrawing(levels.View()) {}

void TDrawing::Dot(int x, int y)
{
    if (bits_) {
        std::uint8_t& byte = bits_[y * pitch_ + (x >> 3)];
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        byte = ink_ == inkLit ? static_cast<std::uint8_t>(byte & ~mask)
             : ink_ == inkUnlit ? static_cast<std::uint8_t>(byte | mask)
                                : static_cast<std::uint8_t>(byte ^ mask);
        return;
    }
    std::uint8_t& v = levels_[y * pitch_ + x];
    v = ink_ == inkLit ? level_ : ink_ == inkUnlit ? std::uint8_t{0} : static_cast<std::uint8_t>(255 - v);
}

void TDrawing::Span(Long y, Long x0, Long x1)
{
    x0 = std::max<Long>(x0, 0);
    x1 = std::min<Long>(x1, Long{width_} - 1);
    if (y < 0 || y >= height_ || x0 > x1)
        return;
    if (levels_) {
        std::uint8_t* v = levels_ + y * pitch_;
        for (Long x = x0; x <= x1; ++x)
            v[x] = ink_ == inkLit ? level_ : ink_ == inkUnlit ? std::uint8_t{0} : static_cast<std::uint8_t>(255 - v[x]);
        return;
    }
    std::uint8_t* row = bits_ + y * pitch_;
    const auto apply = [this](std::uint8_t& byte, unsigned mask) {
        byte = static_cast<std::uint8_t>(ink_ == inkLit ? byte & ~mask : ink_ == inkUnlit ? byte | mask : byte ^ mask);
    };
    const Long first = x0 >> 3, last = x1 >> 3;
    const unsigned head = 0xFFu >> (x0 & 7), tail = (0xFF00u >> ((x1 & 7) + 1)) & 0xFFu;
    if (first == last) {
        apply(row[first], head & tail);
        return;
    }
    apply(row[first], head);
    for (Long b = first + 1; b < last; ++b)
        apply(row[b], 0xFFu);
    apply(row[last], tail);
}

void TDrawing::Pixel(int x, int y)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        Dot(x, y);
}

void TDrawing::HLine(int x, int y, int w)
{
    if (w > 0)
        Span(y, x, Long{x} + w - 1);
}

void TDrawing::VLine(int x, int y, int h)
{
    if (x < 0 || x >= width_ || h <= 0)
        return;
    const Long top = std::max<Long>(y, 0), bottom = std::min<Long>(Long{y} + h, height_);
    for (Long r = top; r < bottom; ++r)
        Dot(x, static_cast<int>(r));
}

void TDrawing::Line(int x0, int y0, int x1, int y1) { Segment(x0, y0, x1, y1, true); }

// Step i of the major axis puts the minor one at q(i) = floor((2 i db + da) / (2 da)). The steps
// inside the picture are found from that formula, so a line from far outside costs no more than
// its visible dots, and those are the dots the whole line would have.
void TDrawing::Segment(Long x0, Long y0, Long x1, Long y1, bool withEnd)
{
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const Long a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const Long da = std::abs(xMajor ? x1 - x0 : y1 - y0), db = std::abs(xMajor ? y1 - y0 : x1 - x0);
    const Long sa = (xMajor ? x1 >= x0 : y1 >= y0) ? 1 : -1, sb = (xMajor ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    const Long aSize = xMajor ? width_ : height_, bSize = xMajor ? height_ : width_;
    Wide lo = 0, hi = withEnd ? da : da - 1;
    lo = std::max<Wide>(lo, sa > 0 ? -a0 : a0 - (aSize - 1));
    hi = std::min<Wide>(hi, sa > 0 ? aSize - 1 - a0 : a0);
    const Long qlo = sb > 0 ? -b0 : b0 - (bSize - 1), qhi = sb > 0 ? bSize - 1 - b0 : b0;
    if (qhi < 0 || qlo > db || lo > hi)
        return;
    if (db > 0 && qlo > 0)
        lo = std::max(lo, CeilDiv(2 * Wide{da} * qlo - da, 2 * Wide{db}));
    if (db > 0 && qhi < db)
        hi = std::min(hi, CeilDiv(2 * Wide{da} * (qhi + 1) - da, 2 * Wide{db}) - 1);
    if (lo > hi)
        return;
    const Long den = std::max<Long>(2 * da, 1);
    const Wide num = 2 * lo * db + da;
    Long q = static_cast<Long>(num / den), rem = static_cast<Long>(num % den);
    for (Long i = static_cast<Long>(lo); i <= static_cast<Long>(hi); ++i) {
        const Long a = a0 + sa * i, b = b0 + sb * q;
        Dot(static_cast<int>(xMajor ? a : b), static_cast<int>(xMajor ? b : a));
        rem += 2 * db;
        if (rem >= den) {
            rem -= den;
            ++q;
        }
    }
}

template <typename Spans>
void TDrawing::FillShape(Long top, Long bottom, const Spans& spans)
{
    const Long from = std::max<Long>(top, 0), to = std::min<Long>(bottom, height_);
    for (Long y = from; y < to; ++y) {
        const TSpan s = spans(y);
        Span(y, s.First, s.Last);
    }
}

// The border of a shape given row by row: the dots of a row that have no neighbour of the
// shape above, below, left or right.
template <typename Spans>
void TDrawing::OutlineShape(Long top, Long bottom, const Spans& spans)
{
    const Long from = std::max<Long>(top, 0), to = std::min<Long>(bottom, height_);
    for (Long y = from; y < to; ++y) {
        const TSpan s = spans(y);
        if (s.First > s.Last)
            continue;
        const TSpan up = y - 1 >= top ? spans(y - 1) : kNoSpan;
        const TSpan down = y + 1 < bottom ? spans(y + 1) : kNoSpan;
        const Long inFirst = std::max({s.First + 1, up.First, down.First});
        const Long inLast = std::min({s.Last - 1, up.Last, down.Last});
        if (inFirst > inLast) {
            Span(y, s.First, s.Last);
        } else {
            Span(y, s.First, inFirst - 1);
            Span(y, inLast + 1, s.Last);
        }
    }
}

namespace {

struct TRectSpans {
    Long Left, Right;
    TSpan operator()(Long) const { return {Left, Right - 1}; }
};

struct TRoundSpans {
    Long Left, Top, Right, Bottom, Radius;
    TSpan operator()(Long y) const
    {
        const Long fromTop = y - Top, fromBottom = Bottom - 1 - y;
        const Long dy = fromTop < Radius ? Radius - fromTop : fromBottom < Radius ? Radius - fromBottom : 0;
        const Long inset = dy ? Radius - HalfWidth(Radius, dy) : 0;
        return {Left + inset, Right - 1 - inset};
    }
    static TRoundSpans Of(const TRect& r, int radius)
    {
        const Long w = Long{r.Right} - r.Left, h = Long{r.Bottom} - r.Top;
        const Long most = std::max<Long>(std::min(w, h) / 2, 0);
        return {r.Left, r.Top, r.Right, r.Bottom, std::clamp<Long>(radius, 0, most)};
    }
};

struct TCircleSpans {
    Long X, Y, R;
    TSpan operator()(Long y) const
    {
        const Long dy = y - Y;
        if (dy < -R || dy > R)
            return kNoSpan;
        const Long w = HalfWidth(R, dy);
        return {X - w, X + w};
    }
};

} // namespace

void TDrawing::Rectangle(const TRect& r)
{
    if (r.Left < r.Right)
        OutlineShape(r.Top, r.Bottom, TRectSpans{r.Left, r.Right});
}

void TDrawing::FillRect(const TRect& r)
{
    if (r.Left < r.Right)
        FillShape(r.Top, r.Bottom, TRectSpans{r.Left, r.Right});
}

void TDrawing::RoundRect(const TRect& r, int radius)
{
    if (r.Left < r.Right)
        OutlineShape(r.Top, r.Bottom, TRoundSpans::Of(r, radius));
}

void TDrawing::FillRoundRect(const TRect& r, int radius)
{
    if (r.Left < r.Right)
        FillShape(r.Top, r.Bottom, TRoundSpans::Of(r, radius));
}

void TDrawing::Circle(int cx, int cy, int r)
{
    if (r >= 0)
        OutlineShape(Long{cy} - r, Long{cy} + r + 1, TCircleSpans{cx, cy, r});
}

void TDrawing::FillCircle(int cx, int cy, int r)
{
    if (r >= 0)
        FillShape(Long{cy} - r, Long{cy} + r + 1, TCircleSpans{cx, cy, r});
}

void TDrawing::Triangle(TPoint a, TPoint b, TPoint c)
{
    if (a == b && b == c) {
        Pixel(a.X, a.Y);
        return;
    }
    Segment(a.X, a.Y, b.X, b.Y, false);
    Segment(b.X, b.Y, c.X, c.Y, false);
    Segment(c.X, c.Y, a.X, a.Y, false);
}

// Row y holds the dots whose centre (x + 1/2, y + 1/2) lies inside; a centre exactly on an edge
// counts for the triangle right of that edge. Corners are whole dots, so a row's centre never
// lies on a level edge.
void TDrawing::FillTriangle(TPoint a, TPoint b, TPoint c)
{
    TPoint v[3] = {a, b, c};
    std::sort(v, v + 3, [](TPoint p, TPoint q) { return p.Y < q.Y || (p.Y == q.Y && p.X < q.X); });
    const Long from = std::max<Long>(v[0].Y, 0), to = std::min<Long>(v[2].Y, height_);
    for (Long y = from; y < to; ++y) {
        const Long longEdge = EdgeStart(v[0], v[2], y);
        const Long shortEdge = y < v[1].Y ? EdgeStart(v[0], v[1], y) : EdgeStart(v[1], v[2], y);
        Span(y, std::min(longEdge, shortEdge), std::max(longEdge, shortEdge) - 1);
    }
}

void TDrawing::Blit(int x, int y, const TBitmap& source, TTransparent transparent)
{
    if (source.PixelFormat() != pf1bit)
        return;
    const TInk ink = ink_;
    const Long x0 = std::max<Long>(x, 0), x1 = std::min<Long>(Long{x} + source.Width(), width_);
    const Long y0 = std::max<Long>(y, 0), y1 = std::min<Long>(Long{y} + source.Height(), height_);
    for (Long ty = y0; ty < y1; ++ty)
        for (Long tx = x0; tx < x1; ++tx) {
            const bool lit = IsLit(source, static_cast<int>(tx - x), static_cast<int>(ty - y));
            if ((lit && transparent == transparentLit) || (!lit && transparent == transparentUnlit))
                continue;
            ink_ = lit ? inkLit : inkUnlit;
            Dot(static_cast<int>(tx), static_cast<int>(ty));
        }
    ink_ = ink;
}

void TDrawing::Blit(int x, int y, const TLevelImage& source, int transparent)
{
    const TInk ink = ink_;
    const std::uint8_t level = level_;
    const Long x0 = std::max<Long>(x, 0), x1 = std::min<Long>(Long{x} + source.Width, width_);
    const Long y0 = std::max<Long>(y, 0), y1 = std::min<Long>(Long{y} + source.Height, height_);
    for (Long ty = y0; ty < y1; ++ty)
        for (Long tx = x0; tx < x1; ++tx) {
            const std::uint8_t v = source.At(static_cast<int>(tx - x), static_cast<int>(ty - y));
            if (v == transparent)
                continue;
            ink_ = (levels_ ? v > 0 : v >= 128) ? inkLit : inkUnlit;
            level_ = v;
            Dot(static_cast<int>(tx), static_cast<int>(ty));
        }
    ink_ = ink;
    level_ = level;
}

void TDrawing::Text(int x, int y, std::string_view text, const TFont& font, IFontEngine* engine)
{
    IFontEngine& e = engine ? *engine : FontEngine();
    const TTextMask mask = e.Render(TFontRequest::Of(font), text);
    const Long left = Long{x} + mask.Left;
    const Long x0 = std::max<Long>(left, 0), x1 = std::min<Long>(left + mask.Width, width_);
    const Long y0 = std::max<Long>(y, 0), y1 = std::min<Long>(Long{y} + mask.Height, height_);
    for (Long ty = y0; ty < y1; ++ty) {
        const std::uint8_t* coverage = mask.Coverage.data() + (ty - y) * mask.Width;
        for (Long tx = x0; tx < x1; ++tx)
            if (coverage[tx - left] >= 128)
                Dot(static_cast<int>(tx), static_cast<int>(ty));
    }
}

} // namespace dotlume
