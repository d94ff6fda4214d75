// The smooth and the glowing dots.

#include "Dotlume/DotStyles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "Dotlume/Stages.h"

namespace dotlume {

namespace {

// The area under the unit circle's upper half from 0 to u, for u in [0, 1].
double HalfDiscArea(double u) { return 0.5 * (u * std::sqrt(1.0 - u * u) + std::asin(u)); }

// The area of the unit disc inside [0, x] by [0, y], x and y >= 0.
double QuadrantArea(double x, double y)
{
    x = std::min(x, 1.0);
    y = std::min(y, 1.0);
    if (x * x + y * y <= 1.0)
        return x * y;
    const double xc = std::sqrt(1.0 - y * y); // where the circle comes down to y
    return xc * y + HalfDiscArea(x) - HalfDiscArea(xc);
}

// The same, signed: from 0 to x and from 0 to y whichever way they lie.
double SignedArea(double x, double y)
{
    const double a = QuadrantArea(std::abs(x), std::abs(y));
    return (x < 0) == (y < 0) ? a : -a;
}

// Pixel value a share t / 256 of the way from a to b, channel by channel, two at a time; both
// are words of one surface format, whose opaque bits the result keeps.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, unsigned t)
{
    const unsigned s = 256 - t;
    const std::uint32_t rb = (((a & 0xFF00FFu) * s + (b & 0xFF00FFu) * t + 0x800080u) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0xFF00u) * s + (b & 0xFF00u) * t + 0x8000u) >> 8) & 0xFF00u;
    return rb | g | (a & 0xFF000000u);
}

// The peak of a halo, by the dot's outline, out of 256.
constexpr double kHaloPeak = 150;

struct TSprite {
    int Radius, Width, Height;
    const std::uint8_t* Alpha;
};

// The halo's alpha over the dot and the radius around it: largest inside the dot and by its
// outline, falling off with the square of the distance out to nothing at the radius.
TSprite MakeHalo(int pw, int ph, int radius, std::vector<std::uint8_t>& alpha)
{
    const int w = pw + 2 * radius, h = ph + 2 * radius;
    alpha.assign(static_cast<std::size_t>(w) * h, 0);
    const double a = pw / 2.0, b = ph / 2.0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double dx = i + 0.5 - radius - a, dy = j + 0.5 - radius - b;
            const double rho = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
            // Along the ray from the centre: how far the pixel lies beyond the outline.
            const double d = rho <= 1.0 ? 0.0 : std::hypot(dx, dy) * (1.0 - 1.0 / rho);
            if (d >= radius)
                continue;
            const double f = 1.0 - d / radius;
            alpha[static_cast<std::size_t>(j) * w + i] = static_cast<std::uint8_t>(std::lround(kHaloPeak * f * f));
        }
    return {radius, w, h, alpha.data()};
}

// The bits of a byte of dots, leftmost first, three bits apart: column j at bit 3 * j.
constexpr std::array<std::uint32_t, 256> kSpread = [] {
    std::array<std::uint32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned j = 0; j < 8; ++j)
            t[b] |= ((b >> (7 - j)) & 1u) << (3 * j);
    return t;
}();

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One pixel of the glow: the pixel of the dot whose pitch holds it (or the background), then
// each halo of a lit dot that reaches it. lit(c, r) says which dots are lit on a grid of
// columns by rows; the pitches of the first and last ones run on to the window's edges.
template <typename Lit>
std::uint32_t Glow(const TGlowJob& job, const TSprite& halo, int columns, int rows, const Lit& lit, int x, int y)
{
    const int pw = job.PixelWidth, ph = job.PixelHeight, p = pw + job.Spacing, vp = ph + job.Spacing;
    const int c = std::clamp(FloorDiv(x, p), 0, columns - 1), r = std::clamp(FloorDiv(y, vp), 0, rows - 1);
    const int lx = x - c * p, ly = y - r * vp;
    std::uint32_t base = job.Background;
    if (lx >= 0 && lx < pw && ly >= 0 && ly < ph)
        base = (lit(c, r) ? job.LitCell : job.UnlitCell)->Row32(ly)[lx];
    const int R = halo.Radius;
    unsigned t = 256; // the share of the pixel that no halo covers
    const int r0 = std::max(0, FloorDiv(y - ph - R, vp)), r1 = std::min(rows - 1, FloorDiv(y + R, vp));
    const int c0 = std::max(0, FloorDiv(x - pw - R, p)), c1 = std::min(columns - 1, FloorDiv(x + R, p));
    for (int rr = r0; rr <= r1; ++rr)
        for (int cc = c0; cc <= c1; ++cc) {
            const int sx = x - cc * p + R, sy = y - rr * vp + R;
            if (sx < 0 || sx >= halo.Width || sy < 0 || sy >= halo.Height || !lit(cc, rr))
                continue;
            t = (t * (256u - halo.Alpha[sy * halo.Width + sx]) + 128) >> 8;
        }
    return t == 256 ? base : Mix(job.On, base, t);
}

} // namespace

double EllipseCoverage(int w, int h, int x, int y)
{
    if (w <= 0 || h <= 0)
        return 0;
    // In the ellipse's own units, where it is the unit disc and the pixel a rectangle.
    const double a = w / 2.0, b = h / 2.0;
    const double u0 = (x - a) / a, u1 = (x + 1 - a) / a, v0 = (y - b) / b, v1 = (y + 1 - b) / b;
    const double area = SignedArea(u1, v1) - SignedArea(u0, v1) - SignedArea(u1, v0) + SignedArea(u0, v0);
    return std::clamp(area * a * b, 0.0, 1.0);
}

unsigned SmoothShare(int w, int h, int x, int y)
{
    const double k = EllipseCoverage(w, h, x, y);
    // Blended as a plain share, the half-covered corners of a small dot show a quarter of their
    // light, and the dot reads as a "+". Lifted by the screen's gamma they show what they cover.
    // Larger dots have outline enough to read round, and keep their look.
    const bool small = w == h && w >= 3 && w <= 5;
    return static_cast<unsigned>(std::lround((small ? std::pow(k, 1 / 2.2) : k) * 256));
}

void DrawSmoothCell(TBitmap& cell, TColor dotColor, TColor background)
{
    const TSurfaceFormat f = cell.SurfaceFormat();
    const std::uint32_t dot = ToPixel(ColorToRGB(dotColor), f), back = ToPixel(ColorToRGB(background), f);
    for (int y = 0; y < cell.Height(); ++y) {
        std::uint32_t* row = cell.Row32(y);
        for (int x = 0; x < cell.Width(); ++x)
            row[x] = Mix(back, dot, SmoothShare(cell.Width(), cell.Height(), x, y));
    }
}

int GlowRadius(int pixelWidth, int pixelHeight, int spacing)
{
    if (spacing < 0 || pixelWidth <= 0 || pixelHeight <= 0)
        return 0;
    const int r = std::min(spacing, std::max(pixelWidth, pixelHeight)) + (std::min(pixelWidth, pixelHeight) + 1) / 2;
    // Within one pitch, a pixel sees the halos of the 3 by 3 dots around its own at most.
    return std::min({r, pixelWidth + spacing, pixelHeight + spacing});
}

std::uint32_t GlowReferencePixel(const TGlowJob& job, const TBitmap& dotState, int x, int y)
{
    const int radius = GlowRadius(job.PixelWidth, job.PixelHeight, job.Spacing);
    if (radius == 0 || job.Columns <= 0 || job.Rows <= 0)
        return job.Image->Row32(y + job.OY)[x + job.OX];
    std::vector<std::uint8_t> alpha;
    const TSprite halo = MakeHalo(job.PixelWidth, job.PixelHeight, radius, alpha);
    const auto lit = [&](int c, int r) { return IsLit(dotState, c, r); };
    return Glow(job, halo, job.Columns, job.Rows, lit, x, y);
}

namespace {

// What the steps of one glow pass share: the job, its geometry and the scratch it keeps.
struct TGlowPass {
    const TGlowJob& Job;
    const TBitmap& DotState;
    TGlowScratch& Scratch;
    int Radius = 0;
    int PW = 0, PH = 0, P = 0, VP = 0; // dot size and pitch
    int BlockSize = 0;                 // pixels of one pitch
    int Bytes = 0;                     // of a dot row
    unsigned LastMask = 0;             // the columns of the last byte
    TSprite Halo{};

    bool Lit(int c, int r) const { return IsLit(DotState, c, r); }
};

// Per dot of 3 by 3 around the middle one: its halo's alpha on the middle pitch.
void MakeReach(TGlowPass& g)
{
    g.Scratch.Reach.assign(static_cast<std::size_t>(9) * g.BlockSize, 0);
    for (int dr = 0; dr < 3; ++dr)
        for (int dc = 0; dc < 3; ++dc) {
            std::uint8_t* a = g.Scratch.Reach.data() + static_cast<std::ptrdiff_t>(3 * dr + dc) * g.BlockSize;
            for (int y = 0; y < g.VP; ++y)
                for (int x = 0; x < g.P; ++x) {
                    const int sx = x + (1 - dc) * g.P + g.Radius, sy = y + (1 - dr) * g.VP + g.Radius;
                    if (sx >= 0 && sx < g.Halo.Width && sy >= 0 && sy < g.Halo.Height)
                        a[y * g.P + x] = g.Halo.Alpha[sy * g.Halo.Width + sx];
                }
        }
}

// The halo and the blocks are kept for the next paint while the geometry, the colours and the
// cells stay the same; else they are made again, the blocks as their patterns are met.
void KeepOrMakeHalo(TGlowPass& g)
{
    const TGlowJob& job = g.Job;
    TGlowScratch& scratch = g.Scratch;
    std::vector<std::uint32_t>& key = scratch.Key;
    key.assign({static_cast<std::uint32_t>(g.PW), static_cast<std::uint32_t>(g.PH),
                static_cast<std::uint32_t>(job.Spacing), job.Background, job.On});
    for (const TBitmap* cell : {job.LitCell, job.UnlitCell})
        for (int y = 0; y < g.PH; ++y)
            key.insert(key.end(), cell->Row32(y), cell->Row32(y) + g.PW);
    if (key == scratch.MadeFor) {
        g.Halo = TSprite{g.Radius, g.PW + 2 * g.Radius, g.PH + 2 * g.Radius, scratch.Halo.data()};
        return;
    }
    g.Halo = MakeHalo(g.PW, g.PH, g.Radius, scratch.Halo);
    scratch.MadeFor.swap(key);
    scratch.Slot.assign(512, -1);
    scratch.Blocks.clear();
    MakeReach(g);
}

// The pixels of the middle pitch for a pattern of 3 by 3 lit dots (bit 3 * dc + dr is dot
// (c - 1 + dc, r - 1 + dr)), added to the blocks; returns its slot.
std::int16_t MakeBlock(const TGlowPass& g, unsigned pattern)
{
    TGlowScratch& scratch = g.Scratch;
    const int n = g.BlockSize;
    const auto slot = static_cast<std::int16_t>(scratch.Blocks.size() / n);
    scratch.Blocks.resize(scratch.Blocks.size() + n);
    std::uint32_t* out = scratch.Blocks.data() + static_cast<std::ptrdiff_t>(slot) * n;
    // The share no halo covers, halo by halo in the order Glow takes them, so that the
    // rounding is the same.
    std::uint32_t* share = scratch.Share.data();
    std::fill_n(share, n, 256u);
    for (int dr = 0; dr < 3; ++dr)
        for (int dc = 0; dc < 3; ++dc) {
            if (!((pattern >> (3 * dc + dr)) & 1u))
                continue;
            const std::uint8_t* a = scratch.Reach.data() + static_cast<std::ptrdiff_t>(3 * dr + dc) * n;
            for (int k = 0; k < n; ++k)
                share[k] = (share[k] * (256u - a[k]) + 128) >> 8;
        }
    const TBitmap& cell = *((pattern >> 4) & 1u ? g.Job.LitCell : g.Job.UnlitCell);
    for (int y = 0; y < g.VP; ++y)
        for (int x = 0; x < g.P; ++x) {
            const std::uint32_t base = x < g.PW && y < g.PH ? cell.Row32(y)[x] : g.Job.Background;
            const unsigned t = share[y * g.P + x];
            out[y * g.P + x] = t == 256 ? base : Mix(g.Job.On, base, t);
        }
    return slot;
}

const std::uint32_t* BlockOf(const TGlowPass& g, unsigned pattern)
{
    std::int16_t& slot = g.Scratch.Slot[pattern];
    if (slot < 0)
        slot = MakeBlock(g, pattern);
    return g.Scratch.Blocks.data() + static_cast<std::ptrdiff_t>(slot) * g.BlockSize;
}

// Per byte of columns of row r: in near the dots with a lit one among rows r - 1 to r + 1, in
// codes the lit dots (bits 1 here, where the dot-state image has lit dots 0) of those rows as
// bits 0, 1 and 2 of three bits per column.
void SpreadRow(const TGlowPass& g, int r, std::uint8_t* near, std::uint32_t* codes)
{
    const int rows = g.Job.Rows;
    const std::uint8_t* above = r > 0 ? g.DotState.ScanLine(r - 1) : nullptr;
    const std::uint8_t* here = g.DotState.ScanLine(r);
    const std::uint8_t* below = r + 1 < rows ? g.DotState.ScanLine(r + 1) : nullptr;
    for (int i = 0; i < g.Bytes; ++i) {
        const unsigned mask = i == g.Bytes - 1 ? g.LastMask : 0xFFu;
        const unsigned a = above ? ~above[i] & mask : 0, h = ~here[i] & mask, b = below ? ~below[i] & mask : 0;
        near[i] = static_cast<std::uint8_t>(a | h | b);
        codes[i] = kSpread[a] | (kSpread[h] << 1) | (kSpread[b] << 2);
    }
}

void CopyBlock(std::uint32_t* dst, std::ptrdiff_t stride, const std::uint32_t* src, int width, int height)
{
    for (int j = 0; j < height; ++j)
        std::copy_n(src + j * width, width, dst + j * stride);
}

// Rows y0 to y1 of dot row r: each dot near a lit one takes the block of its pattern when its
// whole pitch is inside the window and the grid's edge, else its pixels one by one.
void GlowRow(const TGlowPass& g, int r, int y0, int y1, const std::uint8_t* near, const std::uint32_t* codes)
{
    const TGlowJob& job = g.Job;
    // In locals: the pixel stores below could alias the fields, which would be read again.
    const int columns = job.Columns, rows = job.Rows, p = g.P, vp = g.VP, bytes = g.Bytes;
    const int left = job.X0, right = job.X1;
    const unsigned lastMask = g.LastMask;
    const auto column = [&](int c) -> unsigned { return (codes[c >> 3] >> (3 * (c & 7))) & 7u; };
    const auto lit = [&](int c, int rr) { return g.Lit(c, rr); };
    const bool innerRow = r > 0 && r < rows - 1 && y0 == r * vp && y1 == (r + 1) * vp;
    const std::ptrdiff_t stride = job.Image->Pitch() / 4;
    std::uint32_t* origin = job.Image->Row32(y0 + job.OY) + job.OX;
    int last = -2;        // the column the pattern was last made for
    unsigned pattern = 0; // columns last - 1 to last + 1
    for (int i = 0; i < bytes; ++i) {
        unsigned wide = near[i] | (near[i] << 1) | (near[i] >> 1) | (near[i - 1] << 7) | (near[i + 1] >> 7);
        wide &= i == bytes - 1 ? lastMask : 0xFFu;
        while (wide) {
            const int bit = 8 - std::bit_width(wide); // from the leftmost column on
            wide &= ~(0x80u >> bit);
            const int c = 8 * i + bit;
            const int x0 = std::max(left, c == 0 ? left : c * p);
            const int x1 = std::min(right, c == columns - 1 ? right : (c + 1) * p);
            if (x0 >= x1)
                continue;
            if (innerRow && c > 0 && c < columns - 1 && x0 == c * p && x1 == (c + 1) * p) {
                pattern = c == last + 1 ? (pattern >> 3) | (column(c + 1) << 6)
                                        : column(c - 1) | (column(c) << 3) | (column(c + 1) << 6);
                last = c;
                CopyBlock(origin + x0, stride, BlockOf(g, pattern), p, vp);
                continue;
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    origin[(y - y0) * stride + x] = Glow(job, g.Halo, columns, rows, lit, x, y);
        }
    }
}

} // namespace

void RenderGlow(const TGlowJob& job, const TBitmap& dotState, TGlowScratch& scratch)
{
    const int radius = GlowRadius(job.PixelWidth, job.PixelHeight, job.Spacing);
    const int columns = job.Columns, rows = job.Rows;
    if (radius == 0 || columns <= 0 || rows <= 0 || job.X0 >= job.X1 || job.Y0 >= job.Y1)
        return;
    TGlowPass g{job, dotState, scratch};
    g.Radius = radius;
    g.PW = job.PixelWidth;
    g.PH = job.PixelHeight;
    g.P = g.PW + job.Spacing;
    g.VP = g.PH + job.Spacing;
    g.BlockSize = g.P * g.VP;
    g.Bytes = (columns + 7) / 8;
    g.LastMask = (0xFFu << (8 - (columns - 8 * (g.Bytes - 1)))) & 0xFFu;
    KeepOrMakeHalo(g);
    scratch.Share.resize(static_cast<std::size_t>(g.BlockSize));

    // A zero byte either side of each row's bytes.
    scratch.Near.assign(static_cast<std::size_t>(g.Bytes) + 2, 0);
    scratch.Codes.assign(static_cast<std::size_t>(g.Bytes) + 2, 0);
    std::uint8_t* near = scratch.Near.data() + 1;
    std::uint32_t* codes = scratch.Codes.data() + 1;
    for (int r = 0; r < rows; ++r) {
        const int y0 = std::max(job.Y0, r == 0 ? job.Y0 : r * g.VP);
        const int y1 = std::min(job.Y1, r == rows - 1 ? job.Y1 : (r + 1) * g.VP);
        if (y0 >= y1)
            continue;
        SpreadRow(g, r, near, codes);
        GlowRow(g, r, y0, y1, near, codes);
    }
}

void MakeHaloAlpha(int pixelWidth, int pixelHeight, int radius, std::vector<std::uint8_t>& alpha)
{
    MakeHalo(pixelWidth, pixelHeight, radius, alpha);
}

} // namespace dotlume
