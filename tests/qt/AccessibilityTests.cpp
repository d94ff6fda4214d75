// What a screen reader reads of QDotlumeWidget: its place in the accessibility tree, its role,
// name, description and text, and the notices of a change of the text, rate-limited on the
// display's clock.

#include <QAccessibleTextInterface>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "AccessibleEvents.h"
#include "QtHost/QDotlumeWidget.h"
#include "QtTestSupport.h"

using namespace dotlume;

namespace {

QString AllText(QAccessibleInterface* iface)
{
    QAccessibleTextInterface* text = iface->textInterface();
    return text ? text->text(0, text->characterCount()) : QStringLiteral("<no text interface>");
}

void SetLines(QDotlumeWidget& w, const QStringList& lines) { w.setProperty("lines", lines); }

} // namespace

class AccessibilityTests : public QObject {
    Q_OBJECT

private slots:
    void readsAsStaticTextInTheTree()
    {
        QtTestPlatform platform;
        QWidget window;
        auto* w = new QDotlumeWidget(&window);
        SetLines(*w, {"<b>Gate 12</b>", "", "Boarding <bl>now</bl>  ", "  "});

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), QString("Gate 12"));
        QCOMPARE(iface->text(QAccessible::Value), QString("Gate 12\n\nBoarding now"));
        QCOMPARE(AllText(iface), QString("Gate 12\n\nBoarding now"));
        QCOMPARE(iface->textInterface()->text(9, 17), QString("Boarding"));
        QCOMPARE(iface->text(QAccessible::Description), QString());
        // A child of its window's interface, as any widget.
        QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&window);
        QCOMPARE(iface->parent()->object(), &window);
        QVERIFY(parent->indexOfChild(iface) >= 0);

        // A name and a description of the embedder's own win over the defaults.
        w->setAccessibleName("Departures");
        w->setAccessibleDescription("The next train and its gate");
        QCOMPARE(iface->text(QAccessible::Name), QString("Departures"));
        QCOMPARE(iface->text(QAccessible::Description), QString("The next train and its gate"));
        w->setAccessibleName(QString());
        QCOMPARE(iface->text(QAccessible::Name), QString("Gate 12"));
    }

    // A picture, or no text at all: the name says what the widget is, the text is empty.
    void withoutTextTheNameSaysWhatItIs()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&w);
        QCOMPARE(iface->text(QAccessible::Name), QString("Dot-matrix display"));
        SetLines(w, {"Logo"});
        w.setDisplayMode(QDotlumeWidget::dmBitmap);
        QCOMPARE(iface->text(QAccessible::Name), QString("Dot-matrix display"));
        QCOMPARE(AllText(iface), QString());
        w.setAccessibleDescription("The company logo");
        QCOMPARE(iface->text(QAccessible::Description), QString("The company logo"));
        // 8-bit text reaches the reader as it is drawn.
        w.setDisplayMode(QDotlumeWidget::dmBoth);
        w.display().Lines().SetStrings({"caf\xE9 \x80" "5"});
        QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8("caf\u00E9 \u20AC5"));
    }

    void aChangeOfTheLinesIsTold()
    {
        QtTestPlatform platform;
        AccessibleEvents told;
        if (!AccessibleEvents::Available())
            QSKIP("accessibility cannot be switched on in this build");
        QDotlumeWidget w;
        // Nothing is told of a widget not shown: it is read as it stands when it appears.
        SetLines(w, {"Before it shows"});
        w.show();
        QCOMPARE(told.TextsOf(&w), QStringList{});
        SetLines(w, {"Gate 12", "Boarding"});
        QCOMPARE(told.TextsOf(&w), QStringList{"Gate 12\nBoarding"});
        QCOMPARE(told.CountOf(&w, QAccessible::NameChanged), 1);

        // Past the interval: the next change is told at once; a second line only changes the
        // text, not the name it goes by.
        platform.clock.Advance(500);
        SetLines(w, {"Gate 12", "Closing"});
        QCOMPARE(told.TextsOf(&w), (QStringList{"Gate 12\nBoarding", "Gate 12\nClosing"}));
        QCOMPARE(told.CountOf(&w, QAccessible::NameChanged), 1);
        // With a name of its own, no name changes with the text.
        platform.clock.Advance(500);
        w.setAccessibleName("Departures");
        const int renamed = told.CountOf(&w, QAccessible::NameChanged);
        SetLines(w, {"Gate 14"});
        QCOMPARE(told.TextsOf(&w).size(), 3);
        QCOMPARE(told.CountOf(&w, QAccessible::NameChanged), renamed);
    }

    // Many changes inside an interval: the first told at once, the last at the interval's end,
    // none between; a change back to what was told tells nothing.
    void fastChangesAreRateLimited()
    {
        QtTestPlatform platform;
        AccessibleEvents told;
        if (!AccessibleEvents::Available())
            QSKIP("accessibility cannot be switched on in this build");
        QDotlumeWidget w;
        w.show();
        QCOMPARE(w.accessibleUpdateInterval(), 500);
        w.setAccessibleUpdateInterval(300);
        for (int i = 0; i < 10; ++i) {
            SetLines(w, {QString("Count %1").arg(i)});
            platform.clock.Advance(20);
        }
        QCOMPARE(told.TextsOf(&w), QStringList{"Count 0"});
        platform.clock.Advance(99); // 299 ms since the first notice
        QCOMPARE(told.TextsOf(&w).size(), 1);
        platform.clock.Advance(1);
        QCOMPARE(told.TextsOf(&w), (QStringList{"Count 0", "Count 9"}));
        platform.clock.Advance(5000);
        QCOMPARE(told.TextsOf(&w).size(), 2);

        SetLines(w, {"Count 10"});
        SetLines(w, {"Count 11"});
        SetLines(w, {"Count 10"});
        platform.clock.Advance(1000);
        QCOMPARE(told.TextsOf(&w), (QStringList{"Count 0", "Count 9", "Count 10"}));

        // No interval: every change told.
        w.setAccessibleUpdateInterval(0);
        for (const char* s : {"a", "b", "c"})
            SetLines(w, {s});
        QCOMPARE(told.TextsOf(&w).mid(3), (QStringList{"a", "b", "c"}));
    }

    // A scroll or a blink changes dots, not text: nothing to tell.
    void scrollingTellsNothing()
    {
        QtTestPlatform platform;
        AccessibleEvents told;
        if (!AccessibleEvents::Available())
            QSKIP("accessibility cannot be switched on in this build");
        TComponent owner(nullptr);
        auto* animator = new TVEDIridozav(&owner);
        TStringList code;
        code.Add("[horzscroll(1);]");
        animator->SetCode(code);
        QDotlumeWidget w(&owner, nullptr);
        w.show();
        w.display().SetVEDIridozav(animator);
        w.display().SetAnimationDelay(20);
        w.setAnimationRepeating(true);
        SetLines(w, {"A message that scrolls <bl>by</bl>"});
        w.display().SetSpecialEffects(TSpecialEffects{spBlink});
        platform.clock.Advance(1000);
        told.events.clear();
        w.start();
        platform.clock.Advance(2000);
        QVERIFY(w.display().ScrollX() != 0);
        QCOMPARE(told.TextsOf(&w), QStringList{});
        QCOMPARE(told.CountOf(&w, QAccessible::NameChanged), 0);
        w.stop();
    }
};

QTEST_MAIN(AccessibilityTests)
#include "AccessibilityTests.moc"
