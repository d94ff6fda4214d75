#pragma once
// Shared by the Qt tests: message boxes recorded instead of run, ticks from a manual clock.

#include <QMessageBox>
#include <QString>
#include <vector>

#include "Platform/Application.h"
#include "Platform/Timer.h"
#include "QtHost/QtPlatform.h"

namespace dotlume {

// What a message box showed.
struct ShownBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
};

// Installs the Qt platform with message boxes that are recorded and answered at once (with
// the given answer, or the first button), and makes timers tick from a manual clock.
class QtTestPlatform {
public:
    QtTestPlatform()
    {
        InstallQtPlatform();
        SetTimerService(&clock);
        SetMessageBoxRunner([this](QMessageBox& box) {
            boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
            if (answer != QMessageBox::NoButton)
                return static_cast<int>(answer);
            const auto buttons = box.buttons();
            return buttons.isEmpty() ? 0 : static_cast<int>(box.standardButton(buttons.first()));
        });
    }
    ~QtTestPlatform()
    {
        SetMessageBoxRunner({});
        SetTimerService(&QtTimers());
    }

    TManualTimerService clock;
    std::vector<ShownBox> boxes;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

} // namespace dotlume
