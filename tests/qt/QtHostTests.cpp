// The Qt host: the display widget, the QTimer service, the palette scheme and the boxes.

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

#include "QtHost/FadeRepaint.h"
#include "QtHost/QDotlumeWidget.h"
#include "QtTestSupport.h"

using namespace dotlume;

// Drives real Qt widgets and compares their geometry, their grabbed pixels and the message boxes
// that come up with what the display behind them holds. Where a QtTestPlatform stands first in a
// test, its services are in force for what is built after it: timers then tick when the test
// advances the manual clock, and boxes are recorded instead of run. It has to come before the
// widgets, so that they start on its services and go before it does. The usual path is to change
// the TDotlume, grab the widget, and then compare the frame or PresentCount, which tells whether a
// new frame was painted.
class QtHostTests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots. The title goes to the default application, from
    // which each QtTestPlatform copies it, so the error box test can expect "Host Test".
    void initTestCase() { Application().SetTitle("Host Test"); }

    void widgetFollowsTheFittedBounds()
    {
        QtTestPlatform platform;
        QWidget parent;
        auto* w = new QDotlumeWidget(&parent);
        TDotlume& d = w->display();
        // The widget fits the control to whole dots before it paints: 31 columns, 15 rows of 2x2
        // dots 1 apart, so the paint event finds the geometry settled.
        const auto presents = d.PresentCount();
        // 31 columns of 2 with 30 gaps of 1 make 92, and 15 rows make 44; 6 more for the edges
        // gives 98 by 50. A 32nd column would need 101, so the width of 100 is cut to 98.
        d.SetBounds(10, 20, 100, 50);
        // An unchanged count shows that the fitting happened in SetBounds itself, without painting
        // a frame.
        QCOMPARE(d.PresentCount(), presents);
        QCOMPARE(QSize(d.Width(), d.Height()), QSize(98, 50));
        QCOMPARE(w->geometry(), QRect(10, 20, 98, 50));
        w->grab();
        QCOMPARE(d.Surface().Width(), 98);
        QCOMPARE(w->geometry(), QRect(10, 20, 98, 50));
        QCOMPARE(w->sizeHint(), QSize(98, 50));
    }

    // The layout and the display both have a say in the geometry here: the layout decides the
    // position, the display the size, and each side must end up knowing the other's decision.
    void widgetInALayoutKeepsItsFittedSize()
    {
        QtTestPlatform platform;
        QWidget parent;
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(7, 9, 7, 9);
        auto* w = new QDotlumeWidget;
        layout->addWidget(w);
        TDotlume& d = w->display();
        d.SetBounds(0, 0, 100, 50);
        parent.resize(400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        w->grab();
        // Retried while events run, because a layout may settle through events that are still
        // queued.
        QTRY_COMPARE(w->size(), QSize(98, 50));
        QCOMPARE(QSize(d.Width(), d.Height()), QSize(98, 50));
        // The control stands where the layout put the widget.
        QCOMPARE(QPoint(d.Left(), d.Top()), w->pos());
        // The display was put at 0, 0 above and the margins are not zero, so this rules out that
        // the positions agree merely because nothing moved.
        QVERIFY(w->pos() != QPoint(0, 0));
        // Resized from outside, it fits itself to whole dots.
        w->resize(130, 80);
        // 41 columns of 2 with their gaps make 122, plus 6 for the edges 128; a 42nd would need
        // 131. The height of 80 holds 25 rows exactly and stays.
        w->grab();
        QCOMPARE(QSize(d.Width(), d.Height()), QSize(128, 80));
        QCOMPARE(w->size(), QSize(128, 80));
    }

    void paintRequestRunsPaintAndShowsTheSurface()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        TDotlume& d = w.display();
        // Without a border the corner pixel belongs to the background, so its colour can be
        // checked at 0, 0.
        d.SetBorderStyle(bsNone);
        d.SetColor(clRed);
        // Counted after the setters, which may paint by themselves, so that the difference of one
        // belongs to Invalidate and the grab.
        const auto presents = d.PresentCount();
        d.Invalidate();
        const QImage shown = w.grab().toImage();
        QCOMPARE(d.PresentCount(), presents + 1);
        QCOMPARE(shown.size(), QSize(d.Width(), d.Height()));
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
        // Every pixel shown is the surface's pixel.
        const TBitmap& s = d.Surface();
        // Samples each seventh row and fifth column. The mask leaves the top byte out, so only the
        // colours have to agree.
        for (int y = 0; y < s.Height(); y += 7)
            for (int x = 0; x < s.Width(); x += 5)
                QCOMPARE(shown.pixel(x, y) & 0xFFFFFFu, s.Row32(y)[x] & 0xFFFFFFu);
    }

    // A display painting in another surface format shows the very same picture.
    void everySurfaceFormatShowsTheDefaultPicture()
    {
        // The reference keeps the default surface format. The theme and the text with markup are
        // the same in each display, which leaves the format as the one difference between the
        // pictures.
        QtTestPlatform platform;
        QDotlumeWidget reference;
        reference.display().SetTheme("led-amber");
        reference.display().Lines().SetStrings({"Hi <b>there"});
        const QImage expected = reference.grab().toImage();
        for (const TSurfaceFormat format : {sfArgb32, sfRgba8}) {
            QDotlumeWidget w;
            w.display().SetSurfaceFormat(format);
            w.display().SetTheme("led-amber");
            w.display().Lines().SetStrings({"Hi <b>there"});
            const QImage shown = w.grab().toImage();
            QCOMPARE(shown.size(), expected.size());
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    QCOMPARE(shown.pixel(x, y) & 0xFFFFFFu, expected.pixel(x, y) & 0xFFFFFFu);
        }
    }

    void frameTheDisplayPaintedItselfIsShownWithoutPaintingAgain()
    {
        QtTestPlatform platform;
        QDotlumeWidget w;
        TDotlume& d = w.display();
        // Gets the first paint over with, so that the count below isn't raised by one that was
        // still due.
        w.grab();
        d.SetBorderStyle(bsNone);
        d.SetColor(clBlue); // paints at once while the animation is stopped
        // Taken after the colour change has painted: the next grab must show that frame, not make
        // another.
        const auto presents = d.PresentCount();
        const QImage shown = w.grab().toImage();
        QCOMPARE(d.PresentCount(), presents);
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::blue));
    }

    // The display belongs to the component given as owner, not to the widget, so it can die while
    // the widget lives. The widget must notice and then answer with an empty size and paint
    // nothing.
    void outsideOwnerMayDestroyTheDisplayFirst()
    {
        QtTestPlatform platform;
        auto owner = std::make_unique<TComponent>(nullptr);
        QDotlumeWidget w(owner.get(), nullptr);
        QVERIFY(w.hasDisplay());
        QCOMPARE(w.display().Owner(), owner.get());
        owner.reset();
        QVERIFY(!w.hasDisplay());
        w.grab(); // paints nothing, touches nothing
        QCOMPARE(w.sizeHint(), QSize(0, 0));
    }

    // With a slow response the dots go on fading after the frame that drove them: the widget
    // paints again as the display's clock runs, each frame nearer the settled one, and once they
    // have settled no timer runs.
    void fadingDotsRepaintUntilTheySettle()
    {
        QtTestPlatform platform;
        const TBitmap before = MonoPicture({"##..", "##.."}), after = MonoPicture({"..##", "..##"});
        // The bounds hold the 4 by 2 pictures: four columns with gaps take 11, two rows take 5,
        // and the edges add 6 each way, so 17 by 11 fits into 18 by 12.
        const auto show = [&](QDotlumeWidget& w, TResponse response, const TBitmap& picture) {
            TDotlume& d = w.display();
            d.SetBounds(0, 0, 18, 12);
            d.SetDisplayMode(dmBitmap);
            d.SetResponse(response);
            d.SetBitmap(&picture);
        };
        QDotlumeWidget settled;
        // With an instant response the second picture stands at once, which gives the frame the
        // fade has to end on.
        show(settled, rtInstant, after);
        const QImage expected = settled.grab().toImage();
        QDotlumeWidget w;
        // Set at rest: the dots stand where they are driven.
        show(w, rtInstant, before);
        // Set only after the first picture is shown; set earlier, the dots could still be fading
        // when the test expects rest.
        w.display().SetResponse(rtPassiveLCD);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(!platform.clock.AdvanceToNextTick(), "nothing moves, so no timer runs");

        TDotlume& d = w.display();
        d.SetBitmap(&after);
        QVERIFY(!d.MovingDots().IsEmpty());
        QImage last = w.grab().toImage();
        QVERIFY(last != expected);
        long long distance = PictureDistance(last, expected);
        int frames = 0, nearer = 0;
        // The limit of 100 steps, 4 seconds on the manual clock, ends the loop should the dots
        // never settle; the check after it tells the two endings apart.
        while (!d.MovingDots().IsEmpty() && frames < 100) {
            const auto presents = d.PresentCount();
            // At 17 ms a frame, as on a 60 Hz screen, a step of 40 ms takes in two ticks.
            platform.clock.Advance(40);
            QVERIFY2(d.PresentCount() > presents, "the clock's ticks paint the fading dots");
            const QImage shown = w.grab().toImage();
            // Never further; near the end a frame may move by less than a level.
            const long long now = PictureDistance(shown, expected);
            QVERIFY2(now <= distance, qPrintable(QString("at %1 ms").arg(platform.clock.Now())));
            // Counts the steps that came strictly nearer, as the check above also lets a step pass
            // that changed nothing.
            nearer += now < distance;
            last = shown;
            distance = now;
            ++frames;
        }
        // More than three nearer steps prove a gradual fade; a jump to the final frame would give
        // one.
        QVERIFY2(nearer > 3 && frames < 100, qPrintable(QString("%1 of %2 frames nearer").arg(nearer).arg(frames)));
        QCOMPARE(last, expected);
        QVERIFY2(!platform.clock.AdvanceToNextTick(), "settled, the timer stopped");
        // A frame driven again starts the fade again.
        d.SetBitmap(&before);
        QVERIFY(platform.clock.AdvanceToNextTick());
    }

    // A fade is painted once a refresh of the screen; a screen that says nothing, or nonsense,
    // gets 60 Hz, and none is painted faster than 250 Hz or slower than 20 Hz.
    void fadeFramesFollowTheScreensRefresh_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("ms");
        // A second divided by the rate, in whole milliseconds: 1000 / 60 is 16.7 and gives 17,
        // 1000 / 144 is 6.9 and gives 7.
        QTest::newRow("60 Hz") << 60.0 << 17;
        QTest::newRow("144 Hz") << 144.0 << 7;
        QTest::newRow("unknown") << 0.0 << 17;
        QTest::newRow("negative") << -30.0 << 17;
        QTest::newRow("not a number") << std::nan("") << 17;
        // Infinity counts as nonsense and gets 60 Hz; it is not held to the 250 Hz limit, which
        // would give 4.
        QTest::newRow("infinite") << HUGE_VAL << 17;
        // Held to 250 Hz, so 1000 / 250 = 4; the row below is held to 20 Hz, so 1000 / 20 = 50.
        QTest::newRow("too fast") << 1000.0 << 4;
        QTest::newRow("too slow") << 5.0 << 50;
    }

    void fadeFramesFollowTheScreensRefresh()
    {
        QFETCH(double, hz);
        QFETCH(int, ms);
        QCOMPARE(TFadeRepaint::FrameInterval(hz), static_cast<std::uint32_t>(ms));
    }

    void widgetAloneAnimatesOnQtTimers()
    {
        // Nothing installed by hand: the widget puts the Qt services in place itself.
        DefaultServices()->SetTimerService(nullptr);
        QDotlumeWidget w;
        QCOMPARE(w.display().AnimationTimer().Service(), static_cast<ITimerService*>(&QtTimers()));
    }

    // A display stays with the services that were in force when it was built: its ticks come from
    // their clock and its errors carry their application's title, even after others are in force
    // again.
    void widgetOnServicesOfItsOwnTicksAndFailsThere()
    {
        QtTestPlatform platform;
        auto own = std::make_shared<TServices>();
        own->Application().SetTitle("Own Board");
        InstallQtPlatform(*own);
        QCOMPARE(&own->TimerService(), static_cast<ITimerService*>(&QtTimers()));
        // Takes the Qt timers away again, so that the display ticks from the manual clock of these
        // services, which the test can advance.
        own->SetTimerService(nullptr);
        std::unique_ptr<QDotlumeWidget> w;
        {
            // In force just while the widget is built. After the block the platform's services are
            // back, which is what makes the two clocks below distinguishable.
            const TServicesScope scope(own);
            w = std::make_unique<QDotlumeWidget>();
        }
        TDotlume& d = w->display();
        QCOMPARE(&d.Services(), own.get());
        d.OnClick = [](TObject*) { throw Exception("clicked"); };
        auto* script = new TVEDIridozav(d.Owner());
        // The argument q is no integer, so the script's step fails with a conversion error on the
        // first tick.
        script->Code().Add("[HorzScroll(q); ]");
        d.SetVEDIridozav(script);
        d.SetAnimationEnabled(true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // The test's clock, in force, does not move the display; its own clock does.
        QVERIFY(!platform.clock.AdvanceToNextTick());
        // The tick brings the script's error and the click after it the handler's, hence the order
        // of the two boxes.
        QVERIFY(own->ManualClock().AdvanceToNextTick());
        QTest::mouseClick(w.get(), Qt::LeftButton);
        QCOMPARE(platform.boxes.size(), std::size_t(2));
        for (const ShownBox& b : platform.boxes)
            QCOMPARE(b.Title, QStringLiteral("Own Board"));
        QCOMPARE(platform.boxes[0].Text, QString::fromUtf8("'q' n'est pas une valeur entière correcte."));
        QCOMPARE(platform.boxes[1].Text, QStringLiteral("clicked."));
    }

    void qtTimerTicksOnTheEventLoopAndRestartsWhenArmed()
    {
        // No QtTestPlatform is in force yet, so the first timer takes the default services and
        // runs on real time.
        DefaultServices()->SetTimerService(SharedQtTimers());
        TTimer timer(nullptr);
        int ticks = 0;
        timer.SetInterval(5);
        timer.SetOnTimer([&](TObject*) { ++ticks; });
        QCOMPARE(ticks, 0); // never from inside Arm
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
        timer.SetEnabled(false);
        const int stopped = ticks;
        // Six intervals of 5 ms, long enough for a timer still running to show itself.
        QTest::qWait(30);
        QCOMPARE(ticks, stopped);
        // A tick that disables its own timer, then throws: the error reaches the handler, the
        // loop goes on.
        QtTestPlatform platform;
        // The platform's constructor removed the timer service; the failing timer needs the real
        // one, while its box is still recorded.
        platform.services->SetTimerService(SharedQtTimers());
        TTimer failing(nullptr);
        failing.SetInterval(1);
        failing.SetOnTimer([&](TObject*) {
            // Disabled before the throw, so the 1 ms timer can't fail again and exactly one box is
            // expected.
            failing.SetEnabled(false);
            throw EConvertError("'x' n'est pas une valeur entière correcte");
        });
        QTRY_COMPARE_WITH_TIMEOUT(platform.boxes.size(), std::size_t(1), 5000);
        QCOMPARE(platform.boxes[0].Text, QString::fromUtf8("'x' n'est pas une valeur entière correcte."));
    }

    void errorBoxIsCriticalWithOkTitledWithTheApplication()
    {
        QtTestPlatform platform;
        Application().Guard([] { throw EConvertError("'1a' n'est pas une valeur entière correcte"); });
        // The box closes a message with a full stop; this one already has its own and must not get
        // a second.
        Application().Guard([] { throw Exception("Ends in a stop."); });
        QCOMPARE(platform.boxes.size(), std::size_t(2));
        const ShownBox& b = platform.boxes[0];
        QCOMPARE(b.Title, QStringLiteral("Host Test"));
        QCOMPARE(b.Text, QString::fromUtf8("'1a' n'est pas une valeur entière correcte."));
        QCOMPARE(b.Icon, QMessageBox::Critical);
        QCOMPARE(b.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(platform.boxes[1].Text, QStringLiteral("Ends in a stop."));
    }

    void conversionErrorOfAScriptShowsTheUsersTextIntact()
    {
        // The script holds the byte 0xE9, an 8-bit e acute like every component's text; the
        // box shows it as that character.
        QtTestPlatform platform;
        TComponent owner(nullptr);
        auto* d = new TDotlume(&owner);
        auto* a = new TVEDIridozav(&owner);
        // The escape ends at the bracket. A hex digit right after it would be read as part of the
        // same character.
        a->Code().Add("[HorzScroll(\xE9); ]");
        d->SetVEDIridozav(a);
        d->SetAnimationDelay(10);
        d->SetAnimationEnabled(true);
        // Exactly one animation delay, so the script fails once and one box comes up.
        platform.clock.Advance(10);
        QCOMPARE(platform.boxes.size(), std::size_t(1));
        QCOMPARE(platform.boxes[0].Text, QString::fromUtf8("'\u00e9' n'est pas une valeur enti\u00e8re correcte."));
        QCOMPARE(platform.boxes[0].Icon, QMessageBox::Critical);
    }

    void errorsWhileAnErrorBoxIsOpenDoNotStackBoxes()
    {
        QtTestPlatform platform;
        int nested = 0;
        // Replaces the runner the platform installed, so it must come after the platform is built;
        // the platform's destructor removes it.
        SetMessageBoxRunner([&](QMessageBox& box) {
            platform.boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
            // A tick inside the box's modal loop fails again.
            if (nested++ == 0)
                Application().Guard([] { throw Exception("again"); });
            return int(QMessageBox::Ok);
        });
        Application().Guard([] { throw Exception("first"); });
        QCOMPARE(platform.boxes.size(), std::size_t(1));
        QCOMPARE(platform.boxes[0].Text, QStringLiteral("first."));
        // With the first box closed, a new error gets its box again.
        Application().Guard([] { throw Exception("later"); });
        QCOMPARE(platform.boxes.size(), std::size_t(2));
    }

    void messageDlgShowsItsButtonsAndAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("ignore") << int(QMessageBox::Ignore) << int(mrIgnore);
        QTest::newRow("abort") << int(QMessageBox::Abort) << int(mrAbort);
        // Escape is neither of the two buttons offered; it must come back as a cancel.
        QTest::newRow("closed") << int(QMessageBox::Escape) << int(mrCancel);
    }
    void messageDlgShowsItsButtonsAndAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, result);
        QtTestPlatform platform;
        // Set before the call, since the runner reads the answer when the box comes up.
        platform.answer = static_cast<QMessageBox::StandardButton>(answer);
        const TModalResult r = MessageDlg("Continue anyway?", mtWarning, {mbAbort, mbIgnore});
        QCOMPARE(int(r), result);
        QCOMPARE(platform.boxes.size(), std::size_t(1));
        QCOMPARE(platform.boxes[0].Icon, QMessageBox::Warning);
        QCOMPARE(platform.boxes[0].Buttons, QMessageBox::Abort | QMessageBox::Ignore);
    }

    void schemeComesFromThePalette()
    {
        // Each role gets a colour of its own, so a mix-up of two roles can't go unnoticed.
        QPalette p;
        p.setColor(QPalette::Button, QColor(1, 2, 3));
        p.setColor(QPalette::Dark, QColor(4, 5, 6));
        p.setColor(QPalette::Light, QColor(7, 8, 9));
        p.setColor(QPalette::WindowText, QColor(10, 11, 12));
        // Set for the inactive group alone: the inactive border must come from there, not from the
        // active window colour.
        p.setColor(QPalette::Inactive, QPalette::Window, QColor(13, 14, 15));
        const TColorScheme s = ColorSchemeFromPalette(p);
        QCOMPARE(s[int(TSysColor::BtnFace)], RGB(1, 2, 3));
        QCOMPARE(s[int(TSysColor::BtnShadow)], RGB(4, 5, 6));
        QCOMPARE(s[int(TSysColor::BtnHighlight)], RGB(7, 8, 9));
        QCOMPARE(s[int(TSysColor::WindowText)], RGB(10, 11, 12));
        QCOMPARE(s[int(TSysColor::InactiveBorder)], RGB(13, 14, 15));
    }
};

// Makes the application object and runs the slots; a slot ending in _data fills the table for the
// test of the same name. As the class stands in a .cpp file, its moc output is included below.
QTEST_MAIN(QtHostTests)
#include "QtHostTests.moc"
