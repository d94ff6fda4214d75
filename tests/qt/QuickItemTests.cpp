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
#include "QtHost/Quick/FrameTiles.h"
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

// The frame the item should show in a window of this density: the display's surface, or its
// frame painted at the window's scale.
QImage ExpectedFrame(TDotlume& display, const QQuickWindow& window)
{
    const int scale = qRound(window.effectiveDevicePixelRatio());
    TBitmap scaled;
    display.PaintScaled(scaled, scale);
    // A copy: the image would otherwise stand on the words of the scaled frame.
    return QImage(scaled.ScanLine(0), scaled.Width(), scaled.Height(), scaled.Pitch(), QImage::Format_RGB32).copy();
}

QImage Shown(QQuickWindow& window, QSize size)
{
    QImage shown = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(1);
    return shown.copy(QRect(QPoint(0, 0), size));
}

// An item of its own in a window, shown, on the platform's clock.
struct ShownItem {
    QQuickWindow window;
    QDotlumeItem* item = new QDotlumeItem;

    ShownItem(int width, int height)
    {
        item->display().SetDisplayMode(dmBitmap);
        item->display().SetBounds(0, 0, width, height);
        item->setParentItem(window.contentItem());
        window.resize(width + 10, height + 10);
        window.show();
    }
    TDotlume& display() { return item->display(); }
};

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

    // Which tiles a damaged rectangle makes dirty, at a scale of 1 and 2 device pixels a point.
    void tilesDirtyWhereTheDamageIs_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QRect>("damage");
        QTest::addColumn<QList<int>>("dirty");
        // 300 by 200 at scale 1: tiles of 128, three across and two down.
        QTest::newRow("one pixel") << QSize(300, 200) << 1 << QRect(0, 0, 1, 1) << QList<int>{0};
        QTest::newRow("across an edge") << QSize(300, 200) << 1 << QRect(127, 10, 2, 1) << QList<int>{0, 1};
        QTest::newRow("last pixel") << QSize(300, 200) << 1 << QRect(299, 199, 1, 1) << QList<int>{5};
        QTest::newRow("past the frame") << QSize(300, 200) << 1 << QRect(200, 150, 500, 500) << QList<int>{4, 5};
        QTest::newRow("outside") << QSize(300, 200) << 1 << QRect(300, 0, 5, 5) << QList<int>{};
        QTest::newRow("empty") << QSize(300, 200) << 1 << QRect(10, 10, 0, 4) << QList<int>{};
        QTest::newRow("whole") << QSize(300, 200) << 1 << QRect(0, 0, 300, 200) << QList<int>{0, 1, 2, 3, 4, 5};
        // 600 by 400 device pixels at scale 2: tiles of 256.
        QTest::newRow("scale 2") << QSize(600, 400) << 2 << QRect(255, 256, 1, 1) << QList<int>{3};
        QTest::newRow("scale 2 edge") << QSize(600, 400) << 2 << QRect(250, 250, 10, 10) << QList<int>{0, 1, 3, 4};
    }

    void tilesDirtyWhereTheDamageIs()
    {
        QFETCH(QSize, frame);
        QFETCH(int, scale);
        QFETCH(QRect, damage);
        QFETCH(QList<int>, dirty);
        TFrameTiles tiles;
        tiles.Reset(frame, scale);
        QCOMPARE(tiles.Count(), 6);
        // The tiles cover the frame once, each dirty at first.
        QRegion covered;
        for (int i = 0; i < tiles.Count(); ++i) {
            QVERIFY(tiles.Dirty(i));
            QVERIFY(!covered.intersects(tiles.Tile(i)));
            covered += tiles.Tile(i);
        }
        QCOMPARE(covered, QRegion(QRect(QPoint(0, 0), frame)));
        tiles.Clean();
        tiles.Damage(damage);
        QList<int> seen;
        for (int i = 0; i < tiles.Count(); ++i)
            if (tiles.Dirty(i))
                seen << i;
        QCOMPARE(seen, dirty);
    }

    // After changes of a few dots each, in one tile or across tiles, the item shows the whole
    // frame as it stands: what it uploaded in part is what a full upload would show. Dot styles
    // that reach past a dot's cell change more than its cell.
    void partialChangesShowTheWholeFrame_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("shape");
        QTest::newRow("flat square") << static_cast<int>(dsFlat) << static_cast<int>(psSquare);
        QTest::newRow("smooth round") << static_cast<int>(dsSmooth) << static_cast<int>(psRound);
        QTest::newRow("glow") << static_cast<int>(dsGlow) << static_cast<int>(psRound);
        QTest::newRow("bloom") << static_cast<int>(dsBloom) << static_cast<int>(psSquare);
    }

    void partialChangesShowTheWholeFrame()
    {
        QFETCH(int, style);
        QFETCH(int, shape);
        QtTestPlatform platform;
        // 2 by 2 dots 1 apart: 130 dots across, 45 down, over four tiles across and two down.
        ShownItem shown(395, 140);
        TDotlume& d = shown.display();
        d.SetDotStyle(static_cast<TDotStyle>(style));
        d.SetPixelShape(static_cast<TPixelShape>(shape));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QCOMPARE(QSize(d.Width(), d.Height()), QSize(395, 140));
        const auto pictureWith = [](const std::vector<QPoint>& dots) {
            std::vector<std::string> rows(45, std::string(130, '.'));
            for (const QPoint& p : dots)
                rows[static_cast<std::size_t>(p.y())][static_cast<std::size_t>(p.x())] = '#';
            return MonoPicture(rows);
        };
        const TBitmap first = pictureWith({});
        d.SetBitmap(&first);
        QCOMPARE(Shown(shown.window, ExpectedFrame(d, shown.window).size()), ExpectedFrame(d, shown.window));
        // Dots in one tile, on either side of a tile's edge (column 41 ends at pixel 127, 42
        // begins at 129), at the last column and row, and some taken away again.
        const std::vector<std::vector<QPoint>> steps = {{{2, 2}},
                                                                 {{2, 2}, {41, 20}, {42, 20}},
                                                                 {{2, 2}, {41, 20}, {42, 20}, {129, 44}},
                                                                 {{41, 20}, {129, 44}},
                                                                 {{41, 20}, {85, 41}, {86, 42}}};
        for (const auto& dots : steps) {
            const TBitmap picture = pictureWith(dots);
            d.SetBitmap(&picture);
            const TRect damage = d.LastDamage();
            QVERIFY2(!damage.IsEmpty() && damage.Width() * damage.Height() < d.Width() * d.Height() / 4,
                     "a change of a few dots damages a small part");
            const QImage expected = ExpectedFrame(d, shown.window);
            QCOMPARE(Shown(shown.window, expected.size()), expected);
        }
    }

    // As the widget does, the item paints fading dots as the display's clock runs and stops
    // once they settle.
    void fadingDotsRepaintUntilTheySettle()
    {
        QtTestPlatform platform;
        ShownItem shown(18, 12);
        TDotlume& d = shown.display();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const TBitmap before = MonoPicture({"##..", "##.."}), after = MonoPicture({"..##", "..##"});
        d.SetBitmap(&before);
        d.SetResponse(rtPassiveLCD);
        QVERIFY2(!platform.clock.AdvanceToNextTick(), "nothing moves, so no timer runs");
        d.SetBitmap(&after);
        QVERIFY(!d.MovingDots().IsEmpty());
        QImage last = Shown(shown.window, ExpectedFrame(d, shown.window).size());
        QList<QImage> frames;
        for (int i = 0; i < 100 && !d.MovingDots().IsEmpty(); ++i) {
            platform.clock.Advance(40);
            const QImage now = Shown(shown.window, last.size());
            QCOMPARE(now, ExpectedFrame(d, shown.window));
            if (now != last)
                frames << now;
            last = now;
        }
        QVERIFY2(d.MovingDots().IsEmpty(), "the dots settle");
        QVERIFY2(frames.size() > 2, qPrintable(QString::number(frames.size())));
        d.SetResponse(rtInstant);
        QCOMPARE(last, ExpectedFrame(d, shown.window));
        QVERIFY2(!platform.clock.AdvanceToNextTick(), "settled, the timer stopped");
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
