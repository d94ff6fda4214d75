// The demo program: one window with a dot-matrix display and its controls.

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "Main/Form1.h"
#include "Platform/Application.h"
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
    return QApplication::exec();
}
