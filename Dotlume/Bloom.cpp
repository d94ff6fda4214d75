// The bloom of lit dots: light added around them, never taken away.

#include "Dotlume/Bloom.h"

#include <algorithm>

namespace dotlume {

namespace {

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct TBloom {
    const TGlowJob& Job;
    const TBitmap& DotState;
    const TDotLevels* Levels;
    const std::uint8_t* Halo;
    int R = 0, HW = 0, HH = 0, P = 0, VP = 0;

    unsigned Light(int c, int r) const
    {
        return Levels ? Levels->Row(r)[c] : (IsLit(DotState, c, r) ? 255u : 0u);
    }
    bool NearLit(int c, int r) const
    {
        for (int rr = std::max(0, r - 1); rr <= std::min(Job.Rows - 1, r + 1); ++rr)
            for (int cc = std::max(0, c - 1); cc <= std::min(Job.Columns - 1, c + 1); ++cc)
                if (Light(cc, rr) != 0)
                    return true;
        return false;
    }
};

// The share of window pixel (x, y) that the halos around it leave uncovered, of 256.
unsigned Uncovered(const TBloom& b, int x, int y)
{
    const TGlowJob& job = b.Job;
    const int pw = job.PixelWidth, ph = job.PixelHeight;
    unsigned t = 256;
    const int r0 = std::max(0, FloorDiv(y - ph - b.R, b.VP)), r1 = std::min(job.Rows - 1, FloorDiv(y + b.R, b.VP));
    const int c0 = std::max(0, FloorDiv(x - pw - b.R, b.P)), c1 = std::min(job.Columns - 1, FloorDiv(x + b.R, b.P));
    for (int rr = r0; rr <= r1; ++rr)
        for (int cc = c0; cc <= c1; ++cc) {
            const int lx = x - cc * b.P, ly = y - rr * b.VP;
            const int sx = lx + b.R, sy = ly + b.R;
            if (sx < 0 || sx >= b.HW || sy < 0 || sy >= b.HH || (lx >= 0 && lx < pw && ly >= 0 && ly < ph))
                continue;
            const unsigned light = b.Light(cc, rr);
            if (light == 0)
                continue;
            const unsigned a = (b.Halo[sy * b.HW + sx] * light + 127) / 255;
            t = (t * (256u - a) + 128) >> 8;
        }
    return t;
}

std::uint32_t Screen(std::uint32_t p, std::uint32_t on, unsigned a)
{
    std::uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned v = (p >> shift) & 0xFFu, q = (((on >> shift) & 0xFFu) * a + 128) >> 8;
        out |= (v + (q * (255 - v) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

void RenderBloom(const TGlowJob& job, const TBitmap& dotState, const TDotLevels* levels, TGlowScratch& scratch)
{
    const int radius = GlowRadius(job.PixelWidth, job.PixelHeight, job.Spacing);
    if (radius == 0 || job.Columns <= 0 || job.Rows <= 0 || job.X0 >= job.X1 || job.Y0 >= job.Y1)
        return;
    MakeHaloAlpha(job.PixelWidth, job.PixelHeight, radius, scratch.LevelHalo);
    TBloom b{job, dotState, levels, scratch.LevelHalo.data()};
    b.R = radius;
    b.HW = job.PixelWidth + 2 * radius;
    b.HH = job.PixelHeight + 2 * radius;
    b.P = job.PixelWidth + job.Spacing;
    b.VP = job.PixelHeight + job.Spacing;
    // Pitch by pitch, the first and last running on to the window's edges; a pitch with no lit
    // dot among its 3 by 3 gets no light.
    for (int r = 0; r < job.Rows; ++r) {
        const int y0 = std::max(job.Y0, r == 0 ? job.Y0 : r * b.VP);
        const int y1 = std::min(job.Y1, r == job.Rows - 1 ? job.Y1 : (r + 1) * b.VP);
        for (int c = 0; y0 < y1 && c < job.Columns; ++c) {
            const int x0 = std::max(job.X0, c == 0 ? job.X0 : c * b.P);
            const int x1 = std::min(job.X1, c == job.Columns - 1 ? job.X1 : (c + 1) * b.P);
            if (x0 >= x1 || !b.NearLit(c, r))
                continue;
            for (int y = y0; y < y1; ++y) {
                std::uint32_t* row = job.Image->Row32(y + job.OY) + job.OX;
                for (int x = x0; x < x1; ++x)
                    if (const unsigned t = Uncovered(b, x, y); t < 256)
                        row[x] = Screen(row[x], job.On, 256 - t);
            }
        }
    }
}

} // namespace dotlume
