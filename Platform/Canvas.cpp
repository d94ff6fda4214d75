#include "Platform/FontEngine.h"
#include "Platform/BitRow.h"
#include "Platform/Graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dotlume {

namespace {

// Fills pixels x0 (inclusive) to x1 (exclusive) of row y; the caller has clipped them.
void FillSpan(TBitmap& bmp, int y, int x0, int x1, std::uint32_t px)
{
    if (bmp.PixelFormat() == pf32bit) {
        std::uint32_t* row = bmp.Row32(y);
        if (px == (px & 0xFFu) * 0x01010101u) // black, white, any grey of equal bytes
            std::memset(row + x0, static_cast<int>(px & 0xFFu), static_cast<std::size_t>(x1 - x0) * 4);
        else
            std::fill(row + x0, row + x1, px);
        return;
    }
    std::uint8_t* row = bmp.ScanLine(y);
    const bool white = IsWhitePixel(px);
    for (int x = x0; x < x1; ++x)
        SetBit(row, x, white);
}

void FillClipped(TBitmap& bmp, const TRect& r, TColor color)
{
    const TRect c = r.Intersected({0, 0, bmp.Width(), bmp.Height()});
    if (c.IsEmpty())
        return;
    const std::uint32_t px = ToPixel(ColorToRGB(color), bmp.SurfaceFormat());
    for (int y = c.Top; y < c.Bottom; ++y)
        FillSpan(bmp, y, c.Left, c.Right, px);
}


inline std::uint64_t SwapBytes(std::uint64_t v)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    std::uint64_t r = 0;
    for (int k = 0; k < 8; ++k, v >>= 8)
        r = (r << 8) | (v & 0xFFu);
    return r;
#endif
}

// Eight bytes of bits in reading order as one number, the first byte most significant.
inline std::uint64_t LoadBits(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return std::endian::native == std::endian::big ? v : SwapBytes(v);
}

inline void StoreBits(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (std::endian::native != std::endian::big)
        v = SwapBytes(v);
    std::memcpy(p, &v, 8);
}

// The whole bytes of a shifted one-bit copy, eight at a time: out[i] takes the bits from bit r
// of in[i] on, which reaches into in[i + 1]. Returns how many groups of eight it wrote.
int ShiftedWords(std::uint8_t* out, const std::uint8_t* in, int n, int r, bool and_)
{
    const int words = n / 8;
    for (int w = 0; w < words; ++w) {
        const std::uint8_t* s = in + 8 * w;
        const std::uint64_t v = (LoadBits(s) << r) | (s[8] >> (8 - r));
        StoreBits(out + 8 * w, and_ ? LoadBits(out + 8 * w) & v : v);
    }
    return words;
}

// One row of a one-bit copy between different images: w bits from bit sx of s to bit dx of d
// (SRCAND keeps a bit white only where both are white). The end bytes are merged under a mask;
// the bytes between them are whole, and read their source without bounds tests.
void CopyBitRow(std::uint8_t* d, int dx, const std::uint8_t* s, int sx, int w, int srcBytes, bool and_)
{
    const auto byteAt = [&](int i) -> unsigned { return i >= 0 && i < srcBytes ? s[i] : 0xFFu; };
    const int shift = sx - dx; // source bit = destination bit + shift
    const auto merge = [&](int k) {
        const int lo = std::max(dx, 8 * k), hi = std::min(dx + w, 8 * k + 8);
        const unsigned mask = (0xFFu >> (lo - 8 * k)) & (0xFFu << (8 * k + 8 - hi)) & 0xFFu;
        const int bit = 8 * k + shift; // source bit under the byte's first bit
        const int q = bit >> 3, r = bit & 7;
        const unsigned v = r == 0 ? byteAt(q) : (((byteAt(q) << 8) | byteAt(q + 1)) >> (8 - r)) & 0xFFu;
        if (and_)
            d[k] = static_cast<std::uint8_t>(d[k] & (v | ~mask));
        else
            d[k] = static_cast<std::uint8_t>((d[k] & ~mask) | (v & mask));
    };
    const int first = dx >> 3, last = (dx + w - 1) >> 3;
    merge(first);
    if (last == first)
        return;
    const int k0 = first + 1, k1 = last; // whole bytes
    if (k1 > k0) {
        const int q0 = (8 * k0 + shift) >> 3, r = (8 * k0 + shift) & 7;
        std::uint8_t* out = d + k0;
        const std::uint8_t* in = s + q0;
        const int n = k1 - k0;
        if (r == 0 && !and_) {
            std::memcpy(out, in, static_cast<std::size_t>(n));
        } else if (r == 0) {
            for (int i = 0; i < n; ++i)
                out[i] &= in[i];
        } else {
            const int words = ShiftedWords(out, in, n, r, and_);
            for (int i = 8 * words; i < n; ++i) {
                const auto v = static_cast<std::uint8_t>(((unsigned{in[i]} << 8) | in[i + 1]) >> (8 - r));
                out[i] = and_ ? static_cast<std::uint8_t>(out[i] & v) : v;
            }
        }
    }
    merge(last);
}

// A copy between colour images of different surface formats, word by word; two such images
// are never the same image.
void CopyConverted(TBitmap& dst, int dx, int dy, const TBitmap& src, int sx, int sy, int w, int h, TCopyMode mode)
{
    const TSurfaceFormat from = src.SurfaceFormat(), to = dst.SurfaceFormat();
    for (int j = 0; j < h; ++j) {
        std::uint32_t* d = dst.Row32(dy + j) + dx;
        const std::uint32_t* s = src.Row32(sy + j) + sx;
        for (int i = 0; i < w; ++i) {
            const std::uint32_t px = ToPixel(FromPixel(s[i], from), to);
            d[i] = mode == SRCAND ? d[i] & px : px;
        }
    }
}

// Copies w by h pixels from (sx, sy) of src to (dx, dy) of dst; all of it lies inside both.
void CopyBlock(TBitmap& dst, int dx, int dy, const TBitmap& src, int sx, int sy, int w, int h, TCopyMode mode)
{
    const bool dst1 = dst.PixelFormat() == pf1bit;
    const bool src1 = src.PixelFormat() == pf1bit;
    const bool and_ = mode == SRCAND;
    if (!dst1 && !src1 && dst.SurfaceFormat() != src.SurfaceFormat()) {
        CopyConverted(dst, dx, dy, src, sx, sy, w, h, mode);
        return;
    }
    if (!dst1 && !src1 && !and_ && &dst != &src && dx == 0 && sx == 0 && w == dst.Width() && w == src.Width() &&
        dst.Pitch() == src.Pitch()) {
        // Whole rows of equal images: one run of memory, as a frame reaching the surface is.
        std::memcpy(dst.ScanLine(dy), src.ScanLine(sy), static_cast<std::size_t>(h) * dst.Pitch());
        return;
    }
    // Rows may belong to the same image; walk them in the direction that never reads a row
    // already overwritten.
    const bool down = &dst != &src || dy <= sy;
    for (int k = 0; k < h; ++k) {
        const int j = down ? k : h - 1 - k;
        const std::uint8_t* s = src.ScanLine(sy + j);
        std::uint8_t* d = dst.ScanLine(dy + j);
        if (!dst1 && !src1) {
            auto* d32 = reinterpret_cast<std::uint32_t*>(d) + dx;
            const auto* s32 = reinterpret_cast<const std::uint32_t*>(s) + sx;
            if (and_)
                for (int i = 0; i < w; ++i)
                    d32[i] &= s32[i];
            else
                std::memmove(d32, s32, static_cast<std::size_t>(w) * 4);
        } else if (!dst1) {
            auto* d32 = reinterpret_cast<std::uint32_t*>(d) + dx;
            const std::uint32_t white = ToPixel(clWhite, dst.SurfaceFormat()), black = ToPixel(clBlack, dst.SurfaceFormat());
            for (int i = 0; i < w; ++i) {
                const std::uint32_t px = IsWhiteBit(s, sx + i) ? white : black;
                d32[i] = and_ ? (d32[i] & px) : px;
            }
        } else if (src1 && &dst != &src) {
            CopyBitRow(d, dx, s, sx, w, src.Pitch(), and_);
        } else {
            const auto* s32 = reinterpret_cast<const std::uint32_t*>(s);
            const bool backwards = &dst == &src && dy == sy && dx > sx;
            for (int k2 = 0; k2 < w; ++k2) {
                const int i = backwards ? w - 1 - k2 : k2;
                const bool white = src1 ? IsWhiteBit(s, sx + i) : IsWhitePixel(s32[sx + i]);
                if (!and_)
                    SetBit(d, dx + i, white);
                else if (!white)
                    SetBit(d, dx + i, false);
            }
        }
    }
}

void ClippedCopy(TBitmap& dst, int dx, int dy, const TBitmap& src, int sx, int sy, int w, int h, TCopyMode mode)
{
    // Clip against the source, then the destination, moving both origins together; in 64 bits,
    // as an origin may be any int and moving it by another passes the range of an int.
    std::int64_t x = dx, y = dy, fx = sx, fy = sy, cw = w, ch = h;
    if (fx < 0) { x -= fx; cw += fx; fx = 0; }
    if (fy < 0) { y -= fy; ch += fy; fy = 0; }
    if (x < 0) { fx -= x; cw += x; x = 0; }
    if (y < 0) { fy -= y; ch += y; y = 0; }
    cw = std::min({cw, src.Width() - fx, dst.Width() - x});
    ch = std::min({ch, src.Height() - fy, dst.Height() - y});
    if (cw <= 0 || ch <= 0)
        return;
    // Within both images now, so every value is an int again.
    CopyBlock(dst, static_cast<int>(x), static_cast<int>(y), src, static_cast<int>(fx), static_cast<int>(fy),
              static_cast<int>(cw), static_cast<int>(ch), mode);
}

} // namespace

TRect TCanvas::ClipRect() const { return {0, 0, target_->Width(), target_->Height()}; }

void TCanvas::FillRect(const TRect& r) { FillClipped(*target_, r, brush_.Color); }

void TCanvas::Rectangle(const TRect& r)
{
    if (r.IsEmpty())
        return;
    FillClipped(*target_, r, pen_.Color);
    FillClipped(*target_, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, brush_.Color);
}

void TCanvas::Ellipse(const TRect& r)
{
    if (r.IsEmpty())
        return;
    // A pixel belongs to the ellipse when its centre lies inside. The radii are a tenth of a
    // pixel short so that the smallest dots lose their corners and read as round.
    const double cx = (r.Left + r.Right) / 2.0;
    const double cy = (r.Top + r.Bottom) / 2.0;
    const double rx = std::max(0.5, r.Width() / 2.0 - 0.1);
    const double ry = std::max(0.5, r.Height() / 2.0 - 0.1);
    const std::uint32_t pen = ToPixel(ColorToRGB(pen_.Color), target_->SurfaceFormat());
    const std::uint32_t brush = ToPixel(ColorToRGB(brush_.Color), target_->SurfaceFormat());
    const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, target_->Height());
    for (int y = y0; y < y1; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        const double t = 1.0 - dy * dy;
        if (t < 0)
            continue;
        const double half = rx * std::sqrt(t);
        // Pixels whose centres lie within [cx - half, cx + half].
        const int a = static_cast<int>(std::ceil(cx - half - 0.5));
        const int b = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
        const int xa = std::max({a, r.Left, 0}), xb = std::min({b, r.Right, target_->Width()});
        if (xa >= xb)
            continue;
        FillSpan(*target_, y, xa, xb, brush);
        // The one-pixel outline: the ends of each span, and whole spans on the first and last rows.
        const bool edgeRow = y == r.Top || y == r.Bottom - 1;
        if (edgeRow) {
            FillSpan(*target_, y, xa, xb, pen);
        } else {
            if (a >= 0 && a < target_->Width() && a >= r.Left)
                FillSpan(*target_, y, a, a + 1, pen);
            if (b - 1 >= 0 && b - 1 < target_->Width() && b - 1 < r.Right)
                FillSpan(*target_, y, b - 1, b, pen);
        }
    }
}

void TCanvas::Polyline(std::span<const TPoint> points)
{
    if (points.size() < 2)
        return;
    const std::uint32_t px = ToPixel(ColorToRGB(pen_.Color), target_->SurfaceFormat());
    const int w = target_->Width(), h = target_->Height();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        int x = points[i].X, y = points[i].Y;
        const int x1 = points[i + 1].X, y1 = points[i + 1].Y;
        // Level and upright segments, as a bevel has, fill their clipped run at once: from the
        // start point up to, not including, the end point.
        if (y == y1 && x != x1) {
            if (y >= 0 && y < h) {
                const int a = std::max(0, x < x1 ? x : x1 + 1), b = std::min(w, x < x1 ? x1 : x + 1);
                if (a < b)
                    FillSpan(*target_, y, a, b, px);
            }
            continue;
        }
        if (x == x1 && y != y1) {
            if (x >= 0 && x < w) {
                const int a = std::max(0, y < y1 ? y : y1 + 1), b = std::min(h, y < y1 ? y1 : y + 1);
                if (target_->PixelFormat() == pf32bit)
                    for (int j = a; j < b; ++j)
                        target_->Row32(j)[x] = px;
                else
                    for (int j = a; j < b; ++j)
                        FillSpan(*target_, j, x, x + 1, px);
            }
            continue;
        }
        const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
        const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        int err = dx + dy;
        while (x != x1 || y != y1) {
            if (target_->Contains(x, y))
                FillSpan(*target_, y, x, x + 1, px);
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x += sx; }
            if (e2 <= dx) { err += dx; y += sy; }
        }
    }
}

TColor TCanvas::Pixels(int x, int y) const { return target_->Pixel(x, y); }

void TCanvas::SetPixels(int x, int y, TColor color) { target_->SetPixel(x, y, color); }

void TCanvas::CopyRect(const TRect& dest, const TCanvas& src, const TRect& source)
{
    const int w = std::min(dest.Width(), source.Width());
    const int h = std::min(dest.Height(), source.Height());
    if (w <= 0 || h <= 0)
        return;
    ClippedCopy(*target_, dest.Left, dest.Top, *src.target_, source.Left, source.Top, w, h, copyMode_);
}

IFontEngine& TCanvas::Engine() const { return fontEngine_ ? *fontEngine_ : FontEngine(); }

int TCanvas::TextWidth(std::string_view text) { return Engine().TextWidth(TFontRequest::Of(font_), text); }

int TCanvas::TextHeight(std::string_view text) { return Engine().TextHeight(TFontRequest::Of(font_), text); }

void TCanvas::TextOut(int x, int y, std::string_view text)
{
    IFontEngine& engine = Engine();
    const TFontRequest wanted = TFontRequest::Of(font_);
    const TTextMask mask = engine.Render(wanted, text);
    FillClipped(*target_, {x, y, x + engine.TextWidth(wanted, text), y + mask.Height}, brush_.Color);
    // Glyphs that overhang the cell draw beyond it, as far as the image reaches.
    const int ox = x + mask.Left;
    const int i0 = std::max(0, -ox), i1 = std::min(mask.Width, target_->Width() - ox);
    const int j0 = std::max(0, -y), j1 = std::min(mask.Height, target_->Height() - y);
    const TColor ink = ColorToRGB(font_.Color());
    const bool colour = target_->PixelFormat() == pf32bit;
    for (int j = j0; j < j1; ++j) {
        const std::uint8_t* cov = mask.Coverage.data() + static_cast<std::size_t>(j) * mask.Width;
        for (int i = i0; i < i1; ++i) {
            const unsigned a = cov[i];
            if (a == 0)
                continue;
            // Partial coverage blends over what lies beneath, as a smoothed glyph edge does.
            const TColor back = target_->Pixel(ox + i, y + j);
            const auto mix = [a](unsigned f, unsigned b) { return static_cast<std::uint8_t>((f * a + b * (255 - a) + 127) / 255); };
            const TColor c = a == 255 ? ink
                                      : RGB(mix(GetRValue(ink), GetRValue(back)), mix(GetGValue(ink), GetGValue(back)),
                                            mix(GetBValue(ink), GetBValue(back)));
            if (colour)
                target_->Row32(y + j)[ox + i] = ToPixel(c, target_->SurfaceFormat());
            else
                target_->SetPixel(ox + i, y + j, c);
        }
    }
}

void BitBlt(TCanvas& dst, int x, int y, int w, int h, const TCanvas& src, int sx, int sy, TCopyMode mode)
{
    ClippedCopy(dst.Target(), x, y, src.Target(), sx, sy, w, h, mode);
}

} // namespace dotlume
