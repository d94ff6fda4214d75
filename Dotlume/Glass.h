#pragma once
// Internal: how the glass of a panel shows the dots it is driven with.
//
// Response time. Each dot's shown level moves toward its driven level (0 unlit, 255 lit) along
// an exponential, the usual model of a liquid crystal settling and of a phosphor fading:
//   shown(t) = driven + (shown(t0) - driven) * 9^(-(t - t0) / T)
// T is the rise time while the dot moves toward lit and the fall time toward unlit, both the
// time from 10 % to 90 % of the way, as panel data sheets give them. Time is the display's
// clock at each paint. The arithmetic is integer only, so every host draws the same frames.
//
// Contrast and backlight move the look's colours (GlassLook) and shade the frame (ShadeBacklight).

#include <array>
#include <cstdint>
#include <vector>

#include "Dotlume/DotLevels.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Stages.h"

namespace dotlume {

struct TResponseTimes {
    std::uint16_t RiseMs = 0;
    std::uint16_t FallMs = 0;
    bool Instant() const { return RiseMs == 0 && FallMs == 0; }
    bool operator==(const TResponseTimes&) const = default;
};

// The rise and fall time of a preset, each replaced by its own time where that is 0 or more.
TResponseTimes ResponseTimesOf(TResponse preset, int riseMs = -1, int fallMs = -1);

// The part of a distance that remains after elapsedMs, 9^(-elapsedMs / timeMs), as a fraction of
// 65536 (65536 for no time elapsed, 0 for a time of 0).
std::uint32_t Remaining(std::uint64_t elapsedMs, std::uint16_t timeMs);

// A shown level, 256 times finer than a level, after elapsedMs toward driven (0 to 255).
std::uint16_t Follow(std::uint16_t shown, std::uint8_t driven, std::uint32_t remainingRise, std::uint32_t remainingFall);

// The shown levels of a display's dots, kept from paint to paint.
class TDotResponse {
public:
    // The dots to draw at now: nullptr when every dot shows its driven state (draw what was
    // driven), else levels of the dot state's size. The dot state is marked lit where a shown
    // level is above 0. The first paint, and one after the grid changed size or the clock went
    // back, shows the driven state.
    const TDotLevels* Paint(TBitmap& dotState, const TDotLevels* driven, std::uint64_t now, TResponseTimes times);
    // The dots that have not reached their driven level at the last paint, in dots.
    TRect Moving() const { return moving_; }
    void Reset();

private:
    void Start(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now);
    bool SameDriven(const TBitmap& dotState, const TDotLevels* driven) const;
    void KeepDriven(const TBitmap& dotState, const TDotLevels* driven);
    std::uint8_t KeptLevel(int x, int y) const;
    void Step(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t elapsed, TResponseTimes times);

    bool started_ = false;
    int columns_ = 0, rows_ = 0;
    std::uint64_t last_ = 0;
    std::vector<std::uint16_t> shown_;    // per dot, 256 times a level
    std::vector<std::uint8_t> driven_;    // what the last paint was driven with, then 1 for levels
    std::vector<std::uint8_t> out_;       // the levels drawn
    TDotLevels levels_;
    TRect moving_;
};

// What the glass does to the look's colours.
struct TGlassLight {
    int Contrast = 50;   // 0 to 100; 50 leaves the colours as they are
    bool Backlight = true;
    bool operator==(const TGlassLight&) const = default;
};
TDotLook GlassLook(TDotLook look, TGlassLight light);

// The backlight's fall from its edge: pixels inside inset of target's edges darkened up to
// falloff per cent at the far side, linearly.
struct TBacklightShade {
    TBacklightEdge Edge = beLeft;
    int Falloff = 0; // 0 to 100; 0 is even
};
void ShadeBacklight(TBitmap& target, TBacklightShade shade, int inset);

} // namespace dotlume
