// The glow of dots at levels: RenderGlow's halos, each as strong as its dot's level.

#include <algorithm>

#include "Dotlume/DotStyles.h"

namespace dotlume {

namespace {

struct TSprite {
    int Radius, Width, Height;
    const std::uint8_t* Alpha;
};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

namespace {

// What the steps of a glow at levels share.
struct TLevelGlow {
    const TGlowJob& Job;
    const TDotLevels& Levels;
    TLevelCells& Cells;
    TSprite Halo;
    int P = 0, VP = 0;

    std::uint8_t At(int c, int r) const { return Levels.Row(r)[c]; }
    bool NearLit(int c, int r) const
    {
        for (int rr = std::max(0, r - 1); rr <= std::min(Job.Rows - 1, r + 1); ++rr)
            for (int cc = std::max(0, c - 1); cc <= std::min(Job.Columns - 1, c + 1); ++cc)
                if (At(cc, rr) != 0)
                    return true;
        return false;
    }
};

// Glow at one pixel of the pitch of dot (c, r), as Glow takes it with each halo scaled.
std::uint32_t LevelGlowPixel(const TLevelGlow& g, int c, int r, int x, int y)
{
    const TGlowJob& job = g.Job;
    const int pw = job.PixelWidth, ph = job.PixelHeight, lx = x - c * g.P, ly = y - r * g.VP;
    const std::uint32_t base =
        lx >= 0 && lx < pw && ly >= 0 && ly < ph ? g.Cells.Cell(g.At(c, r))[ly * pw + lx] : job.Background;
    const int R = g.Halo.Radius;
    unsigned t = 256;
    const int r0 = std::max(0, FloorDiv(y - ph - R, g.VP)), r1 = std::min(job.Rows - 1, FloorDiv(y + R, g.VP));
    const int c0 = std::max(0, FloorDiv(x - pw - R, g.P)), c1 = std::min(job.Columns - 1, FloorDiv(x + R, g.P));
    for (int rr = r0; rr <= r1; ++rr)
        for (int cc = c0; cc <= c1; ++cc) {
            const int sx = x - cc * g.P + R, sy = y - rr * g.VP + R;
            const unsigned level = g.At(cc, rr);
            if (sx < 0 || sx >= g.Halo.Width || sy < 0 || sy >= g.Halo.Height || level == 0)
                continue;
            const unsigned a = (g.Halo.Alpha[sy * g.Halo.Width + sx] * level + 127) / 255;
            t = (t * (256u - a) + 128) >> 8;
        }
    return t == 256 ? base : MixPixel(job.On, base, t);
}

} // namespace

void RenderLevelGlow(const TGlowJob& job, const TDotLevels& levels, TLevelCells& cells, TGlowScratch& scratch)
{
    const int radius = GlowRadius(job.PixelWidth, job.PixelHeight, job.Spacing);
    const int columns = job.Columns, rows = job.Rows;
    if (radius == 0 || columns <= 0 || rows <= 0 || job.X0 >= job.X1 || job.Y0 >= job.Y1)
        return;
    MakeHaloAlpha(job.PixelWidth, job.PixelHeight, radius, scratch.LevelHalo);
    const TSprite halo{radius, job.PixelWidth + 2 * radius, job.PixelHeight + 2 * radius, scratch.LevelHalo.data()};
    TLevelGlow g{job, levels, cells, halo};
    g.P = job.PixelWidth + job.Spacing;
    g.VP = job.PixelHeight + job.Spacing;
    // Pitch by pitch as RenderGlow takes them: the first and last run on to the window's edges,
    // and a pitch with no lit dot among its 3 by 3 stays as it is.
    for (int r = 0; r < rows; ++r) {
        const int y0 = std::max(job.Y0, r == 0 ? job.Y0 : r * g.VP);
        const int y1 = std::min(job.Y1, r == rows - 1 ? job.Y1 : (r + 1) * g.VP);
        for (int c = 0; y0 < y1 && c < columns; ++c) {
            const int x0 = std::max(job.X0, c == 0 ? job.X0 : c * g.P);
            const int x1 = std::min(job.X1, c == columns - 1 ? job.X1 : (c + 1) * g.P);
            if (x0 >= x1 || !g.NearLit(c, r))
                continue;
            for (int y = y0; y < y1; ++y) {
                std::uint32_t* row = job.Image->Row32(y + job.OY) + job.OX;
                for (int x = x0; x < x1; ++x)
                    row[x] = LevelGlowPixel(g, c, r, x, y);
            }
        }
    }
}

} // namespace dotlume
