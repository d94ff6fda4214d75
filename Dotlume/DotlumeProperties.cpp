// TDotlume: construction, destruction, the published properties and the repaint rule.

#include "Dotlume/DotlumeImpl.h"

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

TDotlume::TDotlume(TComponent* owner) : TGraphicControl(owner), d_(std::make_unique<TImpl>())
{
    TImpl& s = *d_;
    SetControlStyle((ControlStyle() + csOpaque) - csSetCaption - csAcceptsControls);
    // The published fields start at their defaults (Dotlume/Defaults.h).
    s.Font.SetColor(defaults::kFontColor);
    SetWidth(defaults::kWidth);
    SetHeight(defaults::kHeight);
    UpdateDotColors(*this);
    s.AnimationTimer = new TTimer(this);
    s.AnimationTimer->SetInterval(defaults::kTimerInterval);
    BindTick(*this);
    s.AnimationTimer->SetEnabled(false);
    s.Lines.SetOnChange([this](TObject*) { LinesChanged(*this); });
    s.Font.SetOnChange([this](TObject*) {
        UpdateDotColors(*this);
        RebuildTextImage(*this);
        RepaintUnlessAnimating(*this);
    });
    CalcGrid();
}

TDotlume::~TDotlume()
{
    *d_->Alive = false;
    if (d_->VEDIridozav)
        RemoveFreeNotification(d_->VEDIridozav);
    delete d_->AnimationTimer;
    d_->AnimationTimer = nullptr;
}

void BindTick(TDotlume& d)
{
    TDotlume::TImpl::Of(d).AnimationTimer->SetOnTimer([&d](TObject*) { RunAnimationTick(d); });
}

void RepaintUnlessAnimating(TDotlume& d)
{
    const TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    if (!s.AnimationEnabled && s.RepaintHeld == 0) {
        WrapScroll(d);
        d.Paint();
    }
}

void TDotlume::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && d_->VEDIridozav && component == d_->VEDIridozav)
        d_->VEDIridozav = nullptr;
}



std::uint32_t TDotlume::AnimationDelay() const { return d_->AnimationDelay; }
bool TDotlume::AnimationEnabled() const { return d_->AnimationEnabled; }
bool TDotlume::AnimationRepeating() const { return d_->AnimationRepeating; }
const TBitmap& TDotlume::Bitmap() const { return d_->Bitmap; }
TBitmapCopyMode TDotlume::BitmapCopyMode() const { return d_->BitmapCopyMode; }
TAnimMode TDotlume::BitmapAnimMode() const { return d_->BitmapAnimMode; }
std::int8_t TDotlume::BitmapXOffset() const { return d_->BitmapXOffset; }
std::int8_t TDotlume::BitmapYOffset() const { return d_->BitmapYOffset; }
std::int8_t TDotlume::BorderSpace() const { return d_->BorderSpace; }
TLCDBorder TDotlume::BorderStyle() const { return d_->BorderStyle; }
bool TDotlume::CharacterCells() const { return d_->CharacterCells; }
TColor TDotlume::Color() const { return d_->Color; }
TDisplayMode TDotlume::DisplayMode() const { return d_->DisplayMode; }
TDotStyle TDotlume::DotStyle() const { return d_->DotStyle; }
TFont& TDotlume::Font() { return d_->Font; }
const TFont& TDotlume::Font() const { return d_->Font; }
std::int8_t TDotlume::Intensity() const { return d_->Intensity; }
TVEDIridozav* TDotlume::VEDIridozav() const { return d_->VEDIridozav; }
TStrings& TDotlume::Lines() { return d_->Lines; }
const TStrings& TDotlume::Lines() const { return d_->Lines; }
TAnimMode TDotlume::LinesAnimMode() const { return d_->LinesAnimMode; }
std::int8_t TDotlume::LinesXOffset() const { return d_->LinesXOffset; }
std::int8_t TDotlume::LinesYOffset() const { return d_->LinesYOffset; }
std::int8_t TDotlume::PixelHeight() const { return d_->PixelHeight; }
TColor TDotlume::PixelOff() const { return d_->PixelOff; }
TColor TDotlume::PixelOn() const { return d_->PixelOn; }
TPixelShape TDotlume::PixelShape() const { return d_->PixelShape; }
TPixelSize TDotlume::PixelSize() const { return d_->PixelSize; }
std::int8_t TDotlume::PixelSpacing() const { return d_->PixelSpacing; }
std::int8_t TDotlume::PixelWidth() const { return d_->PixelWidth; }
TSpecialEffects TDotlume::SpecialEffects() const { return d_->SpecialEffects; }

std::uint16_t TDotlume::DotColumns() const { return d_->Grid.Columns; }
std::uint16_t TDotlume::DotRows() const { return d_->Grid.Rows; }
TColor TDotlume::DotOnColor() const { return d_->DotColors.On; }
TColor TDotlume::DotOffColor() const { return d_->DotColors.Off; }
std::int32_t TDotlume::ScrollX() const { return d_->Scroll.X; }
std::int32_t TDotlume::ScrollY() const { return d_->Scroll.Y; }
bool TDotlume::BlinkPhase() const { return d_->BlinkPhase; }
const TCellLines& TDotlume::Cells() const { return d_->Cells; }
const TBitmap& TDotlume::TextImage() const { return d_->TextImage; }
const TTimer& TDotlume::AnimationTimer() const { return *d_->AnimationTimer; }

void TDotlume::SetBitmap(const TBitmap* v)
{
    if (v == &d_->Bitmap)
        return;
    d_->Bitmap.Assign(v);
    d_->Bitmap.ReduceToMonochrome();
    WrapScroll(*this);
    Paint();
}

void TDotlume::SetFont(const TFont& v)
{
    if (&v == &d_->Font)
        return;
    d_->Font.Assign(v);
}

void TDotlume::SetLines(const TStrings& v) { d_->Lines.Assign(v); }

void TDotlume::SetBitmapCopyMode(TBitmapCopyMode v) { if (Store(d_->BitmapCopyMode, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetBitmapAnimMode(TAnimMode v) { if (Store(d_->BitmapAnimMode, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetBitmapXOffset(std::int8_t v) { if (Store(d_->BitmapXOffset, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetBitmapYOffset(std::int8_t v) { if (Store(d_->BitmapYOffset, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetBorderSpace(std::int8_t v) { if (Store(d_->BorderSpace, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetBorderStyle(TLCDBorder v) { if (Store(d_->BorderStyle, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetColor(TColor v) { if (Store(d_->Color, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetDisplayMode(TDisplayMode v) { if (Store(d_->DisplayMode, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetDotStyle(TDotStyle v) { if (Store(d_->DotStyle, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetLinesAnimMode(TAnimMode v) { if (Store(d_->LinesAnimMode, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetLinesXOffset(std::int8_t v) { if (Store(d_->LinesXOffset, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetLinesYOffset(std::int8_t v) { if (Store(d_->LinesYOffset, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetPixelShape(TPixelShape v) { if (Store(d_->PixelShape, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetPixelSize(TPixelSize v) { if (Store(d_->PixelSize, v)) RepaintUnlessAnimating(*this); }
void TDotlume::SetPixelSpacing(std::int8_t v) { if (Store(d_->PixelSpacing, v)) RepaintUnlessAnimating(*this); }

void TDotlume::SetIntensity(std::int8_t v)
{
    if (!Store(d_->Intensity, v))
        return;
    UpdateDotColors(*this);
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetPixelOff(TColor v)
{
    if (!Store(d_->PixelOff, v))
        return;
    UpdateDotColors(*this);
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetCharacterCells(bool v)
{
    if (!Store(d_->CharacterCells, v))
        return;
    RebuildTextImage(*this);
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetPixelOn(TColor v)
{
    if (!Store(d_->PixelOn, v))
        return;
    UpdateDotColors(*this);
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetSpecialEffects(TSpecialEffects v)
{
    if (!Store(d_->SpecialEffects, v))
        return;
    RebuildTextImage(*this);
    RepaintUnlessAnimating(*this);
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
    if (d_->PixelSize != pixCustom || v == d_->PixelWidth || !AcceptDotDimension(*this, v))
        return;
    d_->PixelWidth = v;
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetPixelHeight(std::int8_t v)
{
    if (d_->PixelSize != pixCustom || v == d_->PixelHeight || !AcceptDotDimension(*this, v))
        return;
    d_->PixelHeight = v;
    RepaintUnlessAnimating(*this);
}

void TDotlume::SetAnimationDelay(std::uint32_t v)
{
    if (Store(d_->AnimationDelay, v))
        d_->AnimationTimer->SetInterval(v);
}

void TDotlume::SetAnimationEnabled(bool v)
{
    if (Store(d_->AnimationEnabled, v))
        d_->AnimationTimer->SetEnabled(v);
}

void TDotlume::SetAnimationRepeating(bool v) { Store(d_->AnimationRepeating, v); }

void TDotlume::SetVEDIridozav(TVEDIridozav* v)
{
    if (v == d_->VEDIridozav)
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
        BindTick(*this);
    }
    if (d_->VEDIridozav)
        RemoveFreeNotification(d_->VEDIridozav);
    d_->VEDIridozav = v;
    if (v)
        FreeNotification(v);
}

} // namespace dotlume
