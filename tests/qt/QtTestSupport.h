#pragma once
// Shared by the Qt tests: message boxes recorded instead of run, ticks from a manual clock.

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <cstdlib>
#include <memory>
#include <string>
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

// A one-bit picture from rows of '#' (black, a lit dot) and '.'.
inline TBitmap MonoPicture(const std::vector<std::string>& rows)
{
    const int w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    TBitmap b(w, static_cast<int>(rows.size()), pf1bit);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? clBlack : clWhite);
    return b;
}

// How far apart two pictures of one size are: the sum of their channels' differences.
inline long long PictureDistance(const QImage& a, const QImage& b)
{
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

} // namespace dotlume
