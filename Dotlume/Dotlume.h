#pragma once
// The dot-matrix display TDotlume and its animator TVEDIridozav.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Every enumeration is one byte with fixed ordinals.
enum class TPixelSize : std::uint8_t {
    pixCustom, pix1x1, pix2x2, pix3x3, pix4x4, pix5x5, pix6x6, pix7x7, pix8x8,
    pix9x9, pix10x10, pix11x11, pix12x12, pix13x13, pix14x14, pix15x15, pix16x16
};
using enum TPixelSize;

enum class TPixelShape : std::uint8_t { psSquare, psRound };
using enum TPixelShape;

enum class TLCDBorder : std::uint8_t { bsLowered, bsNone, bsRaised };
using enum TLCDBorder;

enum class TSpecialEffect : std::uint8_t { spBlink, spBold, spInverse, spItalic, spUnderline, spStrike };
using enum TSpecialEffect;
using TSpecialEffects = TSet<TSpecialEffect>;

// amDynamic: moves with the animation's scroll offsets; amStatic: stays at its own offsets.
enum class TAnimMode : std::uint8_t { amDynamic, amStatic };
using enum TAnimMode;

enum class TDisplayMode : std::uint8_t { dmText, dmBitmap, dmBoth };
using enum TDisplayMode;

enum class TBitmapCopyMode : std::uint8_t { cmNotTransparent, cmTransparent };
using enum TBitmapCopyMode;

enum class TResetMode : std::uint8_t { rmDisplay, rmCode, rmDisplayAndCode };
using enum TResetMode;

enum class TCellAttribute : std::uint8_t { caUnderline, caStrike, caBold, caItalic, caBlink, caInverse };
using enum TCellAttribute;
using TCellAttributes = TSet<TCellAttribute>;

// One character of a parsed line: Ch 0 means no character.
struct TCharCell {
    std::uint8_t Ch = 0;
    std::uint8_t Attr = 0;
};

constexpr int kMaxLines = 256;
constexpr int kCellsPerLine = 256;
using TCellBuffer = std::array<std::array<TCharCell, kCellsPerLine>, kMaxLines>;

// One parsed script command.
struct TAnimCommand {
    static constexpr std::size_t kMaxNameLength = 25;
    std::string Name;
    std::int32_t Arg = 0;
};

class TVEDIridozav;

// The images of a paint. Every paint redraws them from scratch; they outlive it only so that
// their memory is reused instead of allocated and cleared again.
struct TPaintImages {
    TBitmap Frame;
    TBitmap DotState;
    TBitmap LitCell;
    TBitmap UnlitCell;
    TBitmap Strip;
};

using TEndCodeEvent = std::function<void(TVEDIridozav* sender)>;
using TLineExecutedEvent = std::function<void(TVEDIridozav* sender, std::uint16_t lineNumber)>;

// Script routines.
int CountChar(const std::string& s, char c);
std::string CommandName(const std::string& command);
std::int32_t CommandArgument(const std::string& command);
// Fills the first count records from line; raises EConvertError for an argument that is no
// integer, leaving that record and the later ones as they were.
void ParseCodeLine(const std::string& line, TAnimCommand* commands, std::uint8_t count);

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

    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    void Reset(TResetMode mode);

    // Published properties.
    std::string About() const { return "About VEDIridozav"; }
    void SetAbout(const std::string&) {}
    std::uint32_t AnimationDelay() const { return FAnimationDelay; }
    void SetAnimationDelay(std::uint32_t v);
    bool AnimationEnabled() const { return FAnimationEnabled; }
    void SetAnimationEnabled(bool v);
    bool AnimationRepeating() const { return FAnimationRepeating; }
    void SetAnimationRepeating(bool v);
    TBitmap& Bitmap() { return *FBitmap; }
    const TBitmap& Bitmap() const { return *FBitmap; }
    // Copies the picture (none empties it), reduces it to black and white and paints at once.
    void SetBitmap(const TBitmap* v);
    TBitmapCopyMode BitmapCopyMode() const { return FBitmapCopyMode; }
    void SetBitmapCopyMode(TBitmapCopyMode v);
    TAnimMode BitmapAnimMode() const { return FBitmapAnimMode; }
    void SetBitmapAnimMode(TAnimMode v);
    std::int8_t BitmapXOffset() const { return FBitmapXOffset; }
    void SetBitmapXOffset(std::int8_t v);
    std::int8_t BitmapYOffset() const { return FBitmapYOffset; }
    void SetBitmapYOffset(std::int8_t v);
    std::int8_t BorderSpace() const { return FBorderSpace; }
    void SetBorderSpace(std::int8_t v);
    TLCDBorder BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TLCDBorder v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TDisplayMode DisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TDisplayMode v);
    TFont& Font() { return *FFont; }
    const TFont& Font() const { return *FFont; }
    void SetFont(const TFont& v);
    std::int8_t Intensity() const { return FIntensity; }
    void SetIntensity(std::int8_t v);
    TVEDIridozav* VEDIridozav() const { return FVEDIridozav; }
    void SetVEDIridozav(TVEDIridozav* v);
    TStrings& Lines() { return *FLines; }
    const TStrings& Lines() const { return *FLines; }
    void SetLines(const TStrings& v);
    TAnimMode LinesAnimMode() const { return FLinesAnimMode; }
    void SetLinesAnimMode(TAnimMode v);
    std::int8_t LinesXOffset() const { return FLinesXOffset; }
    void SetLinesXOffset(std::int8_t v);
    std::int8_t LinesYOffset() const { return FLinesYOffset; }
    void SetLinesYOffset(std::int8_t v);
    std::int8_t PixelHeight() const { return FPixelHeight; }
    void SetPixelHeight(std::int8_t v);
    TColor PixelOff() const { return FPixelOff; }
    void SetPixelOff(TColor v);
    TPixelShape PixelShape() const { return FPixelShape; }
    void SetPixelShape(TPixelShape v);
    TPixelSize PixelSize() const { return FPixelSize; }
    void SetPixelSize(TPixelSize v);
    std::int8_t PixelSpacing() const { return FPixelSpacing; }
    void SetPixelSpacing(std::int8_t v);
    std::int8_t PixelWidth() const { return FPixelWidth; }
    void SetPixelWidth(std::int8_t v);
    TSpecialEffects SpecialEffects() const { return FSpecialEffects; }
    void SetSpecialEffects(TSpecialEffects v);

    // Read-only views of derived state, for hosts, tools and tests.
    std::uint16_t DotColumns() const { return FDotColumns; }
    std::uint16_t DotRows() const { return FDotRows; }
    TColor DotOnColor() const { return FDotOnColor; }
    TColor DotOffColor() const { return FDotOffColor; }
    std::int32_t ScrollX() const { return FScrollX; }
    std::int32_t ScrollY() const { return FScrollY; }
    bool BlinkPhase() const { return FBlinkPhase; }
    const TBitmap& TextImage() const { return *FTextImage; }
    const TCellBuffer& Cells() const { return FCells; }
    const TTimer& AnimationTimer() const { return *FAnimationTimer; }

private:
    friend class TDotlumeProbe; // tests reach the internal operations through it

    void CalcGrid();
    void CalcDotColors();
    // Fills the dot area of the frame, inside BorderSpace and cut to the fitted size.
    void DrawMatrix(TBitmap& frame);
    // The composition half of DrawMatrix: lights the dots of the text image and the bitmap.
    void ComposeDotState(TBitmap& dotState);
    // The rendering half: every pixel of dotState becomes an unlit or a lit dot on target.
    void RenderDots(TBitmap& target, const TBitmap& dotState);
    void FontChanged(TObject* sender);
    void LinesChanged(TObject* sender);
    void BuildTextImage();
    void AnimationTick(TObject* sender);
    void HorzScroll(std::int8_t amount);
    void VertScroll(std::int8_t amount);
    // Paints unless the animation is enabled: the last step of every repaint-rule setter.
    void RepaintUnlessAnimating();
    void BindTick();

    TCellBuffer FCells{};
    std::int32_t FScrollX = 0;
    std::int32_t FScrollY = 0;
    std::uint16_t FDotColumns = 0;
    std::uint16_t FDotRows = 0;
    std::unique_ptr<TBitmap> FTextImage;
    std::int32_t FFitWidth = 0;
    std::int32_t FFitHeight = 0;
    TTimer* FAnimationTimer = nullptr;
    TColor FDotOnColor = 0;
    TColor FDotOffColor = 0;
    bool FBlinkPhase = false;
    std::uint32_t FAnimationDelay = 0;
    bool FAnimationEnabled = false;
    bool FAnimationRepeating = false;
    std::unique_ptr<TBitmap> FBitmap;
    TBitmapCopyMode FBitmapCopyMode = cmNotTransparent;
    TAnimMode FBitmapAnimMode = amDynamic;
    std::int8_t FBitmapXOffset = 0;
    std::int8_t FBitmapYOffset = 0;
    std::int8_t FBorderSpace = 0;
    TLCDBorder FBorderStyle = bsLowered;
    TColor FColor = 0;
    TDisplayMode FDisplayMode = dmText;
    std::unique_ptr<TFont> FFont;
    std::int8_t FIntensity = 0;
    TVEDIridozav* FVEDIridozav = nullptr;
    std::unique_ptr<TStringList> FLines;
    TAnimMode FLinesAnimMode = amDynamic;
    std::int8_t FLinesXOffset = 0;
    std::int8_t FLinesYOffset = 0;
    std::int8_t FPixelHeight = 0;
    TColor FPixelOff = 0;
    TPixelSize FPixelSize = pixCustom;
    TPixelShape FPixelShape = psSquare;
    std::int8_t FPixelSpacing = 0;
    std::int8_t FPixelWidth = 0;
    TSpecialEffects FSpecialEffects;
    TPaintImages FPaintImages;
};

// Paints a cell image: background, then the dot shape over the whole cell.
void DrawDotCell(TBitmap& cell, TPixelShape shape, TColor dotColor, TColor backColor);

} // namespace dotlume
