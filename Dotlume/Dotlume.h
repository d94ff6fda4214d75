#pragma once
// The dot-matrix display TDotlume and its animator TVEDIridozav.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/Enumerations.h"
#include "Platform/Application.h"
#include "Platform/Classes.h"
#include "Platform/Color.h"
#include "Platform/Controls.h"
#include "Platform/Font.h"
#include "Platform/Graphics.h"
#include "Platform/Services.h"
#include "Platform/SysUtils.h"
#include "Platform/Timer.h"

namespace dotlume {

// One character of a parsed line.
struct TCharCell {
    std::uint8_t Ch = 0;
    std::uint8_t Attr = 0; // TCellAttributes bits
    bool operator==(const TCharCell&) const = default;
};

// Lines beyond kMaxLines and characters of a line beyond kMaxLineCells are not shown.
constexpr int kMaxLines = 256;
constexpr int kMaxLineCells = 255;
using TCellLine = std::vector<TCharCell>;
using TCellLines = std::vector<TCellLine>;

class TVEDIridozav;
class TDotSource;

// PixelOn when the display has no lit colour of its own: the blend of PixelOff, the font colour
// and the intensity gives it.
constexpr TColor clNone = 0x1FFFFFFF;

// Glass of two or more colours (an OLED yellow over blue): the dot rows from FromRow on, up to
// the next band's, lit in Lit as PixelOn would light them (clNone: the blend).
struct TLitBand {
    std::uint16_t FromRow = 0;
    TColor Lit = clNone;
    bool operator==(const TLitBand&) const = default;
};

using TEndCodeEvent = std::function<void(TVEDIridozav* sender)>;
using TLineExecutedEvent = std::function<void(TVEDIridozav* sender, std::uint16_t lineNumber)>;

// Holds an animation script and the position in it; a linked display runs it.
class TVEDIridozav : public TComponent {
public:
    explicit TVEDIridozav(TComponent* owner);
    ~TVEDIridozav() override;

    std::string About() const { return "About VEDIridozav"; }
    void SetAbout(const std::string&) {}
    TStrings& Code() { return *code_; }
    const TStrings& Code() const { return *code_; }
    void SetCode(const TStrings& code);
    bool CodeErrorFound() const { return codeErrorFound_; }
    void SetCodeErrorFound(bool v) { codeErrorFound_ = v; }
    std::int16_t CurrentLine() const { return currentLine_; }
    // Values at or beyond the line count become the last line (0 for an empty script).
    void SetCurrentLine(std::int16_t v);

    const TEndCodeEvent& OnEndCode() const { return onEndCode_; }
    void SetOnEndCode(TEndCodeEvent e) { onEndCode_ = std::move(e); }
    const TLineExecutedEvent& OnLineExecuted() const { return onLineExecuted_; }
    void SetOnLineExecuted(TLineExecutedEvent e) { onLineExecuted_ = std::move(e); }

private:
    std::unique_ptr<TStringList> code_;
    bool codeErrorFound_ = false;
    std::int16_t currentLine_ = 0;
    TEndCodeEvent onEndCode_;
    TLineExecutedEvent onLineExecuted_;
};

// The dot-matrix display.
class TDotlume : public TGraphicControl {
public:
    explicit TDotlume(TComponent* owner);
    ~TDotlume() override;

    // Fits the bounds to the dot grid first, then draws the frame into the surface: only the
    // dots that changed since the last paint (and the glow around them), or the whole frame
    // after anything else changed (the looks, the size, a blank frame). Either leaves the same
    // pixels.
    void Paint() override;
    // The surface pixels the last Paint changed, one rectangle (empty when none did); hosts
    // redraw only these. The same as SurfaceDamage().
    TRect LastDamage() const;
    // The next Paint draws the whole frame, as after a change of the looks: for a host whose
    // copy of the surface is lost, or to measure a whole paint.
    void DamageAll();
    void Notification(TComponent* component, TOperation operation) override;
    void Reset(TResetMode mode);
    // Fits the bounds to a whole number of dots inside the border space; Paint does it first.
    void CalcGrid();
    // The frame of the last Paint again, scale times as large, into a 32-bit target: dots,
    // spacing, margin and bevel scaled, so that round and smooth dots are drawn at a dense
    // screen's resolution. Scale 1 copies the surface. A target over kMaxSurfaceSide pixels a side
    // raises EOutOfResources and leaves target as it was.
    void PaintScaled(TBitmap& target, int scale);

    // Published properties.
    std::string About() const { return "About VEDIridozav"; }
    void SetAbout(const std::string&) {}
    std::uint32_t AnimationDelay() const;
    void SetAnimationDelay(std::uint32_t v);
    bool AnimationEnabled() const;
    void SetAnimationEnabled(bool v);
    bool AnimationRepeating() const;
    void SetAnimationRepeating(bool v);
    const TBitmap& Bitmap() const;
    // Copies the picture (none empties it), reduces it to black and white and paints at once.
    void SetBitmap(const TBitmap* v);
    TBitmapCopyMode BitmapCopyMode() const;
    void SetBitmapCopyMode(TBitmapCopyMode v);
    TAnimMode BitmapAnimMode() const;
    void SetBitmapAnimMode(TAnimMode v);
    std::int8_t BitmapXOffset() const;
    void SetBitmapXOffset(std::int8_t v);
    std::int8_t BitmapYOffset() const;
    void SetBitmapYOffset(std::int8_t v);
    std::int8_t BorderSpace() const;
    void SetBorderSpace(std::int8_t v);
    TLCDBorder BorderStyle() const;
    void SetBorderStyle(TLCDBorder v);
    // Sets text as a character display does: each character in a cell, one unlit dot between
    // cells and between lines, the effects inside the cells. Off: text flows as its font sets it.
    bool CharacterCells() const;
    void SetCharacterCells(bool v);
    TColor Color() const;
    void SetColor(TColor v);
    TDisplayMode DisplayMode() const;
    void SetDisplayMode(TDisplayMode v);
    TDotStyle DotStyle() const;
    void SetDotStyle(TDotStyle v);
    // Changes of the font take effect at once (its change notice reaches the display).
    TFont& Font();
    const TFont& Font() const;
    void SetFont(const TFont& v);
    std::int8_t Intensity() const;
    void SetIntensity(std::int8_t v);
    TVEDIridozav* VEDIridozav() const;
    void SetVEDIridozav(TVEDIridozav* v);
    // Changes of the lines take effect at once (their change notice reaches the display).
    TStrings& Lines();
    const TStrings& Lines() const;
    void SetLines(const TStrings& v);
    TAnimMode LinesAnimMode() const;
    void SetLinesAnimMode(TAnimMode v);
    std::int8_t LinesXOffset() const;
    void SetLinesXOffset(std::int8_t v);
    std::int8_t LinesYOffset() const;
    void SetLinesYOffset(std::int8_t v);
    std::int8_t PixelHeight() const;
    void SetPixelHeight(std::int8_t v);
    TColor PixelOff() const;
    void SetPixelOff(TColor v);
    // The lit colour, in place of the blend; clNone for the blend. A negative intensity still
    // swaps the lit and the unlit colour.
    TColor PixelOn() const;
    void SetPixelOn(TColor v);
    TPixelShape PixelShape() const;
    void SetPixelShape(TPixelShape v);
    TPixelSize PixelSize() const;
    void SetPixelSize(TPixelSize v);
    std::int8_t PixelSpacing() const;
    void SetPixelSpacing(std::int8_t v);
    std::int8_t PixelWidth() const;
    void SetPixelWidth(std::int8_t v);
    TSpecialEffects SpecialEffects() const;
    void SetSpecialEffects(TSpecialEffects v);
    // The theme applied last ("classic" for a new display). Setting one applies it again, even
    // when it is the same (see Dotlume/Themes.h); an unknown name raises EConvertError.
    std::string_view Theme() const;
    void SetTheme(std::string_view name);

    // The glass (see the user guide). Response: how fast the dots follow what they are driven
    // with, a kind of panel's rise and fall time; RiseTime and FallTime (ms, 10 % to 90 %, 0 at
    // once) replace the preset's where they are 0 or more (-1, the default: the preset's). Contrast 0 to 100 (50 as set; less fades the dots into
    // the glass, more darkens the unlit ones). Backlight off: lit by the room alone. The
    // backlight is brightest at BacklightEdge and BacklightFalloff per cent darker at the far
    // side (0, even).
    TResponse Response() const;
    void SetResponse(TResponse v);
    std::int16_t RiseTime() const;
    void SetRiseTime(std::int16_t ms);
    std::int16_t FallTime() const;
    void SetFallTime(std::int16_t ms);
    std::int8_t Contrast() const;
    void SetContrast(std::int8_t v);
    bool Backlight() const;
    void SetBacklight(bool v);
    TBacklightEdge BacklightEdge() const;
    void SetBacklightEdge(TBacklightEdge v);
    std::int8_t BacklightFalloff() const;
    void SetBacklightFalloff(std::int8_t v);
    // The dots still on their way to their driven level at the last paint (columns by rows of
    // dots, empty when all have arrived): a host repaints them as time goes on.
    TRect MovingDots() const;

    // What the dots show (Dotlume/DotSource.h): nullptr, the default, for the display's own
    // lines and bitmap, else a source that the caller keeps alive while it is set. Its dots
    // stand from the grid's top-left dot, unscrolled; the display's looks apply to them. Setting
    // one repaints unless the animation is enabled; a change inside the source shows at the
    // next paint.
    TDotSource* DotSource() const;
    void SetDotSource(TDotSource* source);
    // The lit colour by band of dot rows; rows before the first band keep the display's own.
    // None, the default: one colour. At most kMaxLitBands, their rows rising, else
    // EConvertError and nothing changes. Not a stored property: a panel gives them.
    static constexpr std::size_t kMaxLitBands = 16;
    const std::vector<TLitBand>& LitBands() const;
    void SetLitBands(std::vector<TLitBand> bands);

    // Read-only views of derived state, for hosts, tools and tests.
    std::uint16_t DotColumns() const;
    std::uint16_t DotRows() const;
    TColor DotOnColor() const;
    TColor DotOffColor() const;
    std::int32_t ScrollX() const;
    std::int32_t ScrollY() const;
    bool BlinkPhase() const;
    const TCellLines& Cells() const;
    const TBitmap& TextImage() const;
    const TTimer& AnimationTimer() const;

    // The state and the paint's scratch images; defined in an internal header.
    struct TImpl;

private:
    std::unique_ptr<TImpl> d_;
};

} // namespace dotlume
