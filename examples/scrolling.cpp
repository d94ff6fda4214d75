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
    display.SetColor(dotlume::clBlack);
    display.SetPixelOff(0x000030);        // dark red, 0x00BBGGRR
    display.Font().SetColor(0x0000FF);    // red
    display.Font().SetHeight(-11);
    display.SetSpecialEffects({dotlume::spBold});
    display.Lines().Add("   Dotlume says hello: <b>scrolling</b> text, one dot per tick.");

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
