#include "QtHost/QtPlatform.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>

#include "Platform/Application.h"
#include "Platform/Encoding.h"

namespace dotlume {

namespace {

TMessageBoxRunner& Runner()
{
    static TMessageBoxRunner runner;
    return runner;
}

int RunBox(QMessageBox& box)
{
    if (Runner())
        return Runner()(box);
    return box.exec();
}

TColor FromQColor(const QColor& c)
{
    return RGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()));
}

QMessageBox::Icon IconFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

TModalResult ShowDialog(const TApplication& app, const TMessageDlgCall& call)
{
    QMessageBox box(IconFor(call.Type), QString::fromStdString(app.Title()),
                    QString::fromUtf8(call.Text.c_str()), QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const ButtonMap& b : kButtons)
        if (call.Buttons.contains(b.Button))
            box.addButton(b.Qt);
    const int answer = RunBox(box);
    for (const ButtonMap& b : kButtons)
        if (answer == b.Qt)
            return b.Result;
    // Closed without a button: the answer of Cancel, as the platform gives it.
    return mrCancel;
}

void ShowError(const TApplication& app, const std::string& shownText)
{
    // Ticks go on inside the box's modal loop; a script that fails at every tick would stack
    // one box on another without end. While a box is open, later errors go to standard error.
    static bool showing = false;
    if (showing) {
        std::fprintf(stderr, "%s: %s\n", app.Title().c_str(), shownText.c_str());
        return;
    }
    showing = true;
    struct Reset {
        ~Reset() { showing = false; }
    } reset;
    // Messages are UTF-8 throughout: the core converts a component's 8-bit text where it quotes
    // it (Platform/SysUtils.h), so the box decodes nothing else.
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(app.Title()),
                    QString::fromUtf8(shownText.c_str()), QMessageBox::Ok, QApplication::activeWindow());
    RunBox(box);
}

} // namespace

QtTimerService::~QtTimerService()
{
    for (auto& [timer, qtimer] : timers_)
        delete qtimer;
}

void QtTimerService::Arm(TTimer& timer, std::uint32_t intervalMs)
{
    QTimer*& q = timers_[&timer];
    if (!q) {
        q = new QTimer;
        q->setTimerType(Qt::PreciseTimer);
        TTimer* t = &timer;
        // Fire runs the handler through the application's guard: nothing escapes into Qt.
        QObject::connect(q, &QTimer::timeout, q, [t] { t->Fire(); });
    }
    q->start(static_cast<int>(std::min<std::uint32_t>(intervalMs, INT32_MAX)));
}

void QtTimerService::Disarm(TTimer& timer)
{
    auto it = timers_.find(&timer);
    if (it == timers_.end())
        return;
    // A timer may be disarmed from inside its own tick: delete the QTimer later.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

const std::shared_ptr<QtTimerService>& SharedQtTimers()
{
    static const auto service = std::make_shared<QtTimerService>();
    return service;
}

QtTimerService& QtTimers() { return *SharedQtTimers(); }

TColorScheme ColorSchemeFromPalette(const QPalette& p)
{
    TColorScheme s = ClassicColorScheme();
    const auto set = [&s](TSysColor index, const QColor& c) { s[static_cast<int>(index)] = FromQColor(c); };
    set(TSysColor::BtnFace, p.color(QPalette::Active, QPalette::Button));
    set(TSysColor::BtnShadow, p.color(QPalette::Active, QPalette::Dark));
    set(TSysColor::BtnHighlight, p.color(QPalette::Active, QPalette::Light));
    set(TSysColor::WindowText, p.color(QPalette::Active, QPalette::WindowText));
    // The border of an inactive window is drawn in the window colour of the inactive group.
    set(TSysColor::InactiveBorder, p.color(QPalette::Inactive, QPalette::Window));
    return s;
}

void SetMessageBoxRunner(TMessageBoxRunner runner) { Runner() = std::move(runner); }

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

namespace {

// Until a program picks a timer service, timers run on the manual clock that nobody moves.
void UseQtTimersUnlessChosen(TServices& services)
{
    if (&services.TimerService() == &services.ManualClock())
        services.SetTimerService(SharedQtTimers());
}

} // namespace

void InstallQtPlatform(TServices& services)
{
    UseQtTimersUnlessChosen(services);
    services.SetColorScheme(ColorSchemeFromPalette(QApplication::palette()));
    // The handlers live in the application they name.
    TApplication& app = services.Application();
    app.SetMessageDlgHandler([&app](const TMessageDlgCall& call) { return ShowDialog(app, call); });
    app.SetOnException([&app](const std::exception&, const std::string& shown) { ShowError(app, shown); });
}

void InstallQtPlatform()
{
    TServices& services = *DefaultServices();
    static bool installed = false;
    if (installed) {
        UseQtTimersUnlessChosen(services);
        return;
    }
    installed = true;
    InstallQtPlatform(services);
}

std::string ToComponentText(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t c : text.toUcs4()) {
        unsigned char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<unsigned char>(c);
        } else {
            for (unsigned b = 0x80; b < 0xA0; ++b)
                if (Windows1252Character(static_cast<unsigned char>(b)) == c)
                    byte = static_cast<unsigned char>(b);
        }
        out += static_cast<char>(byte);
    }
    return out;
}

QString FromComponentText(const std::string& text) { return QString::fromStdString(Utf8FromWindows1252(text)); }

} // namespace dotlume
