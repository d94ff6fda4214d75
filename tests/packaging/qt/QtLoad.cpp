// Loads the Designer plugin and imports the QML module of a package extracted into ROOT, from
// the folders under ROOT where this Qt looks for plugins and QML modules (QLibraryInfo): it
// finds them there exactly when an installed package puts them where this Qt finds them.
//   qt_load ROOT
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWidget>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

namespace {

// The class name of the widget that the plugin's QDotlumeWidget entry makes, or an error.
QString DesignerWidget(const QString& plugins)
{
    QPluginLoader loader(plugins + "/designer/libdotlume_designer.so");
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
    if (collection == nullptr)
        return "error: " + loader.errorString();
    for (QDesignerCustomWidgetInterface* entry : collection->customWidgets()) {
        if (entry->name() != "dotlume::QDotlumeWidget")
            continue;
        std::unique_ptr<QWidget> widget(entry->createWidget(nullptr));
        return widget ? widget->metaObject()->className() : "error: no widget made";
    }
    return "error: no dotlume::QDotlumeWidget in the plugin";
}

// The class name of a DotlumeDisplay made by `import Dotlume`, or an error.
QString QmlItem(const QString& qml)
{
    QQmlEngine engine;
    engine.addImportPath(qml);
    QQmlComponent component(&engine);
    component.setData("import Dotlume\nDotlumeDisplay { width: 100; height: 20 }\n", QUrl());
    std::unique_ptr<QObject> item(component.create());
    return item ? item->metaObject()->className() : "error: " + component.errorString().trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt_load ROOT\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString widget = DesignerWidget(root + QLibraryInfo::path(QLibraryInfo::PluginsPath));
    const QString item = QmlItem(root + QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    std::printf("designer: %s\nqml: %s\n", qPrintable(widget), qPrintable(item));
    return widget.startsWith("error") || item.startsWith("error") ? 1 : 0;
}
