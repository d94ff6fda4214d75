// TDotlume: construction, destruction, the published properties and the repaint rule.

#include "Dotlume/Dotlume.h"

namespace dotlume {

namespace {

// Stores v when it differs; true when it did.
template <typename T>
bool Store(T& field, T v)
{
    if (field == v)
        return false;
    field = v;
    return true;
}

} // namespace

TDotlume::TDotlume(TComponent* owner) : TGraphicControl(owner)
{
    SetControlStyle((ControlStyle() + csOpaque) - csSetCaption - csAcceptsControls);
    FLines = std::make_unique<TStringList>();
    FFont = std::make_unique<TFont>();
    FFont->SetColor(clWindowText);
    FTextImage = std::make_unique<TBitmap>();
    FTextImage->SetPixelFormat(pf1bit);
    FPixelSize = pix2x2;
    FPixelSpacing = 1;
    FBorderSpace = 3;
    SetWidth(145);
    SetHeight(65);
    FBorderStyle = bsLowered;
    FColor = clInactiveBorder;
    FPixelOff = 0xAAAAAA;
    FIntensity = 127;
    CalcDotColors();
    FScrollY = 0;
    FScrollX = 0;
    FLinesXOffset = 0;
    FLinesYOffset = 0;
    FBitmapXOffset = 0;
    FBitmapYOffset = 0;
    FAnimationTimer = new TTimer(this);
    FAnimationTimer->SetInterval(250);
    BindTick();
    FAnimationTimer->SetEnabled(false);
    FAnimationDelay = 251;
    FAnimationEnabled = false;
    FAnimationRepeating = false;
    FLines->SetOnChange([this](TObject* sender) { LinesChanged(sender); });
    FFont->SetOnChange([this](TObject* sender) { FontChanged(sender); });
    FBitmap = std::make_unique<TBitmap>();
    FDisplayMode = dmText;
    CalcGrid();
}

TDotlume::~TDotlume()
{
    if (FVEDIridozav)
        RemoveFreeNotification(FVEDIridozav);
    FBitmap.reset();
    FTextImage.reset();
    delete FAnimationTimer;
    FAnimationTimer = nullptr;
    FLines.reset();
    FFont.reset();
}

void TDotlume::BindTick()
{
    FAnimationTimer->SetOnTimer([this](TObject* sender) { AnimationTick(sender); });
}

void TDotlume::RepaintUnlessAnimating()
{
    if (!FAnimationEnabled)
        Paint();
}

void TDotlume::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && FVEDIridozav && component == FVEDIridozav)
        FVEDIridozav = nullptr;
}

void TDotlume::FontChanged(TObject*)
{
    CalcDotColors();
    BuildTextImage();
    RepaintUnlessAnimating();
}

void TDotlume::SetBitmap(const TBitmap* v)
{
    if (v == FBitmap.get())
        return;
    FBitmap->Assign(v);
    FBitmap->ReduceToMonochrome();
    Paint();
}

void TDotlume::SetFont(const TFont& v)
{
    if (&v == FFont.get())
        return;
    FFont->Assign(v);
}

void TDotlume::SetLines(const TStrings& v) { FLines->Assign(v); }

void TDotlume::SetBitmapCopyMode(TBitmapCopyMode v) { if (Store(FBitmapCopyMode, v)) RepaintUnlessAnimating(); }
void TDotlume::SetBitmapAnimMode(TAnimMode v) { if (Store(FBitmapAnimMode, v)) RepaintUnlessAnimating(); }
void TDotlume::SetBitmapXOffset(std::int8_t v) { if (Store(FBitmapXOffset, v)) RepaintUnlessAnimating(); }
void TDotlume::SetBitmapYOffset(std::int8_t v) { if (Store(FBitmapYOffset, v)) RepaintUnlessAnimating(); }
void TDotlume::SetBorderSpace(std::int8_t v) { if (Store(FBorderSpace, v)) RepaintUnlessAnimating(); }
void TDotlume::SetBorderStyle(TLCDBorder v) { if (Store(FBorderStyle, v)) RepaintUnlessAnimating(); }
void TDotlume::SetColor(TColor v) { if (Store(FColor, v)) RepaintUnlessAnimating(); }
void TDotlume::SetDisplayMode(TDisplayMode v) { if (Store(FDisplayMode, v)) RepaintUnlessAnimating(); }
void TDotlume::SetLinesAnimMode(TAnimMode v) { if (Store(FLinesAnimMode, v)) RepaintUnlessAnimating(); }
void TDotlume::SetLinesXOffset(std::int8_t v) { if (Store(FLinesXOffset, v)) RepaintUnlessAnimating(); }
void TDotlume::SetLinesYOffset(std::int8_t v) { if (Store(FLinesYOffset, v)) RepaintUnlessAnimating(); }
void TDotlume::SetPixelShape(TPixelShape v) { if (Store(FPixelShape, v)) RepaintUnlessAnimating(); }
void TDotlume::SetPixelSize(TPixelSize v) { if (Store(FPixelSize, v)) RepaintUnlessAnimating(); }
void TDotlume::SetPixelSpacing(std::int8_t v) { if (Store(FPixelSpacing, v)) RepaintUnlessAnimating(); }

void TDotlume::SetIntensity(std::int8_t v)
{
    if (!Store(FIntensity, v))
        return;
    CalcDotColors();
    RepaintUnlessAnimating();
}

void TDotlume::SetPixelOff(TColor v)
{
    if (!Store(FPixelOff, v))
        return;
    CalcDotColors();
    RepaintUnlessAnimating();
}

void TDotlume::SetSpecialEffects(TSpecialEffects v)
{
    if (!Store(FSpecialEffects, v))
        return;
    BuildTextImage();
    RepaintUnlessAnimating();
}

namespace {

// The custom dot dimensions accept 1 to 127 and answer anything else with a message.
bool AcceptDotDimension(const TDotlume& d, std::int8_t v)
{
    if (v >= 1)
        return true;
    const TServicesScope scope(d);
    MessageDlg("Value must be between 1 and 255.", mtError, {mbOK});
    return false;
}

} // namespace

void TDotlume::SetPixelWidth(std::int8_t v)
{
    if (FPixelSize != pixCustom || v == FPixelWidth || !AcceptDotDimension(*this, v))
        return;
    FPixelWidth = v;
    RepaintUnlessAnimating();
}

void TDotlume::SetPixelHeight(std::int8_t v)
{
    if (FPixelSize != pixCustom || v == FPixelHeight || !AcceptDotDimension(*this, v))
        return;
    FPixelHeight = v;
    RepaintUnlessAnimating();
}

void TDotlume::SetAnimationDelay(std::uint32_t v)
{
    if (Store(FAnimationDelay, v))
        FAnimationTimer->SetInterval(v);
}

void TDotlume::SetAnimationEnabled(bool v)
{
    if (Store(FAnimationEnabled, v))
        FAnimationTimer->SetEnabled(v);
}

void TDotlume::SetAnimationRepeating(bool v) { Store(FAnimationRepeating, v); }

void TDotlume::SetVEDIridozav(TVEDIridozav* v)
{
    if (v == FVEDIridozav)
        return;
    if (v) {
        if (v->CodeErrorFound() && ComponentState().contains(csDesigning)) {
            const TServicesScope scope(*this);
            const TModalResult answer =
                MessageDlg("Code synthax error(s) detected in this TVEDIridozav.\r\n\r\nContinue anyway?",
                           mtWarning, {mbAbort, mbIgnore});
            // Anything but Ignore keeps the animator that was linked before.
            if (answer != mrIgnore)
                return;
        }
        BindTick();
    }
    if (FVEDIridozav)
        RemoveFreeNotification(FVEDIridozav);
    FVEDIridozav = v;
    if (v)
        FreeNotification(v);
}

} // namespace dotlume
