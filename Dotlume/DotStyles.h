#pragma once
// Internal: the smooth and the glowing dots of the dot raster stage. A smooth cell is drawn once
// per paint and stamped like a flat one; the glow then lights the pixels around lit dots.

#include <cstdint>
#include <vector>

#include "Dotlume/DotLevels.h"
#include "Dotlume/Dotlume.h"

namespace dotlume {

// The part of pixel (x, y) of a w by h cell that the ellipse inscribed in the cell covers, from
// 0 to 1, worked out exactly (not sampled).
double EllipseCoverage(int w, int h, int x, int y);

// The share, out of 256, of the dot's colour in pixel (x, y) of a w by h smooth cell: its
// coverage, raised toward the light it gives on a screen for square dots of 3 to 5 pixels.
unsigned SmoothShare(int w, int h, int x, int y);

// A cell of the smooth style: each pixel the background blended toward dotColor by its share.
void DrawSmoothCell(TBitmap& cell, TColor dotColor, TColor background);

// How far a lit dot's halo reaches beyond its outline, in pixels: into the gap and onto the
// neighbours, never past them. 0 when dots overlap (negative spacing): there is no gap to light.
int GlowRadius(int pixelWidth, int pixelHeight, int spacing);

// What a glow pass reads, and where it writes: window pixel (x, y) is pixel (x + OX, y + OY) of
// a 32-bit image, and only window pixels in [X0, X1) by [Y0, Y1), all inside the image, change.
// Dot (c, r) starts at window pixel (c * (PixelWidth + Spacing), r * (PixelHeight + Spacing)).
struct TGlowJob {
    TBitmap* Image = nullptr;
    int OX = 0, OY = 0;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int PixelWidth = 0, PixelHeight = 0, Spacing = 0;
    int Columns = 0, Rows = 0; // at most the dot-state image's size
    const TBitmap* LitCell = nullptr; // the smooth cells the dots were drawn with
    const TBitmap* UnlitCell = nullptr;
    std::uint32_t Background = 0, On = 0; // pixel values
};

// Kept from paint to paint so that their memory is not allocated again.
struct TGlowScratch {
    std::vector<std::uint8_t> Halo;    // the halo's alpha, 0 to 255, over the dot and its radius
    std::vector<std::uint8_t> Reach;   // per dot of 3 by 3: its halo's alpha on the middle pitch
    std::vector<std::int16_t> Slot;    // per pattern of 3 by 3 lit dots: its block, or -1
    std::vector<std::uint32_t> Blocks; // the pixels of the middle pitch for each pattern met
    std::vector<std::uint32_t> Share;  // per pixel of a block: the share no halo covers, of 256
    std::vector<std::uint32_t> MadeFor; // what the blocks were made for: geometry, colours, cells
    std::vector<std::uint32_t> Key;     // the same for this paint
    std::vector<std::uint8_t> Near;    // per byte of a dot row: the dots with a lit one among their 3 by 3
    std::vector<std::uint32_t> Codes;  // per byte of a dot row: the lit dots of its columns, 3 bits each
    std::vector<std::uint8_t> LevelHalo; // the halo of a glow at levels, made each such paint
};

// Over dots already drawn with the smooth cells (and the background around them): every pixel
// within the radius of a lit dot is blended toward the lit colour, by each halo that reaches it.
// The pitch of a dot whose 3 by 3 dots hold none lit is left as it is.
void RenderGlow(const TGlowJob& job, const TBitmap& dotState, TGlowScratch& scratch);

// The halo's alpha (see RenderGlow) over a dot and the radius around it: pixelWidth + 2 radius
// by pixelHeight + 2 radius values, row by row.
void MakeHaloAlpha(int pixelWidth, int pixelHeight, int radius, std::vector<std::uint8_t>& alpha);

// RenderGlow for dots at levels, over dots drawn with cells' level cells: each halo's alpha is
// scaled by its dot's level, (alpha * level + 127) / 255, so level 255 glows as a lit dot does
// and 0 not at all. The job's LitCell and UnlitCell are not read.
void RenderLevelGlow(const TGlowJob& job, const TDotLevels& levels, TLevelCells& cells, TGlowScratch& scratch);

// What RenderGlow leaves at window pixel (x, y), from the dot states alone, pixel by pixel.
std::uint32_t GlowReferencePixel(const TGlowJob& job, const TBitmap& dotState, int x, int y);

} // namespace dotlume
