#pragma once
// Internal: the bloom of the dsBloom style. Over dots drawn flat, each lit dot adds its light
// around its own cell (into the gaps and onto its neighbours) as a screen blend:
//   p' = p + q (255 - p) / 255,   q = On * a / 256   per channel,
// a the combined alpha of the halos that reach the pixel (a dot's own halo left out over its
// own cell, a dot at a level shining by level / 255). A screen never darkens: every pixel stays
// at least as bright as the flat style leaves it.

#include "Dotlume/DotLevels.h"
#include "Dotlume/DotStyles.h"

namespace dotlume {

// The job's LitCell and UnlitCell are not read. levels, when given, decide each dot's light;
// else dotState's lit dots shine fully.
void RenderBloom(const TGlowJob& job, const TBitmap& dotState, const TDotLevels* levels, TGlowScratch& scratch);

} // namespace dotlume
