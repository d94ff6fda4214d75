// The demo window, driven through its real controls: start state, property controls and the
// animation controls.

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "Dotlume/Themes.h"
#include "Main/Form1.h"
#include "QtTestSupport.h"

using namespace dotlume;

namespace {

// The 27 spaces stand between an offset label's prefix and its number. The label tests compare
// whole captions, so this width has to match the form's text exactly.
const QString kGap(27, QLatin1Char(' '));

// Converts the animator's code lines to Qt strings, so that a test can compare the whole program
// at once and see the lines in the failure output.
QStringList CodeOf(const TVEDIridozav& a)
{
    QStringList l;
    for (const std::string& s : a.Code().Items())
        l << QString::fromStdString(s);
    return l;
}

} // namespace

// Each test runs on a new form and a new test platform, both made in init(). A test finds controls
// by object name, sends them mouse or key events, and then reads the result from the display
// through D() or from the controls. Time belongs to the platform's clock, so animation advances
// when a test calls Tick() or clock.Advance(). Message boxes are collected in platform_->boxes,
// where tests check their text or that there were none.
class DemoTests : public QObject {
    Q_OBJECT

private:
    // Declared before form_, so that implicit destruction also takes the form down first, in the
    // same order as cleanup().
    std::unique_ptr<QtTestPlatform> platform_;
    std::unique_ptr<TForm1> form_;

    // The name must belong to a child of the form that is a T or derives from it; tests also ask
    // for base classes such as QAbstractButton or QWidget. A missing control ends the whole run
    // through qFatal, so callers can use the reference without a check.
    template <typename T>
    T& Ctl(const char* name)
    {
        T* w = form_->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return *w;
    }
    TDotlume& D() { return form_->Dotlume1(); }
    // Gives null when the form has no such component or it is of another type. Tests check the
    // result with QVERIFY before they dereference it.
    TVEDIridozav* Animator(const char* name) { return dynamic_cast<TVEDIridozav*>(form_->FindComponent(name)); }
    void Click(const char* name) { QTest::mouseClick(&Ctl<QAbstractButton>(name), Qt::LeftButton); }
    // Moves the clock to the next due timer and fails if none is waiting, which also proves that
    // the animation is running. QVERIFY returns from Tick() only, so the calling test carries on
    // after a recorded failure.
    void Tick() { QVERIFY(platform_->clock.AdvanceToNextTick()); }
    // Each repeat is a full press and release, so on a slider with a step of 1, 127 repeats of an
    // arrow key move it by 127.
    void Key(const char* name, Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(&Ctl<QWidget>(name), key);
    }
    // Picks a drop-down list's item with the mouse from the open list, as a user does.
    void Choose(const char* name, int index)
    {
        QComboBox& box = Ctl<QComboBox>(name);
        box.showPopup();
        QAbstractItemView* view = box.view();
        // The list has to be on screen and laid out before its item rectangles can be used for a
        // click.
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the view itself.
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        // The popup may close only after more events have run, so this keeps processing events
        // until it is hidden. Without the wait, the next click could still land in the open list.
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(box.currentIndex(), index);
    }
    // Selects the whole text of an editable box, then types.
    void TypeInto(const char* name, const QString& keys, bool selectAll = true)
    {
        // Only an editable box has a line edit, so this helper suits FontNameCB and FontSizeCB.
        QLineEdit* edit = Ctl<QComboBox>(name).lineEdit();
        // With selectAll false, the keys go in at the present cursor and replace just the selected
        // part. After a completion that part is the added tail: "10" with "0" selected becomes
        // "14" when "4" is typed.
        if (selectAll)
            edit->selectAll();
        QTest::keyClicks(edit, keys);
    }

private slots:
    // Runs once before all tests. The size box test expects this title on the error message.
    void initTestCase() { Application().SetTitle("TDotlume Demo v3.0"); }

    void init()
    {
        // The platform is made before the form and outlives it, so the form's whole life,
        // including its construction and destruction, is spent on the test clock and message
        // boxes.
        platform_ = std::make_unique<QtTestPlatform>();
        form_ = std::make_unique<TForm1>();
        form_->show();
        // Simulated mouse clicks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup()
    {
        // The form goes first because its timers and display belong to the platform that is
        // released next.
        form_.reset();
        platform_.reset();
    }

    // ---- Start ----------------------------------------------------------------------------

    void windowStartsAsStored()
    {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Dotlume v3.0 Demo"));
        // These minimums are just enough for the content: the bitmap group ends at 562 + 198 = 760
        // across, and the display ends at 144 + 215 = 359 down.
        QVERIFY(form_->width() >= 760 && form_->height() >= 359);
        const QList<QSize> iconSizes = form_->windowIcon().availableSizes();
        QVERIFY(iconSizes.contains(QSize(32, 32)) && iconSizes.contains(QSize(16, 16)));
        QVERIFY(platform_->boxes.empty());
        // Loading the stored values into the controls must not count as a user's change, so no
        // handler has run yet.
        QCOMPARE(form_->HandlerRuns(), 0u);
        QVERIFY(Ctl<QLabel>("Label1").isHidden());
        QVERIFY(Ctl<QLabel>("Label2").isHidden());
        for (const char* g : {"Look", "Animation", "LinesGB", "BitmapGB"})
            QVERIFY(Ctl<QGroupBox>(g).isVisible());
        // Resizing the window moves and resizes nothing.
        const QRect display = form_->Dotlume1Widget().geometry();
        const QRect bitmapGroup = Ctl<QWidget>("BitmapGB").geometry();
        form_->resize(900, 500);
        // This size is smaller than the content, so a layout that followed the window would have
        // to move or shrink something here.
        form_->resize(500, 200);
        QCOMPARE(form_->Dotlume1Widget().geometry(), display);
        QCOMPARE(Ctl<QWidget>("BitmapGB").geometry(), bitmapGroup);
        QCOMPARE(bitmapGroup, QRect(562, -1, 198, 145));
    }

    void displayStartsWithItsStoredValuesStill()
    {
        TDotlume& d = D();
        // The size and the dot counts belong together. A 2x2 dot takes 3 pixels with its gap and
        // the frame adds 5, so 250 * 3 + 5 = 755 and 70 * 3 + 5 = 215.
        QCOMPARE(form_->Dotlume1Widget().geometry(), QRect(4, 144, 755, 215));
        QCOMPARE(int(d.DotColumns()), 250);
        QCOMPARE(int(d.DotRows()), 70);
        QCOMPARE(d.AnimationDelay(), 51u);
        QVERIFY(!d.AnimationEnabled());
        QVERIFY(d.AnimationRepeating());
        QCOMPARE(d.Bitmap().Width(), 60);
        QCOMPARE(d.Bitmap().Height(), 63);
        QCOMPARE(d.BitmapCopyMode(), cmTransparent);
        QCOMPARE(d.BitmapAnimMode(), amDynamic);
        QCOMPARE(d.LinesAnimMode(), amStatic);
        QCOMPARE(d.DisplayMode(), dmBoth);
        QCOMPARE(d.Color(), clBlack);
        QCOMPARE(d.PixelOff(), clGreen);
        QCOMPARE(d.Font().Color(), clLime);
        QCOMPARE(d.Font().Name(), std::string("Arial"));
        // A negative height measures the characters alone, in pixels. At 96 dots per inch, 8
        // points are about 10.67 pixels, rounded to 11, which agrees with the "8" in the font size
        // box.
        QCOMPARE(d.Font().Height(), -11);
        QCOMPARE(int(d.Intensity()), 127);
        QCOMPARE(d.PixelSize(), pix2x2);
        QVERIFY(d.SpecialEffects().empty());
        QCOMPARE(d.Lines().Count(), 6);
        QCOMPARE(d.VEDIridozav(), Animator("WaveVEDIridozav"));
        for (const char* a : {"CycleVEDIridozav", "FlashVEDIridozav", "GravityVEDIridozav", "ScrollVEDIridozav",
                              "VEDIridozav1"})
            QVERIFY2(Animator(a) && Animator(a)->Owner() == d.Owner(), a);

        // Nothing moves on its own.
        const auto presents = d.PresentCount();
        // With a delay of 51, this span would hold 98 ticks if the animation were on. Unchanged
        // scroll values and an unchanged present count show that no tick came and nothing was
        // repainted.
        platform_->clock.Advance(5000);
        QCOMPARE(d.ScrollX(), 0);
        QCOMPARE(d.ScrollY(), 0);
        QCOMPARE(d.PresentCount(), presents);
        QCOMPARE(form_->HandlerRuns(), 0u);
    }

    void controlsShowTheDisplaysValues()
    {
        QCOMPARE(Ctl<QComboBox>("DotSizeCB").currentText(), QStringLiteral("pix2x2"));
        QCOMPARE(Ctl<QComboBox>("PixShapeCB").currentText(), QStringLiteral("psSquare"));
        QCOMPARE(Ctl<QComboBox>("ColorCB").currentText(), QStringLiteral("Green"));
        // The slider holds the negated intensity, so the display's 127 appears as -127, the
        // slider's left end.
        QCOMPARE(Ctl<QSlider>("IntensityTB").value(), -127);
        QCOMPARE(Ctl<QComboBox>("DisplayModeCB").currentText(), QStringLiteral("dmBoth"));
        QCOMPARE(Ctl<QComboBox>("FontNameCB").currentText(), QStringLiteral("Arial"));
        // The name is shown as edit text without any list item being chosen, hence the index of -1
        // beside the text "Arial".
        QCOMPARE(Ctl<QComboBox>("FontNameCB").currentIndex(), -1);
        QCOMPARE(Ctl<QComboBox>("FontSizeCB").currentText(), QStringLiteral("8"));
        QCOMPARE(Ctl<QComboBox>("LinesModeCB").currentText(), QStringLiteral("amStatic"));
        QCOMPARE(Ctl<QComboBox>("BitmapModeCB").currentText(), QStringLiteral("amDynamic"));
        for (const char* c : {"BoldChckB", "StrikeChckB", "UnderlineChckB", "ItalicChckB", "InverseChckB", "BlinkChckB"})
            QVERIFY2(!Ctl<QCheckBox>(c).isChecked(), c);
        for (const char* s : {"LinesXTB", "LinesYTB", "BitmapXTB", "BitmapYTB"})
            QCOMPARE(Ctl<QSlider>(s).value(), 0);
        QCOMPARE(Ctl<QLabel>("Label11").text(), "LinesXOffset:" + kGap + "0");
        QCOMPARE(Ctl<QLabel>("Label15").text(), "BitmapYOffset:" + kGap + "0");
        QVERIFY(Ctl<QRadioButton>("TrspRB").isChecked());
        QVERIFY(!Ctl<QRadioButton>("NTrspRB").isChecked());
        QCOMPARE(Ctl<QToolButton>("GoSpB").text(), QStringLiteral("GO!"));
        QCOMPARE(Ctl<QToolButton>("GoSpB").palette().color(QPalette::ButtonText), ToQColor(clGreen));
    }

    void speedButtonsAreFlatAndOnlyTheDownArrowStaysPressed()
    {
        const auto buttons = Ctl<QGroupBox>("Animation").findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 28);
        for (QToolButton* b : buttons) {
            QVERIFY2(b->autoRaise() && b->focusPolicy() == Qt::NoFocus, qPrintable(b->objectName()));
            // SpeedButton11 is the one button that toggles; the others spring back after a click.
            QCOMPARE(b->isCheckable(), b->objectName() == QLatin1String("SpeedButton11"));
        }
        QAbstractButton& down = Ctl<QAbstractButton>("SpeedButton11");
        Click("SpeedButton11");
        QVERIFY(down.isChecked());
        Click("SpeedButton11");
        QVERIFY(!down.isChecked());
        // The handler runs on both clicks, when the button goes down and when it comes up again.
        QCOMPARE(form_->HandlerRuns(), 2u);
        Click("SpeedButton8");
        QVERIFY(!Ctl<QAbstractButton>("SpeedButton8").isDown());
    }

    void arrowsPointAwayFromTheCentre()
    {
        const QPoint centre = Ctl<QToolButton>("SpeedButton26").geometry().center();
        // The position of an arrow in this string is its index in the directions table below, so
        // both must keep the same order. In the table, y grows downwards as in widget coordinates:
        // up is (0, -1).
        const QString arrows = QString::fromUtf8("↑↓←→↖↗↙↘");
        const QPoint directions[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        int arrowButtons = 0;
        for (QToolButton* b : Ctl<QGroupBox>("Animation").findChildren<QToolButton*>()) {
            const int k = static_cast<int>(arrows.indexOf(b->text()));
            if (k < 0)
                continue;
            ++arrowButtons;
            const QPoint off = b->geometry().center() - centre;
            // Reduces the offset to -1, 0 or 1 on each axis and ignores up to 2 pixels of
            // misalignment. An offset of (-40, 1) becomes (-1, 0), which is the entry for the left
            // arrow.
            const QPoint sign((off.x() > 2) - (off.x() < -2), (off.y() > 2) - (off.y() < -2));
            QVERIFY2(sign == directions[k], qPrintable(b->objectName()));
        }
        // Guards against buttons being skipped unnoticed by the search above. It is also the
        // number of rows in arrowButtonsWriteTheirLine_data().
        QCOMPARE(arrowButtons, 20);
    }

    void focusStartsOnTheAnimationGroupAndTabFollowsTheOrder()
    {
        // The application has a focus widget only while one of its windows is active, so the form
        // must be activated before focus can be checked.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QCOMPARE(QApplication::focusWidget(), &Ctl<QWidget>("Animation"));
        // The list ends with the control it began with, to show that Tab wraps round. NTrspRB is
        // absent because Tab stops only at the checked button of an exclusive radio group.
        const QStringList expected = {"IntensityTB", "DotSizeCB", "ColorCB", "PixShapeCB", "DisplayModeCB",
                                      "FontNameCB", "FontSizeCB", "BlinkChckB", "InverseChckB", "UnderlineChckB",
                                      "StrikeChckB", "ItalicChckB", "BoldChckB", "LinesModeCB", "LinesXTB",
                                      "LinesYTB", "BitmapModeCB", "BitmapXTB", "BitmapYTB", "TrspRB",
                                      "ThemeCB", "DotStyleCB", "ResponseCB", "IntensityTB"};
        QStringList seen;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            // The editable boxes take the focus in their line edit.
            if (qobject_cast<QLineEdit*>(f) && qobject_cast<QComboBox*>(f->parentWidget()))
                f = f->parentWidget();
            seen << (f ? f->objectName() : QString());
        }
        QCOMPARE(seen, expected);
        // Passing the focus through every control must not count as a change of its value.
        QCOMPARE(form_->HandlerRuns(), 0u);
    }

    // ---- Look -----------------------------------------------------------------------------

    void dotSizeRefitsTheDisplay()
    {
        // Item n stands for a dot of n + 1 pixels. A 7x7 dot takes 8 pixels with its gap, so (755
        // - 5) / 8 gives 93 whole columns and (215 - 5) / 8 gives 26 rows. The display then
        // shrinks to fit them: 93 * 8 + 5 = 749 by 26 * 8 + 5 = 213.
        Choose("DotSizeCB", 6);
        QCOMPARE(D().PixelSize(), pix7x7);
        QCOMPARE(QSize(D().Width(), D().Height()), QSize(749, 213));
        QCOMPARE(QSize(D().DotColumns(), D().DotRows()), QSize(93, 26));
        QCOMPARE(form_->Dotlume1Widget().size(), QSize(749, 213));
        // Refitting starts from the present size, not the stored one, so going back to 2x2 does
        // not bring back 250 by 70. (749 - 5) / 3 gives 248 columns and (213 - 5) / 3 gives 69
        // rows, hence a height of 69 * 3 + 5 = 212.
        Choose("DotSizeCB", 1);
        QCOMPARE(QSize(D().Width(), D().Height()), QSize(749, 212));
        QCOMPARE(QSize(D().DotColumns(), D().DotRows()), QSize(248, 69));
    }

    void colorSchemes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<uint>("off");
        QTest::addColumn<uint>("font");
        QTest::addColumn<uint>("back");
        // The casts to uint matter, because QTest requires each value to have exactly the type of
        // its column. Item 2, Green, has no row: it is the starting scheme and every row returns
        // to it at the end.
        QTest::newRow("Blue") << 0 << uint(clTeal) << uint(clAqua) << uint(clBlack);
        QTest::newRow("Gray") << 1 << 0xAAAAAAu << uint(clBlack) << uint(clSilver);
        QTest::newRow("Pink") << 3 << uint(clPurple) << uint(clFuchsia) << uint(clBlack);
        QTest::newRow("Red") << 4 << uint(clMaroon) << uint(clRed) << uint(clBlack);
        QTest::newRow("Yellow") << 5 << uint(clOlive) << uint(clYellow) << uint(clBlack);
    }
    void colorSchemes()
    {
        QFETCH(int, item);
        QFETCH(uint, off);
        QFETCH(uint, font);
        QFETCH(uint, back);
        Choose("ColorCB", item);
        QCOMPARE(D().PixelOff(), off);
        QCOMPARE(D().Font().Color(), font);
        QCOMPARE(D().Color(), back);
        // Each of the three steps painted at once: the frame shows the background.
        QCOMPARE(FromPixel(D().Surface().Row32(D().Height() - 2)[D().Width() / 2]), TColor(back));
        Choose("ColorCB", 2);
        QCOMPARE(D().PixelOff(), clGreen);
        QCOMPARE(D().Font().Color(), clLime);
    }

    void intensityIsTheNegatedPosition()
    {
        // The slider starts at its left end, -127, so End is pressed first; Home would change
        // nothing yet. Position 127 gives intensity -127, then 127 steps to the left give 0.
        Key("IntensityTB", Qt::Key_End);
        QCOMPARE(int(D().Intensity()), -127);
        Key("IntensityTB", Qt::Key_Left, 127);
        QCOMPARE(Ctl<QSlider>("IntensityTB").value(), 0);
        QCOMPARE(int(D().Intensity()), 0);
        Key("IntensityTB", Qt::Key_Home);
        QCOMPARE(int(D().Intensity()), 127);
    }

    void displayModeShowsAndHidesTheGroups()
    {
        QCheckBox& bold = Ctl<QCheckBox>("BoldChckB");
        // Bold is switched on before the modes change, so that the end of the test can show that
        // hiding and showing the groups loses neither the check mark nor the display's effect.
        Click("BoldChckB");
        Choose("DisplayModeCB", 0);
        QCOMPARE(D().DisplayMode(), dmText);
        QVERIFY(Ctl<QWidget>("LinesGB").isVisible());
        QVERIFY(!Ctl<QWidget>("BitmapGB").isVisible());
        Choose("DisplayModeCB", 1);
        QCOMPARE(D().DisplayMode(), dmBitmap);
        QVERIFY(!Ctl<QWidget>("LinesGB").isVisible());
        QVERIFY(Ctl<QWidget>("BitmapGB").isVisible());
        Choose("DisplayModeCB", 2);
        QCOMPARE(D().DisplayMode(), dmBoth);
        QVERIFY(Ctl<QWidget>("LinesGB").isVisible() && Ctl<QWidget>("BitmapGB").isVisible());
        QVERIFY(bold.isChecked());
        QVERIFY(D().SpecialEffects().contains(spBold));
    }

    void shapeAndAnimationModes()
    {
        // Each choice in this test differs from the stored value, so a box that is not connected
        // to the display would be noticed.
        Choose("PixShapeCB", 1);
        QCOMPARE(D().PixelShape(), psRound);
        Choose("LinesModeCB", 1);
        QCOMPARE(D().LinesAnimMode(), amDynamic);
        Choose("BitmapModeCB", 0);
        QCOMPARE(D().BitmapAnimMode(), amStatic);
    }

    // The theme box lists every theme and sets its whole look; the dot style and shape boxes
    // follow it, and the dot style box sets the style alone. The dot style and response boxes
    // list every value in order and start at the description's own.
    void themeAndDotStyleBoxes()
    {
        // A box's index is used directly as the enum value, so the items must match the enum's
        // names in both number and order. A failed check leaves only this lambda, not the test.
        const auto listsInOrder = [this](const char* box, TEnumNames names) {
            QComboBox& b = Ctl<QComboBox>(box);
            QCOMPARE(static_cast<std::size_t>(b.count()), names.size());
            for (int i = 0; i < b.count(); ++i)
                QCOMPARE(b.itemText(i).toStdString(), std::string(names[static_cast<std::size_t>(i)]));
        };
        // The argument only selects which enum's names are returned.
        listsInOrder("DotStyleCB", EnumNames(dsFlat));
        listsInOrder("ResponseCB", EnumNames(rtInstant));
        QCOMPARE(Ctl<QComboBox>("DotStyleCB").currentIndex(), static_cast<int>(D().DotStyle()));
        QCOMPARE(Ctl<QComboBox>("ResponseCB").currentIndex(), static_cast<int>(D().Response()));
        QComboBox& themes = Ctl<QComboBox>("ThemeCB");
        QCOMPARE(themes.currentIndex(), -1); // the description's own look until one is chosen
        QCOMPARE(themes.count(), static_cast<int>(Themes().size()));
        for (int i = 0; i < themes.count(); ++i)
            QCOMPARE(themes.itemText(i).toStdString(), std::string(Themes()[static_cast<std::size_t>(i)].Name));
        // Looking the item up by its text keeps the test independent of the order of the themes.
        Choose("ThemeCB", themes.findText("led-amber"));
        QCOMPARE(D().Theme(), std::string_view("led-amber"));
        QCOMPARE(D().DotStyle(), dsGlow);
        QCOMPARE(Ctl<QComboBox>("DotStyleCB").currentText(), QStringLiteral("dsGlow"));
        QCOMPARE(Ctl<QComboBox>("PixShapeCB").currentText(), QStringLiteral("psRound"));
        Choose("DotStyleCB", 1);
        QCOMPARE(D().DotStyle(), dsSmooth);
        // The amber theme made the dots round, and choosing a dot style must not bring the shape
        // back to square.
        QCOMPARE(D().PixelShape(), psRound);
        Choose("DotStyleCB", Ctl<QComboBox>("DotStyleCB").findText("dsBloom"));
        QCOMPARE(D().DotStyle(), dsBloom);
        // A theme leaves the response as it is.
        Choose("ResponseCB", Ctl<QComboBox>("ResponseCB").findText("rtPassiveLCD"));
        QCOMPARE(D().Response(), rtPassiveLCD);
        Choose("ThemeCB", themes.findText("lcd-green"));
        QCOMPARE(D().Response(), rtPassiveLCD);
    }

    // ---- Lines ----------------------------------------------------------------------------

    void sizeBoxCompletesAndConverts()
    {
        QComboBox& box = Ctl<QComboBox>("FontSizeCB");
        TypeInto("FontSizeCB", "1");
        // "1" is completed to "10", the added "0" stays selected, and the completed number is
        // applied at once.
        QCOMPARE(box.currentText(), QStringLiteral("10"));
        QCOMPARE(box.lineEdit()->selectedText(), QStringLiteral("0"));
        QCOMPARE(D().Font().Size(), 10);
        TypeInto("FontSizeCB", "4", false);
        QCOMPARE(box.currentText(), QStringLiteral("14"));
        QCOMPARE(D().Font().Size(), 14);
        QVERIFY(platform_->boxes.empty());

        TypeInto("FontSizeCB", "1");
        QCOMPARE(D().Font().Size(), 10);
        // The letter replaces the selected "0", giving "1a". That completes to nothing and is no
        // number, so a message appears and the size stays at 10.
        TypeInto("FontSizeCB", "a", false);
        QCOMPARE(box.currentText(), QStringLiteral("1a"));
        QCOMPARE(D().Font().Size(), 10);
        QCOMPARE(platform_->boxes.size(), std::size_t(1));
        const ShownBox& b = platform_->boxes[0];
        QCOMPARE(b.Title, QStringLiteral("TDotlume Demo v3.0"));
        QCOMPARE(b.Text, QString::fromUtf8("'1a' n'est pas une valeur entière correcte."));
        QCOMPARE(b.Icon, QMessageBox::Critical);
        QCOMPARE(b.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        // The program goes on: deleting the bad character tries again.
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        // Only "1" is left and it converts, so no second message appears. Deleting does not
        // complete the text again, which is why the size becomes 1 and not 10.
        QCOMPARE(platform_->boxes.size(), std::size_t(1));
        QCOMPARE(D().Font().Size(), 1);

        // Typed text reaches the display as 8-bit text and comes back in the box as typed.
        for (const QString& typed : {QStringLiteral("\u00e9"), QStringLiteral("\u20ac")}) {
            // The event is built by hand so that it carries the character itself. The euro sign
            // lies outside Latin-1 and has no plain key of its own here.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(box.lineEdit(), &press);
        }
        QCOMPARE(D().Font().Size(), 1);
        // Looks at the last box, because the text is tried again after each character and the
        // first one already makes it invalid.
        QCOMPARE(platform_->boxes.back().Text, QString::fromUtf8("'1\u00e9\u20ac' n'est pas une valeur enti\u00e8re correcte."));
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        // Two deletions bring the text back to "1", a valid size.
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    }

    void nameBoxCompletesAndFiresOnlyForANewItem()
    {
        QComboBox& box = Ctl<QComboBox>("FontNameCB");
        TypeInto("FontNameCB", "t");
        QCOMPARE(box.currentText(), QStringLiteral("Times New Roman"));
        QCOMPARE(box.lineEdit()->selectedText(), QStringLiteral("imes New Roman"));
        QCOMPARE(D().Font().Name(), std::string("Times New Roman"));
        // Taken after the first completion, so the checks below count only the handler runs that
        // follow it.
        const auto runs = form_->HandlerRuns();
        TypeInto("FontNameCB", "i", false);
        QCOMPARE(box.currentText(), QStringLiteral("Times New Roman"));
        QCOMPARE(box.lineEdit()->selectedText(), QStringLiteral("mes New Roman"));
        // "i" replaces the selected tail and completes to the same item again. As the item has not
        // changed, the handler stays quiet.
        QCOMPARE(form_->HandlerRuns(), runs);

        // A name that begins no item is set at every keystroke.
        TypeInto("FontNameCB", "Q");
        QCOMPARE(D().Font().Name(), std::string("Q"));
        TypeInto("FontNameCB", "z", false);
        QCOMPARE(box.currentText(), QStringLiteral("Qz"));
        QCOMPARE(D().Font().Name(), std::string("Qz"));
        // One run for "Q" and one for "Qz".
        QCOMPARE(form_->HandlerRuns(), runs + 2);
        // Deleting the whole text leaves the last name in force.
        box.lineEdit()->selectAll();
        QTest::keyClick(box.lineEdit(), Qt::Key_Delete);
        QCOMPARE(box.currentText(), QString());
        QCOMPARE(D().Font().Name(), std::string("Qz"));
        // Completion ignores case and picks the first item in list order.
        TypeInto("FontNameCB", "a", false);
        QCOMPARE(box.currentText(), QStringLiteral("Arial"));
        QCOMPARE(D().Font().Name(), std::string("Arial"));
        // An item picked from the list.
        Choose("FontNameCB", 4);
        QCOMPARE(D().Font().Name(), std::string("Georgia"));
    }

    void effectBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("effect");
        QTest::newRow("Blinking") << "BlinkChckB" << int(spBlink);
        QTest::newRow("Bold") << "BoldChckB" << int(spBold);
        QTest::newRow("Inverse") << "InverseChckB" << int(spInverse);
        QTest::newRow("Italic") << "ItalicChckB" << int(spItalic);
        QTest::newRow("Underline") << "UnderlineChckB" << int(spUnderline);
        QTest::newRow("Strike") << "StrikeChckB" << int(spStrike);
    }
    void effectBoxes()
    {
        QFETCH(QString, box);
        QFETCH(int, effect);
        // The effect travels through the test table as a plain int and gets its enum type back
        // here.
        const auto e = static_cast<TSpecialEffect>(effect);
        // Another effect stays as it is.
        Click(e == spBold ? "ItalicChckB" : "BoldChckB");
        // One other effect is on by now: bold, or italic when bold itself is under test. Comparing
        // with this set shows that the box adds and removes its own effect and no other.
        const TSpecialEffects other = D().SpecialEffects();
        Click(qPrintable(box));
        QCOMPARE(D().SpecialEffects(), other + e);
        Click(qPrintable(box));
        QCOMPARE(D().SpecialEffects(), other);
    }

    void offsetSliders_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("prefix");
        // The label numbers do not follow the order of the sliders, so each row names its label
        // explicitly.
        QTest::newRow("LinesX") << "LinesXTB" << "Label11" << "LinesXOffset:";
        QTest::newRow("LinesY") << "LinesYTB" << "Label10" << "LinesYOffset:";
        QTest::newRow("BitmapX") << "BitmapXTB" << "Label13" << "BitmapXOffset:";
        QTest::newRow("BitmapY") << "BitmapYTB" << "Label15" << "BitmapYOffset:";
    }
    void offsetSliders()
    {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        QFETCH(QString, prefix);
        // Reads the display's own property for the slider under test, so the label and the display
        // are checked separately. The final return serves BitmapYTB.
        const auto offset = [&] {
            if (slider == "LinesXTB")
                return int(D().LinesXOffset());
            if (slider == "LinesYTB")
                return int(D().LinesYOffset());
            if (slider == "BitmapXTB")
                return int(D().BitmapXOffset());
            return int(D().BitmapYOffset());
        };
        QLabel& l = Ctl<QLabel>(qPrintable(label));
        // Home moves the slider from 0 to its left end. Unlike the intensity slider, these
        // positions are passed on with their sign unchanged.
        Key(qPrintable(slider), Qt::Key_Home);
        QCOMPARE(l.text(), prefix + kGap + "-127");
        QCOMPARE(offset(), -127);
        // The number stays in view past the slider's right end.
        QWidget& s = Ctl<QWidget>(qPrintable(slider));
        QVERIFY(l.geometry().right() > s.geometry().right() + 10);
        Key(qPrintable(slider), Qt::Key_End);
        QCOMPARE(l.text(), prefix + kGap + "127");
        QCOMPARE(offset(), 127);
        Key(qPrintable(slider), Qt::Key_Left, 127);
        QCOMPARE(l.text(), prefix + kGap + "0");
        QCOMPARE(offset(), 0);
    }

    // ---- Bitmap ---------------------------------------------------------------------------

    void copyModeFollowsTheCheckedButton()
    {
        Click("NTrspRB");
        QCOMPARE(D().BitmapCopyMode(), cmNotTransparent);
        QVERIFY(!Ctl<QRadioButton>("TrspRB").isChecked());
        Click("TrspRB");
        QCOMPARE(D().BitmapCopyMode(), cmTransparent);
        // A click on the button that is already checked must not even repaint, which the present
        // count shows.
        const auto presents = D().PresentCount();
        Click("TrspRB");
        QCOMPARE(D().BitmapCopyMode(), cmTransparent);
        QCOMPARE(D().PresentCount(), presents);
    }

    // ---- Animation ------------------------------------------------------------------------

    void goAndStop()
    {
        QToolButton& go = Ctl<QToolButton>("GoSpB");
        // The second round shows that stopping restores a state from which the animation can be
        // started again.
        for (int round = 0; round < 2; ++round) {
            Click("GoSpB");
            QCOMPARE(go.text(), QStringLiteral("STOP"));
            QCOMPARE(go.palette().color(QPalette::ButtonText), ToQColor(clMaroon));
            QVERIFY(D().AnimationEnabled());
            // The flag and the timer are checked apart: the timer must really be waiting when the
            // animation is on, and idle when it is off.
            QVERIFY(D().AnimationTimer().Armed());
            Click("GoSpB");
            QCOMPARE(go.text(), QStringLiteral("GO!"));
            QCOMPARE(go.palette().color(QPalette::ButtonText), ToQColor(clGreen));
            QVERIFY(!D().AnimationEnabled());
            QVERIFY(!D().AnimationTimer().Armed());
        }
    }

    void speedStepsOfFiftyStopAtOne()
    {
        // Starting from the stored delay of 51, the first step gives 51 - 50 = 1. The second would
        // fall below 1 and stays there, then two steps back give 51 and 101. IncSpB raises the
        // speed by shortening the delay.
        const std::uint32_t expected[] = {1, 1, 51, 101};
        const char* buttons[] = {"IncSpB", "IncSpB", "DecSpB", "DecSpB"};
        for (int i = 0; i < 4; ++i) {
            Click(buttons[i]);
            QCOMPARE(D().AnimationDelay(), expected[i]);
        }
        // The timer takes the new delay even though the animation is stopped.
        QCOMPARE(D().AnimationTimer().Interval(), 101u);
    }

    void arrowButtonsWriteTheirLine_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        // Negative values scroll left or up, positive ones right or down. The text is compared
        // exactly, including the space after the semicolon, which only the lines with a single
        // command have.
        const std::pair<const char*, const char*> rows[] = {
            {"SpeedButton8", "[VertScroll(-1); ]"}, {"SpeedButton4", "[VertScroll(-2); ]"},
            {"SpeedButton5", "[VertScroll(-4); ]"}, {"SpeedButton11", "[VertScroll(1); ]"},
            {"SpeedButton10", "[VertScroll(2); ]"}, {"SpeedButton9", "[VertScroll(4); ]"},
            {"SpeedButton17", "[HorzScroll(-1); ]"}, {"SpeedButton16", "[HorzScroll(-2); ]"},
            {"SpeedButton12", "[HorzScroll(-4); ]"}, {"SpeedButton15", "[HorzScroll(1); ]"},
            {"SpeedButton14", "[HorzScroll(2); ]"}, {"SpeedButton13", "[HorzScroll(4); ]"},
            {"SpeedButton19", "[HorzScroll(-1); VertScroll(-1);]"}, {"SpeedButton18", "[HorzScroll(-2); VertScroll(-2);]"},
            {"SpeedButton21", "[HorzScroll(1); VertScroll(-1);]"}, {"SpeedButton23", "[HorzScroll(2); VertScroll(-2);]"},
            {"SpeedButton24", "[HorzScroll(-1); VertScroll(1);]"}, {"SpeedButton25", "[HorzScroll(-2); VertScroll(2);]"},
            {"SpeedButton6", "[HorzScroll(1); VertScroll(1);]"}, {"SpeedButton7", "[HorzScroll(2); VertScroll(2);]"},
        };
        for (const auto& [b, l] : rows)
            QTest::newRow(b) << b << l;
    }
    void arrowButtonsWriteTheirLine()
    {
        QFETCH(QString, button);
        QFETCH(QString, line);
        // All the arrow buttons write to this one animator and link it to the display.
        TVEDIridozav* scroll = Animator("ScrollVEDIridozav");
        QVERIFY(scroll);
        Click(qPrintable(button));
        // Comparing the whole list shows that the new line replaces the earlier program and is not
        // added to it.
        QCOMPARE(CodeOf(*scroll), QStringList{line});
        QCOMPARE(D().VEDIridozav(), scroll);
        // Stopped: nothing moves.
        platform_->clock.Advance(1000);
        QCOMPARE(D().ScrollX(), 0);
        QCOMPARE(D().ScrollY(), 0);
    }

    void arrowStepsApplyFromTheNextTick()
    {
        Click("SpeedButton15");
        Click("GoSpB");
        Tick();
        QCOMPARE(D().ScrollX(), 1);
        Tick();
        QCOMPARE(D().ScrollX(), 2);
        // Rewriting the line while running moves nothing by itself; the next tick adds 4 to the 2
        // reached so far. SpeedButton25 then takes 2 off x and adds 2 to y, giving (4, 2).
        Click("SpeedButton13");
        Tick();
        QCOMPARE(D().ScrollX(), 6);
        Click("SpeedButton25");
        Tick();
        QCOMPARE(D().ScrollX(), 4);
        QCOMPARE(D().ScrollY(), 2);
        QVERIFY(Animator("ScrollVEDIridozav"));
        QCOMPARE(Animator("ScrollVEDIridozav")->CurrentLine(), std::int16_t(0));
    }

    void wavingMovesThePictureAfterGo()
    {
        Click("GoSpB");
        const auto presents = D().PresentCount();
        platform_->clock.Advance(51 * 12);
        QCOMPARE(D().ScrollX(), 26);
        QCOMPARE(D().ScrollY(), 0);
        QVERIFY(D().PresentCount() >= presents + 12);
        QVERIFY(Animator("WaveVEDIridozav"));
        QCOMPARE(Animator("WaveVEDIridozav")->CurrentLine(), std::int16_t(0));
    }

    void presetsResumeAtTheirOwnLine()
    {
        TVEDIridozav* cycle = Animator("CycleVEDIridozav");
        QVERIFY(cycle);
        Click("CycleSpB");
        QCOMPARE(D().VEDIridozav(), cycle);
        QVERIFY(!D().AnimationEnabled()); // linking starts nothing
        Click("GoSpB");
        for (int i = 0; i < 5; ++i)
            Tick();
        // CurrentLine() is the line that the next tick will run. Each animator keeps its own,
        // while the scroll position belongs to the display and carries on from one animator to the
        // next.
        QCOMPARE(cycle->CurrentLine(), std::int16_t(5));
        QCOMPARE(QPoint(D().ScrollX(), D().ScrollY()), QPoint(4, 4));
        Click("WaveSpB");
        Tick();
        QCOMPARE(QPoint(D().ScrollX(), D().ScrollY()), QPoint(6, 5)); // wave line 0
        Click("CycleSpB");
        QCOMPARE(cycle->CurrentLine(), std::int16_t(5));
        Tick(); // cycle line 5: one left, one down
        QCOMPARE(QPoint(D().ScrollX(), D().ScrollY()), QPoint(5, 6));
        Click("CycleSpB"); // already linked: changes nothing
        QCOMPARE(cycle->CurrentLine(), std::int16_t(6));
    }

    void linkingAnotherAnimatorWhileRunningRestartsTheCountdown()
    {
        Click("GoSpB");
        // Shorter than the delay of 51, so no tick has come yet and 21 of the countdown remain.
        platform_->clock.Advance(30);
        Click("CycleSpB");
        std::uint64_t due = 0;
        QVERIFY(platform_->clock.NextDue(D().AnimationTimer(), due));
        // Linking a different animator discards those 21 and starts a full delay from now.
        QCOMPARE(due, platform_->clock.Now() + 51);
        // The same animator again: the countdown goes on.
        platform_->clock.Advance(20);
        Click("CycleSpB");
        QVERIFY(platform_->clock.NextDue(D().AnimationTimer(), due));
        // Only the 20 that passed are gone from the new countdown: 51 - 20 = 31.
        QCOMPARE(due, platform_->clock.Now() + 31);
    }

    void flashingLeavesTheSliderAlone()
    {
        Click("FlashSpB");
        Click("GoSpB");
        Tick();
        QCOMPARE(int(D().Intensity()), -127);
        // Stops the animation so that no further tick can change the intensity before the slider
        // is moved.
        Click("GoSpB");
        QCOMPARE(Ctl<QSlider>("IntensityTB").value(), -127);
        // The slider still stands at -127 although the display was left at intensity -127. One
        // step to the right gives position -126 and so intensity 126: the slider's own position
        // decides, not the display's last value.
        Key("IntensityTB", Qt::Key_Right);
        QCOMPARE(int(D().Intensity()), 126);
    }

    void resetPutsTheContentBack()
    {
        Click("SpeedButton14");
        Click("GoSpB");
        Tick();
        Tick();
        Click("GoSpB");
        QCOMPARE(D().ScrollX(), 4);
        Click("SpeedButton26");
        // SpeedButton26 returns the picture to the start place without starting the animation.
        QCOMPARE(D().ScrollX(), 0);
        QVERIFY(!D().AnimationEnabled());

        // Running: the next tick starts from the start place.
        Click("WaveSpB");
        Click("GoSpB");
        Tick();
        Tick();
        QCOMPARE(QPoint(D().ScrollX(), D().ScrollY()), QPoint(4, 3));
        Click("SpeedButton26");
        QVERIFY(D().AnimationEnabled());
        Tick(); // wave line 2
        QCOMPARE(QPoint(D().ScrollX(), D().ScrollY()), QPoint(3, 3));
    }

    void gravityEndsEachPassElevenDotsLower()
    {
        Click("GravitySpB");
        Click("GoSpB");
        for (int pass = 1; pass <= 3; ++pass) {
            // One pass takes 22 ticks and ends 11 dots below where it began, so three passes end
            // at 11, 22 and 33. Nothing brings the picture back between passes.
            for (int i = 0; i < 22; ++i)
                Tick();
            QCOMPARE(D().ScrollY(), 11 * pass);
            QCOMPARE(D().ScrollX(), 0);
        }
    }

    void untouchedAnimatorNeverRuns()
    {
        Click("GoSpB");
        // Goes through all four presets and one arrow button, each for one tick, after starting
        // with the wave that is linked at first. None of them links VEDIridozav1, so its line must
        // still be 0.
        for (const char* b : {"CycleSpB", "WaveSpB", "FlashSpB", "GravitySpB", "SpeedButton9"}) {
            Click(b);
            Tick();
        }
        QVERIFY(Animator("VEDIridozav1"));
        QCOMPARE(Animator("VEDIridozav1")->CurrentLine(), std::int16_t(0));
        // None of the programs run here raised a message.
        QVERIFY(platform_->boxes.empty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a Q_OBJECT class defined in a source file needs its generated code in the same file.
QTEST_MAIN(DemoTests)
#include "DemoTests.moc"
