// A window with a scrolling message in a QDotlumeWidget.

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "QtHost/QDotlumeWidget.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Dotlume: scrolling message"));
    auto* layout = new QVBoxLayout(&window);
    auto* widget = new dotlume::QDotlumeWidget(&window);
    layout->addWidget(widget);

    dotlume::TDotlume& display = widget->display();
    display.SetBounds(0, 0, 480, 48);
    display.SetTheme("led-red");            // glowing red dots on black
    display.SetPixelSize(dotlume::pix3x3);
    display.Font().SetName("Dotlume 5x7"); // a dot font: each glyph dot for dot
    display.Font().SetHeight(-7);
    display.SetSpecialEffects({dotlume::spUnderline});
    display.Lines().Add("   Dotlume says hello: <u>scrolling</u> text, one dot per tick.");

    // The animator belongs to the display's owner, so it lives exactly as long as the display.
    auto* scroll = new dotlume::TVEDIridozav(display.Owner());
    scroll->Code().Add("[HorzScroll(-1); ]");
    display.SetVEDIridozav(scroll);
    display.SetAnimationDelay(40);
    display.SetAnimationRepeating(true);
    display.SetAnimationEnabled(true);

    window.show();
    return QApplication::exec();
}
