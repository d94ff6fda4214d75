// The Designer plugin: a form that uses QDotlumeWidget, loaded through QUiLoader from the
// plugin's folder, holds a display with the properties the form sets.

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QUiLoader>

#include <memory>

class DesignerPluginTests : public QObject {
    Q_OBJECT

private slots:
    void formLoadsThroughThePlugin()
    {
        QUiLoader loader;
        loader.clearPluginPaths();
        loader.addPluginPath(DOTLUME_DESIGNER_DIR);
        QVERIFY2(loader.availableWidgets().contains("dotlume::QDotlumeWidget"), qPrintable(loader.errorString()));

        QFile file(DOTLUME_FORMS_DIR "/display.ui");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<QWidget> form(loader.load(&file));
        QVERIFY2(form, qPrintable(loader.errorString()));
        auto* panel = form->findChild<QWidget*>("panel");
        QVERIFY(panel);
        // The plugin holds its own copy of the class: it is known by name, not by cast.
        QVERIFY(panel->inherits("dotlume::QDotlumeWidget"));

        QCOMPARE(panel->property("lines").toStringList(), (QStringList{"Grüße", "from the form"}));
        QCOMPARE(panel->property("pixelSize").toInt(), 3);
        QCOMPARE(QString(panel->metaObject()->property(panel->metaObject()->indexOfProperty("pixelSize"))
                             .enumerator().valueToKey(panel->property("pixelSize").toInt())),
                 QString("pix3x3"));
        QCOMPARE(panel->property("pixelWidth").toInt(), 3);
        QCOMPARE(panel->property("pixelOff").value<QColor>(), QColor(16, 32, 48));
        QCOMPARE(panel->property("specialEffects").toInt(), 0x2 | 0x10);
        QCOMPARE(panel->property("theme").toString(), QString("led-amber"));
        QCOMPARE(panel->property("animationDelay").toLongLong(), 120);
        // Fitted to whole dots of the size the form chose, and shown so.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(panel->size(), QSize(panel->property("displayWidth").toInt(), panel->property("displayHeight").toInt()));
        QCOMPARE((panel->width() - 2 * panel->property("borderSpace").toInt() + 1) % 4, 0);
    }

    // What Designer asks of the plugin.
    void pluginDescribesTheWidget()
    {
        QUiLoader loader;
        loader.clearPluginPaths();
        loader.addPluginPath(DOTLUME_DESIGNER_DIR);
        const std::unique_ptr<QWidget> w(loader.createWidget("dotlume::QDotlumeWidget"));
        QVERIFY(w);
        QCOMPARE(w->property("lines").toStringList(), QStringList{"Dotlume"});
        QVERIFY(w->sizeHint().isValid());
    }
};

QTEST_MAIN(DesignerPluginTests)
#include "DesignerPluginTests.moc"
