/*
 * Drives one Dotlume display from a window of Qt controls: each control's signal ends in a setter
 * call on the display. The constructor builds and styles the controls, creates the display, loads
 * the stored description into it and its animators, and connects the signals last, so that set-up
 * runs no handler. Every connected signal passes through Dispatch, which counts it and runs the
 * handler inside Application().Guard. Handlers ignore the sender they are given and read their
 * control directly, many turning a list index into a value through the constant tables. The
 * animation buttons link one of the loaded animators to the display.
 */
#include "Main/Form1.h"

#include <array>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "Dotlume/Description.h"
#include "Main/ComboCompletion.h"
#include "QtHost/QtPlatform.h"
#include "ui_Form1.h"

// The resources live in a static library: register them before the first use.
static void InitFormResources() { Q_INIT_RESOURCE(Form1); }

namespace dotlume {

namespace {

// Stand-ins for the faces the window was drawn with.
constexpr const char* kWindowFace = "Liberation Sans Narrow"; // "Script"
constexpr const char* kGroupFace = "Liberation Sans"; // "MS Sans Serif"
constexpr const char* kArialFace = "Liberation Sans";
constexpr const char* kSymbolFace = "DejaVu Sans";  // "Wingdings 3", "System"

// The size is in pixels, not points, so the text keeps its size whatever the screen's DPI and goes
// on fitting controls laid out in pixels.
QFont PixelFont(const char* family, int pixels, bool bold)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

// Labels draw with WindowText, buttons with ButtonText and edit fields with Text, so all three are
// set and one call serves any of them. The other roles keep the widget's current colours.
void SetTextColor(QWidget& w, TColor color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    p.setColor(QPalette::ButtonText, ToQColor(color));
    p.setColor(QPalette::Text, ToQColor(color));
    w.setPalette(p);
}

// These tables are indexed by the current index of their combo box, so their order must be that of
// the box's items. ThemeCBChange also goes the other way, from the enum's value to the index, so
// for shapes and dot styles the enum must have that order too.
constexpr std::array kPixelShapes{psSquare, psRound};
constexpr std::array kAnimModes{amStatic, amDynamic};
constexpr std::array kDisplayModes{dmText, dmBitmap, dmBoth};
constexpr std::array kDotStyles{dsFlat, dsSmooth, dsGlow, dsBloom};
constexpr std::array kResponses{rtInstant, rtPassiveLCD, rtActiveLCD, rtLED, rtOLED, rtVFD};

// One colour scheme, whose three colours ColorCBChange applies together.
struct TColorRow {
    TColor PixelOff;
    TColor FontColor;
    TColor Background;
};

// The position is the index in ColorCB: index 1 gives unlit dots of 0x00AAAAAA and black text on
// silver. A seventh item in the box would need a seventh row here, or Lookup refuses it.
constexpr std::array<TColorRow, 6> kColorSchemes{{
    {clTeal, clAqua, clBlack},      // Blue
    {0x00AAAAAA, clBlack, clSilver}, // Gray
    {clGreen, clLime, clBlack},     // Green
    {clPurple, clFuchsia, clBlack}, // Pink
    {clMaroon, clRed, clBlack},     // Red
    {clOlive, clYellow, clBlack},   // Yellow
}};

// A label sizes itself to its caption, so that a longer number stays in view.
void FitLabel(QLabel& label) { label.resize(label.sizeHint().width(), label.height()); }

// The slider lies over the run of blanks, between the name and the number. For "LinesXOffset:" and
// -5 the caption is 13 + 27 + 2 = 42 characters, and the label is fitted again because the
// number's width changes.
void SetOffsetCaption(QLabel& label, const char* name, int value)
{
    label.setText(QLatin1String(name) + QString(27, QLatin1Char(' ')) + QString::number(value));
    FitLabel(label);
}

// Returns false and leaves value untouched when the index is outside the table, as with the -1 of
// a box that has nothing selected. Callers pass an uninitialised variable and so may read it only
// after true.
template <std::size_t N, typename T>
bool Lookup(const std::array<T, N>& table, int index, T& value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return false;
    value = table[static_cast<std::size_t>(index)];
    return true;
}

} // namespace

// The order of the steps matters: the icon and the description are read from the resources
// registered first, the styling needs the controls of setupUi, and the description needs the
// display it fills.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent), components_(std::make_unique<TComponent>(nullptr)), ui_(std::make_unique<Ui::TForm1>())
{
    InitFormResources();
    InstallQtPlatform();
    ui_->setupUi(this);
    SetUpLook();

    dotlume1_ = new QDotlumeWidget(components_.get(), this);
    dotlume1_->setObjectName(QStringLiteral("Dotlume1"));
    Dotlume1().SetName("Dotlume1");
    // Back to front: Label1, Dotlume1, then the groups.
    dotlume1_->stackUnder(ui_->BitmapGB);
    // This must follow the line before. A new widget starts on top of its siblings, so with the
    // two calls swapped Label1 would stay up there while Dotlume1 moved below the groups.
    ui_->Label1->stackUnder(dotlume1_);

    LoadComponents();
    // Bound last: the indexes and texts set so far would otherwise reach the handlers and
    // overwrite what the description has just loaded.
    BindHandlers();
}

// Defaulted here rather than in the class because Ui::TForm1 is a complete type in this file, as
// deleting it needs.
TForm1::~TForm1() = default;

// Fonts and colours go from the outside in: children inherit the window's unless a group or the
// control itself sets its own.
void TForm1::SetUpLook()
{
    setWindowIcon(QIcon(QStringLiteral(":/Main/Form1.ico")));
    // Without this a form placed inside a parent would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(p);
    setFont(PixelFont(kWindowFace, 12, true));
    SetTextColor(*this, clBlack);

    for (QWidget* group : {static_cast<QWidget*>(ui_->Look), static_cast<QWidget*>(ui_->Animation)}) {
        group->setFont(PixelFont(kGroupFace, 11, true));
        SetTextColor(*group, clWindowText);
    }
    ui_->GoSpB->setFont(PixelFont(kArialFace, 27, true));
    SetTextColor(*ui_->GoSpB, clGreen);
    // The buttons are picked by the start of their object names, so IncSpB and DecSpB keep the
    // face they had, and a button renamed in the form would lose its symbol face.
    for (QToolButton* b : ui_->Animation->findChildren<QToolButton*>()) {
        if (!b->objectName().startsWith(QLatin1String("SpeedButton")))
            continue;
        b->setFont(PixelFont(kSymbolFace, 12, false));
        SetTextColor(*b, clWindowText);
    }

    ui_->Label1->setFont(PixelFont(kGroupFace, 13, true));
    // Label1 needs a background colour as well, which SetTextColor does not touch, so its palette
    // is edited here.
    QPalette lp = ui_->Label1->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    lp.setColor(QPalette::Window, ToQColor(clMaroon));
    ui_->Label1->setPalette(lp);
    ui_->Label2->setFont(PixelFont(kGroupFace, 11, true));

    // The run of blanks must carry the number past the slider's right end; the stand-in face
    // has narrower blanks than the one the window was drawn with.
    QFont offsetFont = font();
    // Adds 0.6 pixels after each character, which over the 27 blanks comes to about 16 pixels. The
    // font has to be set before FitLabel, whose width comes from the size hint in that font.
    offsetFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    for (QLabel* l : {ui_->Label11, ui_->Label10, ui_->Label13, ui_->Label15}) {
        l->setFont(offsetFont);
        FitLabel(*l);
    }

    // The name box shows "Arial" without selecting the item of that name.
    ui_->FontNameCB->setCurrentIndex(-1);
    // The text comes after the index, since a change to index -1 empties the edit field.
    // TComboCompletion later starts from this state, so picking an item that reads exactly "Arial"
    // changes no text and calls no handler.
    ui_->FontNameCB->setEditText(QStringLiteral("Arial"));
    ui_->FontSizeCB->setCurrentIndex(0);

    // The two radio buttons are one stop of the Tab key: the checked one.
    const auto radioStop = [this] {
        for (QRadioButton* r : {ui_->NTrspRB, ui_->TrspRB})
            r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // Called once by hand for the starting state. After that TrspRB's signal is enough, because
    // the two buttons exclude each other and it toggles whichever of them is picked.
    radioStop();
    connect(ui_->TrspRB, &QRadioButton::toggled, this, radioStop);

    ui_->Animation->setFocus(Qt::OtherFocusReason);
}

// Fills the display and creates the animators from the JSON resource, then looks the animators up
// by name. If the resource cannot be opened, the error is reported and the window still opens,
// with no animators looked up.
void TForm1::LoadComponents()
{
    QFile file(QStringLiteral(":/Main/Form1.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        Application().HandleException(Exception("The window's stored description is missing"));
        return;
    }
    const QByteArray text = file.readAll();
    // The string_view only points into text, which therefore has to live until the call returns.
    // The display already exists, so it is handed over under the name the description uses for it.
    Application().Guard([&] {
        LoadDescription(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                        components_.get(), {{"Dotlume1", &Dotlume1()}});
    });
    // Gives null both for a name that is not found and for a component of another class. Link and
    // WriteScrollLine test for that, so the buttons of a lacking animator do nothing.
    const auto animator = [this](const char* name) {
        return dynamic_cast<TVEDIridozav*>(components_->FindComponent(name));
    };
    CycleVEDIridozav = animator("CycleVEDIridozav");
    WaveVEDIridozav = animator("WaveVEDIridozav");
    FlashVEDIridozav = animator("FlashVEDIridozav");
    GravityVEDIridozav = animator("GravityVEDIridozav");
    ScrollVEDIridozav = animator("ScrollVEDIridozav");
    VEDIridozav1 = animator("VEDIridozav1");
}

// The one way from a signal to a handler. Qt does not support exceptions that leave a slot, so the
// handler runs inside Guard. The count goes up first and so includes runs that fail.
void TForm1::Dispatch(THandler handler, QObject* sender)
{
    ++handlerRuns_;
    Application().Guard([&] { (this->*handler)(sender); });
}

// Each helper below connects one kind of control. The inner lambdas copy the control's pointer and
// the handler, since the helper's parameters are gone by the time a signal comes.
void TForm1::BindHandlers()
{
    Ui::TForm1& u = *ui_;
    const auto list = [this](QComboBox* box, THandler h) {
        // This signal comes for changes made by code as well as by the user, but not when the same
        // item is picked again. Code that moves a box without wanting its handler has to block the
        // signal, as ThemeCBChange does.
        connect(box, &QComboBox::currentIndexChanged, this, [=, this] { Dispatch(h, box); });
    };
    list(u.DotSizeCB, &TForm1::DotSizeCBChange);
    list(u.PixShapeCB, &TForm1::PixShapeCBChange);
    list(u.ColorCB, &TForm1::ColorCBChange);
    list(u.DisplayModeCB, &TForm1::DisplayModeCBChange);
    list(u.ThemeCB, &TForm1::ThemeCBChange);
    list(u.DotStyleCB, &TForm1::DotStyleCBChange);
    list(u.ResponseCB, &TForm1::ResponseCBChange);
    list(u.LinesModeCB, &TForm1::LinesModeCBChange);
    list(u.BitmapModeCB, &TForm1::BitmapModeCBChange);

    const auto editable = [this](QComboBox* box, THandler h) {
        // The completion object makes itself a child of the box, which deletes it, so no pointer
        // is kept. It uses the box's line edit, so only an editable box may be passed.
        new TComboCompletion(*box, [=, this] { Dispatch(h, box); });
    };
    editable(u.FontNameCB, &TForm1::FontNameCBChange);
    editable(u.FontSizeCB, &TForm1::FontSizeCBChange);

    const auto slider = [this](QSlider* s, THandler h) {
        connect(s, &QSlider::valueChanged, this, [=, this] { Dispatch(h, s); });
    };
    slider(u.IntensityTB, &TForm1::IntensityTBChange);
    slider(u.LinesXTB, &TForm1::LinesXTBChange);
    slider(u.LinesYTB, &TForm1::LinesYTBChange);
    slider(u.BitmapXTB, &TForm1::BitmapXTBChange);
    slider(u.BitmapYTB, &TForm1::BitmapYTBChange);

    const auto check = [this](QCheckBox* c, THandler h) {
        // clicked, unlike toggled, comes only from a user's action: a setChecked in code changes
        // the box but not the display.
        connect(c, &QCheckBox::clicked, this, [=, this] { Dispatch(h, c); });
    };
    check(u.BlinkChckB, &TForm1::BlinkChckBClick);
    check(u.BoldChckB, &TForm1::BoldChckBClick);
    check(u.InverseChckB, &TForm1::InverseChckBClick);
    check(u.ItalicChckB, &TForm1::ItalicChckBClick);
    check(u.UnderlineChckB, &TForm1::UnderlineChckBClick);
    check(u.StrikeChckB, &TForm1::StrikeChckBClick);

    // A radio button's event comes when it becomes checked (and, unchecked, does nothing).
    const auto radio = [this](QRadioButton* r, THandler h) {
        // One pick toggles both buttons and so dispatches twice. Picking TrspRB also runs
        // NTrspRBClick, whose isChecked test makes it do nothing.
        connect(r, &QRadioButton::toggled, this, [=, this] { Dispatch(h, r); });
    };
    radio(u.NTrspRB, &TForm1::NTrspRBClick);
    radio(u.TrspRB, &TForm1::TrspRBClick);

    const auto button = [this](QToolButton* b, THandler h) {
        connect(b, &QToolButton::clicked, this, [=, this] { Dispatch(h, b); });
    };
    button(u.GoSpB, &TForm1::GoSpBClick);
    button(u.IncSpB, &TForm1::IncSpBClick);
    button(u.DecSpB, &TForm1::DecSpBClick);
    button(u.CycleSpB, &TForm1::CyclingClick);
    button(u.WaveSpB, &TForm1::WavingClick);
    button(u.FlashSpB, &TForm1::FlashingClick);
    button(u.GravitySpB, &TForm1::GravityClick);
    button(u.SpeedButton26, &TForm1::SpeedButton26Click);
    button(u.SpeedButton4, &TForm1::SpeedButton4Click);
    button(u.SpeedButton5, &TForm1::SpeedButton5Click);
    button(u.SpeedButton6, &TForm1::SpeedButton6Click);
    button(u.SpeedButton7, &TForm1::SpeedButton7Click);
    button(u.SpeedButton8, &TForm1::SpeedButton8Click);
    button(u.SpeedButton9, &TForm1::SpeedButton9Click);
    button(u.SpeedButton10, &TForm1::SpeedButton10Click);
    button(u.SpeedButton11, &TForm1::SpeedButton11Click);
    button(u.SpeedButton12, &TForm1::SpeedButton12Click);
    button(u.SpeedButton13, &TForm1::SpeedButton13Click);
    button(u.SpeedButton14, &TForm1::SpeedButton14Click);
    button(u.SpeedButton15, &TForm1::SpeedButton15Click);
    button(u.SpeedButton16, &TForm1::SpeedButton16Click);
    button(u.SpeedButton17, &TForm1::SpeedButton17Click);
    button(u.SpeedButton18, &TForm1::SpeedButton18Click);
    button(u.SpeedButton19, &TForm1::SpeedButton19Click);
    button(u.SpeedButton21, &TForm1::SpeedButton21Click);
    button(u.SpeedButton23, &TForm1::SpeedButton23Click);
    button(u.SpeedButton24, &TForm1::SpeedButton24Click);
    button(u.SpeedButton25, &TForm1::SpeedButton25Click);
}

// ---- Look -------------------------------------------------------------------------------

void TForm1::DotSizeCBChange(QObject*)
{
    const int i = ui_->DotSizeCB->currentIndex();
    // The box counts from 0 and the sizes here from 1: item 0 gives size 1 and item 6 gives size
    // 7. An index of -1 leaves the size alone.
    if (i >= 0 && i <= 6)
        Dotlume1().SetPixelSize(static_cast<TPixelSize>(i + 1));
}

void TForm1::PixShapeCBChange(QObject*)
{
    TPixelShape shape;
    if (Lookup(kPixelShapes, ui_->PixShapeCB->currentIndex(), shape))
        Dotlume1().SetPixelShape(shape);
}

// A theme sets the colours, border, dot style and shape at once; the boxes follow it.
void TForm1::ThemeCBChange(QObject*)
{
    const int i = ui_->ThemeCB->currentIndex();
    if (i < 0)
        return;
    // The theme is chosen by the item's text, so renaming an item in the form changes which theme
    // is asked for.
    Dotlume1().SetTheme(ui_->ThemeCB->currentText().toStdString());
    // Without the blockers, moving the two boxes would run their own handlers and set again what
    // the theme has just set. They last until the end of the method.
    const QSignalBlocker styles(ui_->DotStyleCB), shapes(ui_->PixShapeCB);
    ui_->DotStyleCB->setCurrentIndex(static_cast<int>(Dotlume1().DotStyle()));
    ui_->PixShapeCB->setCurrentIndex(static_cast<int>(Dotlume1().PixelShape()));
}

void TForm1::DotStyleCBChange(QObject*)
{
    TDotStyle style;
    if (Lookup(kDotStyles, ui_->DotStyleCB->currentIndex(), style))
        Dotlume1().SetDotStyle(style);
}

// How fast the dots follow: a slow panel leaves a trail behind the scrolling text.
void TForm1::ResponseCBChange(QObject*)
{
    TResponse response;
    if (Lookup(kResponses, ui_->ResponseCB->currentIndex(), response))
        Dotlume1().SetResponse(response);
}

void TForm1::ColorCBChange(QObject*)
{
    TColorRow row;
    if (!Lookup(kColorSchemes, ui_->ColorCB->currentIndex(), row))
        return;
    TDotlume& d = Dotlume1();
    d.SetPixelOff(row.PixelOff);
    d.Font().SetColor(row.FontColor);
    d.SetColor(row.Background);
}

void TForm1::IntensityTBChange(QObject*)
{
    // The slider runs against the intensity: a position of 30 sets -30. Positions have to stay
    // within -127 to 128, so that the negated value fits 8 bits.
    Dotlume1().SetIntensity(static_cast<std::int8_t>(-ui_->IntensityTB->value()));
}

void TForm1::DisplayModeCBChange(QObject*)
{
    // Shows only the groups that matter in the chosen mode. The cases follow the order of
    // kDisplayModes: 0 text, 1 bitmap, 2 both. With -1 neither the groups nor the mode change.
    switch (ui_->DisplayModeCB->currentIndex()) {
    case 0:
        ui_->LinesGB->show();
        ui_->BitmapGB->hide();
        break;
    case 1:
        ui_->LinesGB->hide();
        ui_->BitmapGB->show();
        break;
    case 2:
        ui_->LinesGB->show();
        ui_->BitmapGB->show();
        break;
    default:
        break;
    }
    TDisplayMode mode;
    if (Lookup(kDisplayModes, ui_->DisplayModeCB->currentIndex(), mode))
        Dotlume1().SetDisplayMode(mode);
}

// ---- Lines --------------------------------------------------------------------------------

void TForm1::FontNameCBChange(QObject*) { Dotlume1().Font().SetName(ToComponentText(ui_->FontNameCB->currentText())); }

void TForm1::FontSizeCBChange(QObject*)
{
    // The box calls this after each edit, so the text may be empty or half typed. When StrToInt
    // throws, SetSize is not reached and the exception goes to the Guard in Dispatch.
    Dotlume1().Font().SetSize(StrToInt(ToComponentText(ui_->FontSizeCB->currentText())));
}

// Adds or removes one effect and writes the whole set back, so the others stay: with bold and
// italic on, unchecking bold leaves italic.
void TForm1::ToggleEffect(bool checked, TSpecialEffect effect)
{
    TDotlume& d = Dotlume1();
    d.SetSpecialEffects(checked ? d.SpecialEffects() + effect : d.SpecialEffects() - effect);
}

void TForm1::BlinkChckBClick(QObject*) { ToggleEffect(ui_->BlinkChckB->isChecked(), spBlink); }
void TForm1::BoldChckBClick(QObject*) { ToggleEffect(ui_->BoldChckB->isChecked(), spBold); }
void TForm1::InverseChckBClick(QObject*) { ToggleEffect(ui_->InverseChckB->isChecked(), spInverse); }
void TForm1::ItalicChckBClick(QObject*) { ToggleEffect(ui_->ItalicChckB->isChecked(), spItalic); }
void TForm1::UnderlineChckBClick(QObject*) { ToggleEffect(ui_->UnderlineChckB->isChecked(), spUnderline); }
void TForm1::StrikeChckBClick(QObject*) { ToggleEffect(ui_->StrikeChckB->isChecked(), spStrike); }

void TForm1::LinesModeCBChange(QObject*)
{
    TAnimMode mode;
    if (Lookup(kAnimModes, ui_->LinesModeCB->currentIndex(), mode))
        Dotlume1().SetLinesAnimMode(mode);
}

void TForm1::LinesXTBChange(QObject*)
{
    const int v = ui_->LinesXTB->value();
    SetOffsetCaption(*ui_->Label11, "LinesXOffset:", v);
    // The offset is 8 bits wide, here and in the three other offset handlers, so the slider's
    // range must stay within -128 to 127: 200 would arrive as -56.
    Dotlume1().SetLinesXOffset(static_cast<std::int8_t>(v));
}

void TForm1::LinesYTBChange(QObject*)
{
    const int v = ui_->LinesYTB->value();
    SetOffsetCaption(*ui_->Label10, "LinesYOffset:", v);
    Dotlume1().SetLinesYOffset(static_cast<std::int8_t>(v));
}

// ---- Bitmap -------------------------------------------------------------------------------

void TForm1::BitmapModeCBChange(QObject*)
{
    TAnimMode mode;
    if (Lookup(kAnimModes, ui_->BitmapModeCB->currentIndex(), mode))
        Dotlume1().SetBitmapAnimMode(mode);
}

void TForm1::BitmapXTBChange(QObject*)
{
    const int v = ui_->BitmapXTB->value();
    SetOffsetCaption(*ui_->Label13, "BitmapXOffset:", v);
    Dotlume1().SetBitmapXOffset(static_cast<std::int8_t>(v));
}

void TForm1::BitmapYTBChange(QObject*)
{
    const int v = ui_->BitmapYTB->value();
    SetOffsetCaption(*ui_->Label15, "BitmapYOffset:", v);
    Dotlume1().SetBitmapYOffset(static_cast<std::int8_t>(v));
}

void TForm1::NTrspRBClick(QObject*)
{
    if (ui_->NTrspRB->isChecked())
        Dotlume1().SetBitmapCopyMode(cmNotTransparent);
}

void TForm1::TrspRBClick(QObject*)
{
    if (ui_->TrspRB->isChecked())
        Dotlume1().SetBitmapCopyMode(cmTransparent);
}

// ---- Animation ----------------------------------------------------------------------------

void TForm1::GoSpBClick(QObject*)
{
    // The display itself is asked, not the caption, so a state loaded from the description is
    // respected. The caption then names what the next click will do.
    const bool enable = !Dotlume1().AnimationEnabled();
    ui_->GoSpB->setText(enable ? QStringLiteral("STOP") : QStringLiteral("GO!"));
    SetTextColor(*ui_->GoSpB, enable ? clMaroon : clGreen);
    Dotlume1().SetAnimationEnabled(enable);
}

// Speeds the animation up by taking 50 from the delay, down to 1: 120 goes to 70, 20, then 1,
// where further clicks change nothing.
void TForm1::IncSpBClick(QObject*)
{
    const std::uint32_t delay = Dotlume1().AnimationDelay();
    if (delay == 1)
        return;
    // Below 51 (never reached by these buttons) the fastest pace is 1 ms, not a wrap-around.
    Dotlume1().SetAnimationDelay(delay > 50 ? delay - 50 : 1);
}

// Slows the animation down by 50 a click. It does not retrace IncSpBClick exactly: a delay that
// went from 20 to 1 comes back as 51.
void TForm1::DecSpBClick(QObject*)
{
    const std::uint32_t delay = Dotlume1().AnimationDelay();
    // The slowest pace holds rather than wrapping round to a fast one.
    if (delay <= std::numeric_limits<std::uint32_t>::max() - 50)
        Dotlume1().SetAnimationDelay(delay + 50);
}

// Makes this animator the display's current one. With null the display keeps the animator it has.
void TForm1::Link(TVEDIridozav* animator)
{
    if (animator)
        Dotlume1().SetVEDIridozav(animator);
}

void TForm1::CyclingClick(QObject*) { Link(CycleVEDIridozav); }
void TForm1::WavingClick(QObject*) { Link(WaveVEDIridozav); }
void TForm1::FlashingClick(QObject*) { Link(FlashVEDIridozav); }
void TForm1::GravityClick(QObject*) { Link(GravityVEDIridozav); }

void TForm1::SpeedButton26Click(QObject*) { Dotlume1().Reset(rmDisplay); }

// All the scroll buttons share this one animator and differ only in the line they give it. Add
// appends, so without Clear the lines of earlier clicks would stay in the code.
void TForm1::WriteScrollLine(const char* line)
{
    if (!ScrollVEDIridozav)
        return;
    ScrollVEDIridozav->Code().Clear();
    ScrollVEDIridozav->Code().Add(line);
    Link(ScrollVEDIridozav);
}

// The lines are code for the animator, not captions. The sign gives the direction and the number
// the step, which for a single axis is 1, 2 or 4.
void TForm1::SpeedButton8Click(QObject*) { WriteScrollLine("[VertScroll(-1); ]"); }
void TForm1::SpeedButton4Click(QObject*) { WriteScrollLine("[VertScroll(-2); ]"); }
void TForm1::SpeedButton5Click(QObject*) { WriteScrollLine("[VertScroll(-4); ]"); }
void TForm1::SpeedButton11Click(QObject*) { WriteScrollLine("[VertScroll(1); ]"); }
void TForm1::SpeedButton10Click(QObject*) { WriteScrollLine("[VertScroll(2); ]"); }
void TForm1::SpeedButton9Click(QObject*) { WriteScrollLine("[VertScroll(4); ]"); }
void TForm1::SpeedButton17Click(QObject*) { WriteScrollLine("[HorzScroll(-1); ]"); }
void TForm1::SpeedButton16Click(QObject*) { WriteScrollLine("[HorzScroll(-2); ]"); }
void TForm1::SpeedButton12Click(QObject*) { WriteScrollLine("[HorzScroll(-4); ]"); }
void TForm1::SpeedButton15Click(QObject*) { WriteScrollLine("[HorzScroll(1); ]"); }
void TForm1::SpeedButton14Click(QObject*) { WriteScrollLine("[HorzScroll(2); ]"); }
void TForm1::SpeedButton13Click(QObject*) { WriteScrollLine("[HorzScroll(4); ]"); }
// The diagonals put both calls inside one pair of brackets, with equal steps of 1 or 2 on the two
// axes.
void TForm1::SpeedButton19Click(QObject*) { WriteScrollLine("[HorzScroll(-1); VertScroll(-1);]"); }
void TForm1::SpeedButton18Click(QObject*) { WriteScrollLine("[HorzScroll(-2); VertScroll(-2);]"); }
void TForm1::SpeedButton21Click(QObject*) { WriteScrollLine("[HorzScroll(1); VertScroll(-1);]"); }
void TForm1::SpeedButton23Click(QObject*) { WriteScrollLine("[HorzScroll(2); VertScroll(-2);]"); }
void TForm1::SpeedButton24Click(QObject*) { WriteScrollLine("[HorzScroll(-1); VertScroll(1);]"); }
void TForm1::SpeedButton25Click(QObject*) { WriteScrollLine("[HorzScroll(-2); VertScroll(2);]"); }
void TForm1::SpeedButton6Click(QObject*) { WriteScrollLine("[HorzScroll(1); VertScroll(1);]"); }
void TForm1::SpeedButton7Click(QObject*) { WriteScrollLine("[HorzScroll(2); VertScroll(2);]"); }

} // namespace dotlume
