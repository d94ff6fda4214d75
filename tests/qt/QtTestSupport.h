#pragma once
// Shared by the Qt tests: message boxes recorded instead of run, ticks from a manual clock.

#include <QMessageBox>
#include <QString>
#include <memory>
#include <vector>

#include "Platform/Services.h"
#include "QtHost/QtPlatform.h"

namespace dotlume {

// What a message box showed.
struct ShownBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
};

// Services of the Qt platform in force while it lives, with message boxes that are recorded and
// answered at once (with the given answer, or the first button), and timers that tick from a
// manual clock.
class QtTestPlatform {
public:
    QtTestPlatform()
    {
        // Titled as the program titled its default application.
        services->Application().SetTitle(DefaultServices()->Application().Title());
        InstallQtPlatform(*services);
        services->SetTimerService(nullptr);
        SetMessageBoxRunner([this](QMessageBox& box) {
            boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
            if (answer != QMessageBox::NoButton)
                return static_cast<int>(answer);
            const auto buttons = box.buttons();
            return buttons.isEmpty() ? 0 : static_cast<int>(box.standardButton(buttons.first()));
        });
    }
    ~QtTestPlatform() { SetMessageBoxRunner({}); }

    std::shared_ptr<TServices> services = std::make_shared<TServices>();
    TServicesScope scope{services};
    TManualTimerService& clock = services->ManualClock();
    std::vector<ShownBox> boxes;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

} // namespace dotlume
