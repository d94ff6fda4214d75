// QDotlumeWidget as a Qt object: the table's properties as Qt properties, their change signals,
// the animation's signals on a manual clock, and frames at a dense screen's resolution.

#include <QApplication>
#include <QImage>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include "Dotlume/Properties.h"
#include "QtHost/QDotlumeWidget.h"
#include "QtHost/QtPropertyNames.h"
#include "QtTestSupport.h"

using namespace dotlume;

namespace {

// A value of the property's type that differs from current.
QVariant Another(const QMetaProperty& mp, const QVariant& current)
{
    if (mp.isFlagType())
        return QVariant::fromValue(current.toInt() ^ 0x3).value<int>();
    if (mp.isEnumType()) {
        const QMetaEnum e = mp.enumerator();
        return e.value((e.keyToValue(e.valueToKey(current.toInt())) + 1) % e.keyCount());
    }
    switch (current.metaType().id()) {
    case QMetaType::Bool: return !current.toBool();
    case QMetaType::Int: return current.toInt() == 3 ? 4 : 3;
    case QMetaType::LongLong: return QVariant::fromValue<qint64>(current.toLongLong() + 100);
    case QMetaType::QColor: return QColor(0x12, 0x34, 0x56);
    case QMetaType::QFont: {
        QFont f = current.value<QFont>();
        f.setFamily("Liberation Serif");
        f.setPointSize(14);
        f.setItalic(true);
        return f;
    }
    case QMetaType::QStringList: return QStringList{"Grüße", "zwei"};
    case QMetaType::QImage: {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(1, 0, qRgb(0, 0, 0));
        image.setPixel(2, 1, qRgb(0, 0, 0));
        return image;
    }
    case QMetaType::QString: return QString(mp.name()) == QLatin1String("theme") ? "led-amber" : "Grüße";
    default: return {};
    }
}

} // namespace

class WidgetPropertyTests : public QObject {
    Q_OBJECT

private slots:
    void everyTablePropertyIsAQtPropertyOfTheWidget()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        const QMetaObject& mo = QDotlumeWidget::staticMetaObject;
        const QStringList published = QDotlumeWidget::displayPropertyNames();
        for (const TPropertyInfo& p : DisplayClass().Properties) {
            const QString name = QString::fromStdString(qtnames::QtName(p.Name));
            const int index = mo.indexOfProperty(name.toLatin1().constData());
            QVERIFY2(index >= mo.propertyOffset(), qPrintable(name + " is not a property of QDotlumeWidget"));
            const QMetaProperty mp = mo.property(index);
            QVERIFY2(mp.isReadable() && mp.isWritable() == p.Stored && mp.hasNotifySignal(), qPrintable(name));
            QVERIFY(published.contains(name));
            if (p.Kind == TPropertyKind::Font)
                QVERIFY(published.contains(QString::fromStdString(qtnames::FontColorName(p.Name))));
            if (qtnames::IsQtEnum(p))
                QVERIFY2(mp.isEnumType(), qPrintable(name));
        }
    }

    // Each property written through QObject reads back, and its own signal fires once.
    void everyPropertyWritesReadsBackAndSignals()
    {
        QtTestPlatform platform;
        TComponent owner(nullptr);
        auto* animator = new TVEDIridozav(&owner);
        animator->SetName("Script1");
        QDotlumeWidget w(&owner, nullptr);
        for (const QString& name : QDotlumeWidget::displayPropertyNames()) {
            const QMetaProperty mp = w.metaObject()->property(w.metaObject()->indexOfProperty(name.toLatin1()));
            if (!mp.isWritable())
                continue;
            // A dot's own width and height hold with a custom dot size only.
            if (name == "pixelWidth" || name == "pixelHeight")
                w.setPixelSize(QDotlumeWidget::pixCustom);
            const QVariant before = mp.read(&w);
            QVariant value = name == "vedIridozav" ? QVariant("Script1") : Another(mp, before);
            // The bounds are fitted to whole dots: a size of dots and spacing exactly.
            if (name == "displayWidth" || name == "displayHeight")
                value = before.toInt() + 3;
            QVERIFY2(value.isValid(), qPrintable(name));
            QSignalSpy spy(&w, mp.notifySignal());
            QVERIFY2(mp.write(&w, value), qPrintable(name));
            QVERIFY2(spy.count() == 1, qPrintable(name));
            const QVariant after = mp.read(&w);
            if (mp.isFlagType() || mp.isEnumType())
                QCOMPARE(after.toInt(), value.toInt());
            else if (after.metaType().id() == QMetaType::QImage)
                QCOMPARE(after.value<QImage>().convertToFormat(QImage::Format_RGB32), value.value<QImage>());
            else if (after.metaType().id() == QMetaType::QFont)
                QCOMPARE(after.value<QFont>().family(), value.value<QFont>().family());
            else
                QVERIFY2(after == value, qPrintable(name + ": " + after.toString()));
            // The same value again changes nothing.
            mp.write(&w, value);
            QVERIFY2(spy.count() == 1, qPrintable(name));
        }
    }

    // What the Qt values become in the display.
    void qtValuesReachTheDisplay()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        TDotlume& d = w.display();
        w.setProperty("lines", QStringList{"Grüße €", "ж"});
        QCOMPARE(d.Lines().Strings(0), std::string("Gr\xFC\xDF" "e \x80"));
        QCOMPARE(d.Lines().Strings(1), std::string("?"));
        QCOMPARE(w.lines(), (QStringList{"Grüße €", "?"}));
        w.setPixelOff(QColor(0x11, 0x22, 0x33));
        QCOMPARE(d.PixelOff(), TColor(0x332211));
        // A system colour reads as what it stands for; no lit colour of its own is invalid.
        QVERIFY(w.color().isValid());
        QVERIFY(!w.pixelOn().isValid());
        w.setPixelOn(QColor(Qt::green));
        QCOMPARE(d.PixelOn(), TColor(0x00FF00));
        w.setPixelOn(QColor());
        QCOMPARE(d.PixelOn(), clNone);
        w.setPixelSize(QDotlumeWidget::pix4x4);
        QCOMPARE(d.PixelSize(), pix4x4);
        QCOMPARE(w.pixelWidth(), 4);
        w.setSpecialEffects(QDotlumeWidget::spBold | QDotlumeWidget::spStrike);
        QCOMPARE(d.SpecialEffects(), TSpecialEffects{} + spBold + spStrike);
        w.setLinesAnimMode(QDotlumeWidget::amStatic);
        QCOMPARE(d.LinesAnimMode(), amStatic);
        QFont font("Liberation Sans", 12);
        font.setBold(true);
        w.setDisplayFont(font);
        QCOMPARE(d.Font().Name(), std::string("Liberation Sans"));
        QCOMPARE(d.Font().Size(), 12);
        QVERIFY(d.Font().Style().contains(fsBold));
        // The font's colour is kept by a font written without it, and written on its own.
        w.setFontColor(QColor(Qt::blue));
        w.setDisplayFont(QFont("Liberation Mono", 9));
        QCOMPARE(d.Font().Color(), TColor(0xFF0000));
        QCOMPARE(d.Font().Name(), std::string("Liberation Mono"));
        QImage picture(5, 4, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        picture.setPixel(4, 3, qRgb(100, 100, 100));
        w.setBitmap(picture);
        QCOMPARE(QSize(d.Bitmap().Width(), d.Bitmap().Height()), QSize(5, 4));
        QCOMPARE(d.Bitmap().Pixel(4, 3), clBlack);
        QCOMPARE(d.Bitmap().Pixel(0, 0), clWhite);
        w.setBitmap(QImage());
        QVERIFY(d.Bitmap().Empty());
    }

    // A value the table refuses is reported, changes nothing and signals nothing.
    void refusedValuesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("intensity above int8") << "intensity" << QVariant(300);
        QTest::newRow("pixel width 0") << "pixelWidth" << QVariant(0);
        QTest::newRow("no such dot size") << "pixelSize" << QVariant(99);
        QTest::newRow("no such effect") << "specialEffects" << QVariant(0x100);
        QTest::newRow("unknown theme") << "theme" << QVariant("plaid");
        QTest::newRow("no background colour") << "color" << QVariant(QColor());
        QTest::newRow("no such animator") << "vedIridozav" << QVariant("Nobody");
        QTest::newRow("bitmap too large") << "bitmap" << QVariant(QImage(5000, 1, QImage::Format_Mono));
    }

    void refusedValuesChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QtTestPlatform platform;
        QDotlumeWidget w;
        const QVariant before = w.property(name.toLatin1());
        QSignalSpy spy(&w, w.metaObject()->property(w.metaObject()->indexOfProperty(name.toLatin1())).notifySignal());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Dotlume: \\w+: .+"));
        w.setProperty(name.toLatin1(), value);
        QCOMPARE(w.property(name.toLatin1()), before);
        QCOMPARE(spy.count(), 0);
        QVERIFY(platform.boxes.empty());
    }

    // Changes made on the display itself, or by loading a description, signal when the display
    // repaints.
    void changesThroughTheDisplaySignal()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        QSignalSpy spacing(&w, &QDotlumeWidget::pixelSpacingChanged);
        QSignalSpy lines(&w, &QDotlumeWidget::linesChanged);
        QSignalSpy width(&w, &QDotlumeWidget::displayWidthChanged);
        QSignalSpy intensity(&w, &QDotlumeWidget::intensityChanged);
        w.display().SetPixelSpacing(2);
        QCOMPARE(spacing.count(), 1);
        QCOMPARE(width.count(), 1); // the grid fitted again
        w.display().Lines().Add("new");
        QCOMPARE(lines.count(), 1);
        SetProperty(w.display(), *FindProperty(DisplayClass(), "Intensity"), 40);
        QCOMPARE(intensity.count(), 1);
        QCOMPARE(w.intensity(), 40);
    }

    // As a form loader sets it up: the geometry first, while hidden, then the properties.
    void geometryGivenWhileHiddenHolds()
    {
        QtTestPlatform platform;
        QWidget form;
        auto* w = new QDotlumeWidget(&form);
        w->setGeometry(20, 30, 381, 81);
        w->setTheme("lcd-green");
        w->setLines({"two", "lines"});
        QCOMPARE(w->displayLeft(), 20);
        QCOMPARE(w->pos(), QPoint(20, 30));
        // Fitted to whole dots of 2 and a spacing of 1: at most one pitch less.
        QVERIFY(w->width() > 381 - 3 && w->width() <= 381);
        QVERIFY(w->height() > 81 - 3 && w->height() <= 81);
        QCOMPARE(QRect(w->display().Left(), w->display().Top(), w->display().Width(), w->display().Height()),
                 w->geometry());
    }

    // The guide's example of Qt properties shows its second line: that line changes the picture.
    void theGuidesPanelShowsBothItsLines()
    {
        QtTestPlatform platform;
        const auto surface = [](const QStringList& lines) {
            QDotlumeWidget panel;
            panel.setTheme("led-amber");
            panel.setPixelSize(QDotlumeWidget::pix3x3);
            panel.setSpecialEffects(QDotlumeWidget::spBold);
            panel.setLines(lines);
            panel.setDisplayWidth(240);
            panel.setDisplayHeight(120);
            panel.setProperty("dotStyle", "dsSmooth");
            panel.display().Paint();
            const TBitmap& s = panel.display().Surface();
            return QImage(s.ScanLine(0), s.Width(), s.Height(), s.Pitch(), QImage::Format_RGB32).copy();
        };
        QVERIFY(surface({"Gate 12", "<b>Boarding</b>"}) != surface({"Gate 12", ""}));
    }

    // One script of three lines on the manual clock: a signal for each line, then the end, then
    // the stop; the animator's own handler still runs, first.
    void animationSignalsInOrder()
    {
        QtTestPlatform platform;
        TComponent owner(nullptr);
        auto* animator = new TVEDIridozav(&owner);
        TStringList code;
        code.Add("[horzscroll(1);]");
        code.Add("[horzscroll(1);]");
        code.Add("[horzscroll(1);]");
        animator->SetCode(code);
        QStringList events;
        animator->SetOnLineExecuted([&](TVEDIridozav*, std::uint16_t line) { events << QString("own %1").arg(line); });
        QDotlumeWidget w(&owner, nullptr);
        w.display().SetVEDIridozav(animator);
        w.display().SetAnimationDelay(100);
        connect(&w, &QDotlumeWidget::lineExecuted, [&](int line) { events << QString("line %1").arg(line); });
        connect(&w, &QDotlumeWidget::scriptEnded, [&] { events << "end"; });
        connect(&w, &QDotlumeWidget::animationStopped, [&] { events << "stopped"; });
        w.start();
        QVERIFY(w.animationEnabled());
        platform.clock.Advance(1000);
        QCOMPARE(events.join(','), QStringList({"own 0", "line 0", "own 1", "line 1", "own 2", "line 2", "end", "stopped"}).join(','));
        QVERIFY(!w.animationEnabled());

        // A handler put on the animator later is wrapped again when the widget next hears of
        // the display; stop() stops a repeating script; reset() starts it over.
        events.clear();
        animator->SetOnEndCode([&](TVEDIridozav*) { events << "own end"; });
        w.setAnimationRepeating(true);
        w.start();
        platform.clock.Advance(300);
        QCOMPARE(events, (QStringList{"own 0", "line 0", "own 1", "line 1", "own 2", "line 2", "own end", "end"}));
        events.clear();
        platform.clock.Advance(100);
        w.stop();
        QCOMPARE(events, (QStringList{"own 0", "line 0", "stopped"}));
        QCOMPARE(animator->CurrentLine(), 1);
        w.reset();
        QCOMPARE(animator->CurrentLine(), 0);
        QCOMPARE(w.display().ScrollX(), 0);
    }

    // A widget that outlives the animator's owner, and an animator that outlives the widget.
    void relayOutlivesEitherSide()
    {
        QtTestPlatform platform;
        TComponent owner(nullptr);
        auto* animator = new TVEDIridozav(&owner);
        TStringList code;
        code.Add("[horzscroll(1);]");
        animator->SetCode(code);
        int lines = 0;
        {
            QDotlumeWidget w(&owner, nullptr);
            w.display().SetVEDIridozav(animator);
            connect(&w, &QDotlumeWidget::lineExecuted, [&] { ++lines; });
            w.start();
            platform.clock.Advance(300);
            QCOMPARE(lines, 1);
            delete &w.display();
        }
        // The wrap stays on the animator, silent.
        QVERIFY(animator->OnLineExecuted());
        animator->OnLineExecuted()(animator, 0);
        QCOMPARE(lines, 1);
    }
};

QTEST_MAIN(WidgetPropertyTests)
#include "WidgetPropertyTests.moc"
