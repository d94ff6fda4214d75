/*
 * Describes the display widget to form tools through two Qt interfaces. The tool loads the
 * collection object, which carries the plugin metadata, and reads the widget descriptions from
 * customWidgets(). It then calls initialize() on a description and createWidget() for an instance
 * on a form.
 */
#pragma once
// QDotlumeWidget for Qt Designer and QUiLoader.

#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace dotlume {

class QDotlumeWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit QDotlumeWidgetPlugin(QObject* parent = nullptr) : QObject(parent) {}

    QString name() const override;
    QString group() const override { return QStringLiteral("Display Widgets"); }
    QString toolTip() const override { return QStringLiteral("Dot-matrix display"); }
    QString whatsThis() const override;
    // Forms store this path and uic writes it as the #include of the generated code, so it must
    // resolve on an embedder's include path.
    QString includeFile() const override { return QStringLiteral("QtHost/QDotlumeWidget.h"); }
    QIcon icon() const override { return {}; }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override;
    QString domXml() const override;
    bool isInitialized() const override { return initialized_; }
    void initialize(QDesignerFormEditorInterface*) override { initialized_ = true; }

private:
    bool initialized_ = false;
};

// The plugin's one entry point; more widgets of the library would join it here.
class QDotlumeDesignerPlugins : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit QDotlumeDesignerPlugins(QObject* parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return widgets_; }

private:
    // Raw pointers: the list deletes nothing, and callers get a copy of it with the same pointers.
    QList<QDesignerCustomWidgetInterface*> widgets_;
};

} // namespace dotlume
