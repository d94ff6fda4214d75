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
#include <bit>
#include <cstdint>
#include <utility>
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

// A shown level, 256 times finer than a level, moved toward driven (0 to 255) so that the part
// of the way Remaining gives is left; within half a level it has arrived.
inline std::uint16_t Follow(std::uint16_t shown, std::uint8_t driven, std::uint32_t remainingRise,
                            std::uint32_t remainingFall)
{
    const int target = driven * 256;
    const bool rising = shown < target;
    const auto distance = static_cast<std::uint32_t>(rising ? target - shown : shown - target);
    auto left = static_cast<std::uint32_t>((std::uint64_t{distance} * (rising ? remainingRise : remainingFall)) >> 16);
    if (left < 128)
        left = 0;
    return static_cast<std::uint16_t>(rising ? target - static_cast<int>(left) : target + static_cast<int>(left));
}

struct TResponseRates;

// The shown levels of a display's dots, kept from paint to paint.
class TDotResponse {
public:
    // The dots to draw at now: nullptr when every dot shows its driven state (draw what was
    // driven), else levels of the dot state's size (see MarkShown). The first paint, and one
    // after the grid changed size or the clock went back, shows the driven state.
    const TDotLevels* Paint(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now, TResponseTimes times);
    // The dots that have not reached their driven level at the last paint, in dots.
    TRect Moving() const { return moving_; }
    // The level shown by dot (x, y) at the last paint that drew levels.
    std::uint8_t Shown(int x, int y) const { return out_[static_cast<std::size_t>(y) * columns_ + x]; }
    // Those levels of row y, a byte a dot.
    const std::uint8_t* ShownRow(int y) const { return out_.data() + static_cast<std::size_t>(y) * columns_; }
    // f(x, y) for each dot of row y still moving.
    template <typename F>
    void ForEachMoving(int y, const F& f) const
    {
        const int bytes = (columns_ + 7) / 8;
        const std::uint8_t* moving = movingBits_.data() + static_cast<std::size_t>(y) * bytes;
        for (int i = 0; i < bytes; ++i)
            for (unsigned m = moving[i]; m != 0; m &= m - 1)
                f(8 * i + 7 - std::countr_zero(m), y);
    }
    void Reset();
    // The dots still moving lit in dotState where they show above 0, once drawn: for what reads
    // the dot state alone.
    void MarkShown(TBitmap& dotState) const;

private:
    void Start(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now);
    bool SameDriven(const TBitmap& dotState, const TDotLevels* driven) const;
    void KeepDriven(const TBitmap& dotState, const TDotLevels* driven);
    void Step(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t elapsed, TResponseTimes times);
    std::pair<int, int> StepBitRow(const TBitmap& dotState, int y, const TResponseRates& r);
    std::pair<int, int> StepLevelRow(const TDotLevels& driven, int y, const TResponseRates& r);

    bool started_ = false;
    int columns_ = 0, rows_ = 0;
    std::uint64_t last_ = 0;
    std::vector<std::uint16_t> shown_;    // per dot, 256 times a level
    std::vector<std::uint8_t> driven_;    // what the last paint was driven with, then 1 for levels
    std::vector<std::uint8_t> out_;       // the levels drawn
    std::vector<std::uint8_t> movingBits_; // per dot, as the dot state's bits: 1 while on its way
    TDotLevels levels_;
    TRect moving_;
};

// Whether the dots still moving can be drawn over a frame of the dot state alone, each its level's
// cell in place of its own: cells that cover only their own dot (flat and smooth, no overlap)
// inside a border space of their own.
bool StampsMovingDots(const TDotLook& look, const TDotGrid& grid);
// Those dots' cells over such a frame. Returns the pixels they may cover.
TRect StampMovingDots(TBitmap& target, const TDotGrid& grid, const TDotLook& look, const TDotResponse& response,
                     TLevelCells& cells);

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
