#include <QApplication>

#include "QtHost/QDotlumeWidget.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    dotlume::QDotlumeWidget widget;
    widget.display().Lines().Add("Hi");
    return widget.hasDisplay() ? 0 : 1;
}
