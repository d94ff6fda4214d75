// The demo program: one window with a dot-matrix display and its controls.

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <cstdio>

#include "Main/Form1.h"
#include "Platform/Application.h"
#include "QtHost/FrameMeter.h"
#include "QtHost/QtPlatform.h"

int main(int argc, char* argv[])
{
    // The layout is in pixels at 96 pixels per inch and must not be scaled to the screen.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    dotlume::Application().SetTitle("TDotlume Demo v3.0");
    QApplication::setApplicationName(QStringLiteral("TDotlume Demo v3.0"));
    dotlume::InstallQtPlatform();

    dotlume::TForm1 form;
    if (const QScreen* screen = QApplication::primaryScreen())
        form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(), screen->availableGeometry()));
    form.show();
    // --frame-time: the frames a second and the time a frame takes in the window's title and
    // on standard output; --fastest: the animation running at once at its fastest pace, 1 ms.
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--fastest"))) {
        form.Dotlume1().SetAnimationDelay(1);
        form.GoSpBClick(nullptr);
    }
    if (args.contains(QStringLiteral("--frame-time"))) {
        const QString title = form.windowTitle();
        new dotlume::FrameMeter([&form] { return form.Dotlume1().PresentCount(); },
                                [&form, title](const QString& text) {
                                    form.setWindowTitle(title + QStringLiteral(" — ") + text);
                                    std::printf("%s\n", text.toUtf8().constData());
                                    std::fflush(stdout);
                                },
                                &form);
    }
    return QApplication::exec();
}
