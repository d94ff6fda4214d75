// The Qt Quick item: DotlumeDisplay from "import Dotlume", loaded offscreen on the software
// scene graph, shows the frame a QDotlumeWidget of the same properties shows, and has the
// widget's properties and signals.

#include <memory>

#include <QAccessibleTextInterface>
#include <QApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include "AccessibleEvents.h"
#include "QtHost/QDotlumeWidget.h"
#include "QtHost/Quick/QDotlumeItem.h"
#include "QtTestSupport.h"

using namespace dotlume;

namespace {

QString Errors(const QQuickView& view)
{
    QStringList all;
    for (const QQmlError& e : view.errors())
        all << e.toString();
    return all.join('\n');
}

// Whether object has an interface somewhere below iface.
bool InTree(QAccessibleInterface* iface, const QObject* object)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (child && (child->object() == object || InTree(child, object)))
            return true;
    }
    return false;
}

} // namespace

class QuickItemTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void itemShowsTheWidgetsFrame()
    {
        QQuickView view;
        view.engine()->addImportPath(DOTLUME_QML_DIR);
        view.setSource(QUrl::fromLocalFile(DOTLUME_QML_FILES "/display.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(Errors(view)));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* item = view.rootObject()->findChild<QQuickItem*>("panel");
        QVERIFY(item);
        QVERIFY(item->inherits("dotlume::QDotlumeItem"));
        // Fitted to whole dots of 3 and a spacing of 1 inside the border space.
        QCOMPARE(item->width(), 289.0);
        QCOMPARE(item->height(), 109.0);
        QCOMPARE(item->property("displayLeft").toInt(), 12);

        // The widget gets every property the item has, in table order.
        QtTestPlatform platform;
        QDotlumeWidget widget;
        for (const QString& name : QDotlumeWidget::displayPropertyNames()) {
            const QMetaProperty mp = widget.metaObject()->property(widget.metaObject()->indexOfProperty(name.toLatin1()));
            const int at = item->metaObject()->indexOfProperty(name.toLatin1());
            QVERIFY2(at >= 0, qPrintable(name + " is not a property of the item"));
            // The same type, enums named in their own class.
            QCOMPARE(QString(item->metaObject()->property(at).typeName()).remove("QDotlumeItem"),
                     QString(mp.typeName()).remove("QDotlumeWidget"));
            QVERIFY(item->metaObject()->property(at).hasNotifySignal());
            if (!mp.isWritable() || name == "displayLeft" || name == "displayTop")
                continue;
            QVariant v = item->property(name.toLatin1());
            if (mp.isEnumType())
                v = v.toInt();
            QVERIFY2(mp.write(&widget, v), qPrintable(name));
        }
        // The size once more after the dots, as a description loads it.
        widget.setDisplayWidth(item->property("displayWidth").toInt());
        widget.setDisplayHeight(item->property("displayHeight").toInt());
        for (const char* signal : {"lineExecuted(int)", "scriptEnded()", "animationStopped()"})
            QVERIFY(item->metaObject()->indexOfSignal(signal) >= 0);

        // At the screen's density both: run at 1 and at 2 device pixels a point.
        QImage shown = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        QImage expected = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        shown.setDevicePixelRatio(1);
        expected.setDevicePixelRatio(1);
        const int dpr = qRound(view.effectiveDevicePixelRatio());
        QCOMPARE(qRound(widget.devicePixelRatioF()), dpr);
        QCOMPARE(expected.size(), QSize(289, 109) * dpr);
        QCOMPARE(shown.copy(QRect(QPoint(12, 8) * dpr, expected.size())), expected);
        // Beside the item, the scene's own black.
        QCOMPARE(shown.pixel(5, 5), qRgb(0, 0, 0));
    }

    // A change from QML reaches the frame, and the change signals reach QML.
    void propertyChangesRepaintAndSignal()
    {
        QQuickView view;
        view.engine()->addImportPath(DOTLUME_QML_DIR);
        view.setSource(QUrl::fromLocalFile(DOTLUME_QML_FILES "/display.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(Errors(view)));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* item = view.rootObject()->findChild<QQuickItem*>("panel");
        const QImage before = view.grabWindow();
        int changes = 0;
        connect(item, SIGNAL(pixelOffChanged()), this, SLOT(count()));
        counter_ = &changes;
        item->setProperty("pixelOff", QColor(200, 0, 0));
        QCOMPARE(changes, 1);
        const QImage after = view.grabWindow();
        QVERIFY(after != before);
        counter_ = nullptr;
    }

    // Read as the widget is read, found from the window down, with what QML set of Accessible.
    void accessibleAsStaticText()
    {
        AccessibleEvents told;
        QQuickView view;
        view.engine()->addImportPath(DOTLUME_QML_DIR);
        view.setSource(QUrl::fromLocalFile(DOTLUME_QML_FILES "/accessible.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(Errors(view)));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(window);

        auto* plain = view.rootObject()->findChild<QQuickItem*>("plain");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(plain);
        QVERIFY(iface);
        QVERIFY(InTree(window, plain));
        QCOMPARE(iface->parent()->object(), &view);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QVERIFY(plain->property("readsAsStaticText").toBool());
        QCOMPARE(iface->text(QAccessible::Name), QString("Platform 3"));
        QCOMPARE(iface->text(QAccessible::Value), QString("Platform 3\nNext: 12:04"));
        QCOMPARE(iface->textInterface()->text(0, -1), QString("Platform 3\nNext: 12:04"));
        QVERIFY(!iface->state().invisible);
        QCOMPARE(iface->rect().size(), QSize(qRound(plain->width()), qRound(plain->height())));

        auto* named = view.rootObject()->findChild<QQuickItem*>("named");
        iface = QAccessible::queryAccessibleInterface(named);
        QVERIFY(InTree(window, named));
        QCOMPARE(iface->text(QAccessible::Name), QString("Station clock"));
        QCOMPARE(iface->text(QAccessible::Description), QString("Hours and minutes"));
        QCOMPARE(iface->text(QAccessible::Value), QString("12:04"));

        auto* picture = view.rootObject()->findChild<QQuickItem*>("picture");
        iface = QAccessible::queryAccessibleInterface(picture);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        QCOMPARE(iface->text(QAccessible::Name), QString("Dot-matrix display"));
        QCOMPARE(iface->text(QAccessible::Description), QString("A train leaving"));
        QCOMPARE(iface->text(QAccessible::Value), QString());

        // A change of the lines from QML is told.
        if (!AccessibleEvents::Available())
            QSKIP("accessibility cannot be switched on in this build");
        plain->setProperty("lines", QStringList{"Platform 4"});
        QCOMPARE(told.TextsOf(plain), QStringList{"Platform 4"});
        QCOMPARE(told.CountOf(plain, QAccessible::NameChanged), 1);
    }

    // An item made from C++ (no componentComplete) joins its window's tree when it enters it.
    void itemFromCppIsAccessible()
    {
        // Qt Quick's QML types registered, as in any program that has loaded QML.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem {}", QUrl());
        const std::unique_ptr<QObject> loaded(component.create());
        QVERIFY(loaded);

        QQuickWindow window;
        auto* item = new QDotlumeItem;
        item->display().Lines().SetStrings({"Made in C++"});
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        QVERIFY(InTree(QAccessible::queryAccessibleInterface(&window), item));
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), QString("Made in C++"));
    }

    void count()
    {
        if (counter_)
            ++*counter_;
    }

private:
    int* counter_ = nullptr;
};

QTEST_MAIN(QuickItemTests)
#include "QuickItemTests.moc"
