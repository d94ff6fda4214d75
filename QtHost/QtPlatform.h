#pragma once
// Puts the platform layer on Qt: timers on QTimer, the colour scheme from the palette, message
// dialogs and the error box as QMessageBox.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QColor>
#include <QString>

#include "Platform/Color.h"
#include "Platform/Services.h"

class QMessageBox;
class QPalette;
class QTimer;

namespace dotlume {

// One QTimer per armed TTimer; ticks arrive as events of the GUI thread's loop.
class QtTimerService : public ITimerService {
public:
    ~QtTimerService() override;
    void Arm(TTimer& timer, std::uint32_t intervalMs) override;
    void Disarm(TTimer& timer) override;

private:
    std::map<TTimer*, QTimer*> timers_;
};

// The one Qt timer service of the process.
QtTimerService& QtTimers();
const std::shared_ptr<QtTimerService>& SharedQtTimers();

// Puts the Qt timer service (unless the services chose another one), the colour scheme of
// QApplication::palette(), MessageDlg and the application's error box on services. Needs a
// QApplication.
void InstallQtPlatform(TServices& services);
// The same for the process default services, once; later calls only put the Qt timer service
// back when no service is chosen. QDotlumeWidget calls it, so an embedder need not.
void InstallQtPlatform();

// The system scheme that a palette stands for.
TColorScheme ColorSchemeFromPalette(const QPalette& palette);

// Runs a finished message box and returns the button pressed. The default runs it modally;
// tests put in a runner that records the box and answers at once.
using TMessageBoxRunner = std::function<int(QMessageBox& box)>;
void SetMessageBoxRunner(TMessageBoxRunner runner);

// Text across the host boundary: components hold 8-bit text (Windows-1252), Qt holds Unicode.
// Characters without an 8-bit form become '?'.
std::string ToComponentText(const QString& text);
QString FromComponentText(const std::string& text);

// 0x00BBGGRR (system colours resolved) to QColor.
QColor ToQColor(TColor color);

} // namespace dotlume
