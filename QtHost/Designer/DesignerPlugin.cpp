#include "QtHost/Designer/DesignerPlugin.h"

#include <QIcon>

#include "QtHost/QDotlumeWidget.h"

namespace dotlume {

QString QDotlumeWidgetPlugin::name() const { return QStringLiteral("dotlume::QDotlumeWidget"); }

QString QDotlumeWidgetPlugin::whatsThis() const
{
    return QStringLiteral("A monochrome dot-matrix panel: lines of text in a small markup, a bitmap, "
                          "and the script of a linked animator.");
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
