#pragma once
// The state of a TDotlume behind its public header. Internal: the display's own sources and
// the tests use it; it is not installed.

#include <memory>

#include "Dotlume/Defaults.h"
#include "Dotlume/DotSource.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Glass.h"
#include "Dotlume/Stages.h"
#include "Dotlume/Themes.h"

namespace dotlume {

// The display's own source: its text image and its bitmap, placed at their offsets and moved by
// the scroll, over the whole grid. It cannot tell what changed, so every read is all of it.
class TLinesAndBitmapSource final : public TDotSource {
public:
    explicit TLinesAndBitmapSource(const TDotlume::TImpl& s) : s_(s) {}
    TDotSize Size() const override;
    void ReadDots(TBitmap& dots) override;
    TRect TakeDamage() override;

private:
    const TDotlume::TImpl& s_;
};

// What a frame's pixels depend on besides its dot states: while it stays the same, a paint need
// only draw the dots that changed.
struct TFrameKey {
    int Width = 0, Height = 0;
    TDotGrid Grid;
    TPixelShape Shape = psSquare;
    TLCDBorder Border = bsNone;
    TDotStyle Style = dsFlat;
    std::uint32_t On = 0, Off = 0, Background = 0, Highlight = 0, Shadow = 0;
    bool Levels = false;
    TSurfaceFormat Format = sfXrgb32;
    bool operator==(const TFrameKey&) const = default;
};

struct TDotlume::TImpl {
    static TImpl& Of(TDotlume& d) { return *d.d_; }
    static const TImpl& Of(const TDotlume& d) { return *d.d_; }

    // Published properties.
    std::uint32_t AnimationDelay = defaults::kAnimationDelay;
    bool AnimationEnabled = false;
    bool AnimationRepeating = false;
    TBitmap Bitmap;
    TBitmapCopyMode BitmapCopyMode = defaults::kBitmapCopyMode;
    TAnimMode BitmapAnimMode = defaults::kAnimMode;
    std::int8_t BitmapXOffset = 0;
    std::int8_t BitmapYOffset = 0;
    std::int8_t BorderSpace = defaults::kBorderSpace;
    TLCDBorder BorderStyle = defaults::kBorderStyle;
    bool CharacterCells = false;
    TColor Color = defaults::kColor;
    TDisplayMode DisplayMode = defaults::kDisplayMode;
    TDotStyle DotStyle = defaults::kDotStyle;
    TFont Font;
    std::int8_t Intensity = defaults::kIntensity;
    TVEDIridozav* VEDIridozav = nullptr;
    TStringList Lines;
    TAnimMode LinesAnimMode = defaults::kAnimMode;
    std::int8_t LinesXOffset = 0;
    std::int8_t LinesYOffset = 0;
    std::int8_t PixelHeight = 0;
    TColor PixelOff = defaults::kPixelOff;
    TColor PixelOn = defaults::kPixelOn;
    TPixelSize PixelSize = defaults::kPixelSize;
    TPixelShape PixelShape = defaults::kPixelShape;
    std::int8_t PixelSpacing = defaults::kPixelSpacing;
    std::int8_t PixelWidth = 0;
    TSpecialEffects SpecialEffects;
    std::vector<TLitBand> LitBands;
    const TTheme* Theme = Themes().data();
    // The glass: the dots' response, contrast and backlight (Dotlume/Glass.h).
    TResponse Response = rtInstant;
    std::int16_t RiseTime = -1, FallTime = -1; // -1: the preset's
    TResponseTimes Times() const { return ResponseTimesOf(Response, RiseTime, FallTime); }
    std::int8_t Contrast = defaults::kContrast;
    bool Backlight = true;
    TBacklightEdge BacklightEdge = beLeft;
    std::int8_t BacklightFalloff = 0;

    // Derived state: what the stages made of the properties.
    TCellLines Cells;
    TBitmap TextImage{0, 0, pf1bit};
    TDotGrid Grid;
    TDotColors DotColors;
    TScroll Scroll;
    bool BlinkPhase = false;
    // The blink phase TextImage was built in; a second image of the other phase, kept while
    // nothing else has changed since it was built.
    bool TextImagePhase = false;
    TBitmap OtherImage{0, 0, pf1bit};
    bool OtherImagePhase = false;
    bool OtherImageValid = false;
    TTimer* AnimationTimer = nullptr; // owned as a component, deleted first
    // While above 0, the setters leave their repaint to whoever holds it (see TRepaintHold).
    int RepaintHeld = 0;
    // False once the display is destroyed: a tick whose handler destroyed it stops there.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

    // What the dots show: the source given by SetDotSource, else the display's own.
    TLinesAndBitmapSource OwnSource{*this};
    TDotSource* GivenSource = nullptr;
    TDotSource& Source() { return GivenSource ? *GivenSource : OwnSource; }
    // The dots the last paint's source said had changed, inside the grid.
    TRect Damage;
    // Dots that a stage between reading the source and the raster changed (dots still in
    // transition, say): the next paint draws them again too, then clears this.
    TRect StageDamage;
    // What the surface shows, for drawing only what changes: the frame's key and its states.
    TFrameKey ShownKey;
    bool ShownValid = false;
    TBitmap ShownDots{0, 0, pf1bit};
    std::vector<std::uint8_t> ShownLevelBytes;
    TDotLevels ShownLevels;
    // The surface pixels the last paint changed.
    TRect LastDamage;

    // Reused from paint to paint.
    TBitmap DotState{0, 0, pf1bit};
    // One byte a dot, the dot state's size, for a source of depth Levels; else empty.
    std::vector<std::uint8_t> LevelBytes;
    TDotLevels Levels;
    const TDotLevels* LevelsIfAny() const { return Levels.Data ? &Levels : nullptr; }
    TRasterScratch Raster;
    // A frame in another band's colours, whose rows of that band go into the surface.
    TBitmap BandFrame;
    // The shown levels the response keeps, and what the last paint drew at levels (null: the
    // dot state alone).
    TDotResponse Shown;
    const TDotLevels* DrawnLevels = nullptr;

    TSources Sources() const
    {
        return {DisplayMode, LinesXOffset, LinesYOffset, BitmapXOffset, BitmapYOffset, LinesAnimMode, BitmapAnimMode,
                BitmapCopyMode};
    }
    TDotLook Look() const { return {PixelShape, DotColors, Color, BorderStyle, DotStyle}; }
};

// Holds the setters' repaints back for its lifetime, so that a change of several properties
// paints once, made by the holder after it.
class TRepaintHold {
public:
    explicit TRepaintHold(TDotlume::TImpl& s) : s_(s) { ++s_.RepaintHeld; }
    ~TRepaintHold() { --s_.RepaintHeld; }
    TRepaintHold(const TRepaintHold&) = delete;
    TRepaintHold& operator=(const TRepaintHold&) = delete;

private:
    TDotlume::TImpl& s_;
};

// The steps the display's operations share.
void BindTick(TDotlume& display);
// Paints unless the animation is enabled: the last step of every repaint-rule setter. The
// scroll offsets are wrapped first, as before every paint the display makes itself.
void RepaintUnlessAnimating(TDotlume& display);
// Wraps the scroll offsets around the grid (the wrap-around stage on the display's state).
void WrapScroll(TDotlume& display);
// After a change of the lines, the font or the effects.
void RebuildTextImage(TDotlume& display);
// After the blink phase turned: the other phase's image when it is still valid, else a build.
void TurnBlinkImage(TDotlume& display);
void UpdateDotColors(TDotlume& display);
// The lines' change notice: parses them, rebuilds the text image and repaints.
void LinesChanged(TDotlume& display);

// The glass in a paint (Dotlume/DotlumeGlass.cpp): the dots' shown levels at the display's
// clock, the look through the contrast and the backlight, and the backlight's shade over the
// frame drawn scale times as large.
const TDotLevels* FollowResponse(TDotlume& display);
// After the frame of a paint: the dots on their way drawn over it when stamp (StampsMovingDots),
// and marked in the dot state. StampMovingDotsOf only draws them, for a frame of each lit band.
void DrawMovingDots(TDotlume::TImpl& s, TBitmap& frame, const TDotGrid& grid, const TDotLook& look, bool stamp);
void StampMovingDotsOf(TDotlume::TImpl& s, TBitmap& frame, const TDotGrid& grid, const TDotLook& look, bool stamp);
TDotLook ThroughGlass(const TDotlume::TImpl& s, TDotLook look);
void ShadeGlass(const TDotlume::TImpl& s, TBitmap& frame, int scale);
// Whether the last FollowResponse left every dot as driven, and whether the backlight shades.
bool DrawnAsDriven(const TDotlume::TImpl& s);
bool ShadesGlass(const TDotlume::TImpl& s);

// Runs one animation tick as the display's timer does, without the application's guard: an
// error of the script line reaches the caller.
void RunAnimationTick(TDotlume& display);

} // namespace dotlume
