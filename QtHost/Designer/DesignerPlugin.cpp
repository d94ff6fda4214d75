#include "QtHost/Designer/DesignerPlugin.h"

#include <QIcon>
#include <QPixmap>

#include "QtHost/QDotlumeWidget.h"

namespace dotlume {

QString QDotlumeWidgetPlugin::name() const { return QStringLiteral("dotlume::QDotlumeWidget"); }

QString QDotlumeWidgetPlugin::whatsThis() const
{
    return QStringLiteral("A monochrome dot-matrix panel: lines of text in a small markup, a bitmap, "
                          "and the script of a linked animator.");
}

// The widget box shows a display of the default look, drawn small.
QIcon QDotlumeWidgetPlugin::icon() const
{
    QDotlumeWidget display;
    display.setLines({"Ab"});
    display.setPixelSize(QDotlumeWidget::pix1x1);
    display.setPixelSpacing(0);
    display.setBorderSpace(1);
    display.setDisplayWidth(22);
    display.setDisplayHeight(22);
    return QIcon(display.grab());
}

QWidget* QDotlumeWidgetPlugin::createWidget(QWidget* parent)
{
    auto* w = new QDotlumeWidget(parent);
    w->setLines({"Dotlume"});
    return w;
}

QString QDotlumeWidgetPlugin::domXml() const
{
    return QStringLiteral(R"(<ui language="c++">
 <widget class="dotlume::QDotlumeWidget" name="dotlume">
  <property name="lines">
   <stringlist>
    <string>Dotlume</string>
   </stringlist>
  </property>
 </widget>
</ui>
)");
}

QDotlumeDesignerPlugins::QDotlumeDesignerPlugins(QObject* parent) : QObject(parent)
{
    widgets_.append(new QDotlumeWidgetPlugin(this));
}

} // namespace dotlume
