/*
 * Puts a session's scene in a scroll area below two tool bars and turns what the user does there
 * into calls on the session. Signals from the session come back the other way and refresh the
 * error labels, the export targets, the title and the status line. The play button is the window's
 * switch for playing: code here that has to pause unchecks it, and its toggled signal carries that
 * to the session. The exports pause first, ask for what they need, and report in the status bar or
 * a warning box.
 */
#include "Viewer/ViewerWindow.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "Dotlume/Themes.h"
#include "Image/Formats.h"
#include "QtHost/FrameMeter.h"
#include "Viewer/SceneView.h"
#include "Viewer/ViewerSession.h"

namespace dotlume::view {

namespace {

// Powers of two, which a double holds exactly, so the plain == in SyncControls finds the entry
// again.
constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8};

QString ShortName(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

} // namespace

// The session is held by reference and must outlive the window. The order matters: view_ has to
// exist before BuildControls, whose SyncControls reads its zoom, and the status labels before the
// two calls at the end, which write to them.
ViewerWindow::ViewerWindow(ViewerSession& session, QWidget* parent) : QMainWindow(parent), session_(session)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea(central);
    view_ = new SceneView(session_, scroll);
    // The scroll area takes ownership of the view here; view_ stays a plain pointer to it.
    scroll->setWidget(view_);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll, 1);
    // Kept so that ShowHint can swap it with hint_. Both have stretch 1, so whichever is visible
    // fills the space above the error labels.
    scroll_ = scroll;
    hint_ = new QLabel("Open a description: Open… (Ctrl+O), or dotlume-view FILE", central);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->hide();
    layout->addWidget(hint_, 1);
    scriptError_ = new QLabel(central);
    scriptError_->setWordWrap(true);
    scriptError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scriptError_->setStyleSheet("QLabel { background: #fff3cd; color: #664d03; padding: 6px; border-top: 1px solid #e0a800; }");
    scriptError_->hide();
    layout->addWidget(scriptError_);
    error_ = new QLabel(central);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setStyleSheet("QLabel { background: #fde2e1; color: #8a1f11; padding: 6px; border-top: 1px solid #d9534f; }");
    error_->hide();
    layout->addWidget(error_);
    setCentralWidget(central);

    BuildControls();
    status_ = new QLabel(this);
    message_ = new QLabel(this);
    statusBar()->addWidget(status_);
    statusBar()->addWidget(message_, 1);
    // What a user sees of the pace: frames a second and the time each takes.
    auto* frameTime = new QLabel(this);
    statusBar()->addPermanentWidget(frameTime);
    // The first lambda reads view_ whenever it is called and the second writes to a label owned by
    // the window, so the meter must not outlive the window.
    new FrameMeter([this] { return view_->Frames(); }, [frameTime](const QString& text) { frameTime->setText(text); },
                   this);

    connect(&session_, &ViewerSession::Loaded, this, &ViewerWindow::DescriptionLoaded);
    connect(&session_, &ViewerSession::ErrorChanged, this, &ViewerWindow::ErrorChanged);
    connect(&session_, &ViewerSession::Changed, this, &ViewerWindow::UpdateStatus);
    connect(&session_, &ViewerSession::Message, this, [this](const QString& text) { message_->setText(text); });
    connect(&session_, &ViewerSession::ScriptStopped, this, &ViewerWindow::ScriptStopped);
    // Run by hand because the session may have loaded or failed before this window existed, as it
    // has when main opens the file first; those signals went out before the connections above were
    // made.
    DescriptionLoaded();
    ErrorChanged();
    resize(800, 480);
}

void ViewerWindow::BuildControls()
{
    QToolBar* bar = addToolBar("Controls");
    bar->setMovable(false);
    QAction* open = bar->addAction("Open…", this, &ViewerWindow::OpenFile);
    open->setShortcut(QKeySequence::Open);
    QAction* reload = bar->addAction("Reload", &session_, [this] { session_.Reload(); });
    reload->setShortcut(QKeySequence::Refresh);
    bar->addSeparator();
    AddTimeControls(*bar);
    bar->addSeparator();
    AddZoomControls(*bar);
    AddLookControls(*bar);
    addToolBarBreak();
    AddExportBar();
    // Comes last because it reads and sets the play, speed, zoom, theme and dot style controls,
    // which must all exist by then.
    SyncControls();
}

// The checked state of play_ drives the session through PlayToggled. Unchecking it when it is
// already unchecked emits nothing, so callers can pause without asking whether anything plays.
void ViewerWindow::AddTimeControls(QToolBar& bar)
{
    play_ = bar.addAction("Play");
    play_->setCheckable(true);
    play_->setShortcut(Qt::Key_Space);
    play_->setToolTip("Play or pause every animation (Space)");
    connect(play_, &QAction::toggled, this, &ViewerWindow::PlayToggled);
    QAction* step = bar.addAction("Step", this, [this] {
        // Pauses before the step, so that the clock does not run on past the single tick asked
        // for.
        play_->setChecked(false);
        if (!session_.Step())
            message_->setText("Nothing ticks: no display runs a script.");
    });
    step->setShortcut(Qt::Key_Period);
    step->setToolTip("Pause and run the next tick of any display (.)");

    speed_ = new QComboBox(&bar);
    for (double s : kSpeeds)
        speed_->addItem(QStringLiteral("%1×").arg(s), s);
    speed_->setToolTip("Speed of the animations");
    // Unlike currentIndexChanged, activated fires only when the user picks an entry, so
    // SyncControls can move the selection without writing the value back to the session. The theme
    // and dot style boxes rely on the same.
    connect(speed_, &QComboBox::activated, this, [this] { session_.SetSpeed(speed_->currentData().toDouble()); });
    bar.addWidget(speed_);
}

void ViewerWindow::AddZoomControls(QToolBar& bar)
{
    bar.addWidget(new QLabel(" Zoom ", &bar));
    zoom_ = new QSpinBox(&bar);
    zoom_->setRange(1, 16);
    zoom_->setSuffix("×");
    zoom_->setToolTip("Each pixel a square of this many screen pixels (Ctrl++, Ctrl+-)");
    // valueChanged also fires when code sets the value, so the shortcuts below need only step the
    // box. Setting the value it already has emits nothing, which keeps SetZoom from going round in
    // circles.
    connect(zoom_, &QSpinBox::valueChanged, this, [this](int z) { view_->SetZoom(z); });
    bar.addWidget(zoom_);
    auto* zoomIn = new QAction(this);
    // Ctrl+= is added because on many keyboards the plus sign needs Shift. Stepping stops at the
    // box's limits, 1 and 16.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, Qt::CTRL | Qt::Key_Equal});
    connect(zoomIn, &QAction::triggered, this, [this] { zoom_->stepUp(); });
    auto* zoomOut = new QAction(this);
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this, [this] { zoom_->stepDown(); });
    // These two actions sit in no tool bar or menu, so they must be added to the window itself for
    // their shortcuts to work.
    addActions({zoomIn, zoomOut});
}

void ViewerWindow::AddLookControls(QToolBar& bar)
{
    bar.addWidget(new QLabel(" Theme ", &bar));
    theme_ = new QComboBox(&bar);
    // The empty string is the data for no theme of the viewer's own; SyncControls looks entries up
    // by this data, not by their text.
    theme_->addItem("as described", QString());
    for (const TTheme& t : Themes()) {
        const QString name = QString::fromUtf8(t.Name.data(), static_cast<qsizetype>(t.Name.size()));
        theme_->addItem(name, name);
        theme_->setItemData(theme_->count() - 1, QString::fromUtf8(t.Summary.data(), static_cast<qsizetype>(t.Summary.size())),
                            Qt::ToolTipRole);
    }
    connect(theme_, &QComboBox::activated, this, [this] { session_.SetTheme(theme_->currentData().toString()); });
    bar.addWidget(theme_);

    bar.addWidget(new QLabel(" Dots ", &bar));
    dotStyle_ = new QComboBox(&bar);
    // -1 stands for no override and becomes nullopt below. The other entries carry the enum value
    // itself, so kDotStyleNames needs one name for each TDotStyle, in the enum's order and counted
    // from 0.
    dotStyle_->addItem("as described", -1);
    for (std::size_t i = 0; i < std::size(kDotStyleNames); ++i)
        dotStyle_->addItem(QString::fromStdString(DotStyleName(static_cast<TDotStyle>(i))), static_cast<int>(i));
    connect(dotStyle_, &QComboBox::activated, this, [this] {
        const int v = dotStyle_->currentData().toInt();
        session_.SetDotStyle(v < 0 ? std::nullopt : std::optional<TDotStyle>(static_cast<TDotStyle>(v)));
    });
    bar.addWidget(dotStyle_);
}

void ViewerWindow::AddExportBar()
{
    QToolBar* bar = addToolBar("Export");
    bar->setMovable(false);
    bar->addWidget(new QLabel(" Export ", bar));

    // Left empty here; DescriptionLoaded fills it, and the constructor calls that before the user
    // can reach an export.
    target_ = new QComboBox(bar);
    target_->setToolTip("What the exports write: every display at its place, or one display alone");
    bar->addWidget(target_);
    QAction* png = bar->addAction("PNG…", this, &ViewerWindow::ExportPng);
    png->setToolTip("Export the current frame as PNG (Ctrl+E)");
    png->setShortcut(Qt::CTRL | Qt::Key_E);
    QAction* gif = bar->addAction("GIF…", this, &ViewerWindow::ExportGif);
    gif->setToolTip("Export the next ticks as an animated GIF (Ctrl+G)");
    gif->setShortcut(Qt::CTRL | Qt::Key_G);
    QAction* animation = bar->addAction("Animation…", this, &ViewerWindow::ExportAnimation);
    animation->setObjectName("exportAnimation");
    animation->setToolTip("Export the next seconds as GIF, WebP or video (Ctrl+Shift+E)");
    animation->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
}

void ViewerWindow::SyncControls()
{
    for (int i = 0; i < speed_->count(); ++i)
        if (speed_->itemData(i).toDouble() == session_.Speed())
            speed_->setCurrentIndex(i);
    // findData gives -1 for a theme that is not listed, and setting that index would leave the box
    // blank.
    if (const int t = theme_->findData(session_.Theme()); t >= 0)
        theme_->setCurrentIndex(t);
    const std::optional<TDotStyle> style = session_.DotStyle();
    dotStyle_->setCurrentIndex(dotStyle_->findData(style ? static_cast<int>(*style) : -1));
    // Without the blocker, setChecked would run PlayToggled and start or pause the session that is
    // only being read here. During construction it would also reach UpdateStatus while status_ is
    // still null. The text is set by hand because PlayToggled does not run.
    const QSignalBlocker block(play_);
    play_->setChecked(session_.Playing());
    play_->setText(session_.Playing() ? "Pause" : "Play");
    zoom_->setValue(view_->Zoom());
}

void ViewerWindow::SetZoom(int zoom)
{
    view_->SetZoom(zoom);
    // Reads the zoom back from the view rather than using the argument, so the box shows the zoom
    // in force.
    zoom_->setValue(view_->Zoom());
}

void ViewerWindow::FitToScene()
{
    // The scene whole where the screen has room for it, and never smaller than the controls.
    const QSize chrome = size() - centralWidget()->size() + QSize(24, 24 + (error_->isVisible() ? error_->sizeHint().height() : 0));
    // As wide as the widest tool bar, so that every control shows (the dot style is last).
    int bars = 640;
    for (const QToolBar* bar : findChildren<QToolBar*>())
        bars = std::max(bars, bar->sizeHint().width() + 8);
    // The larger of scene and controls, then cut to nine tenths of the screen, which wins because
    // it comes last. A scene of 400 by 200 with chrome of 24 by 124 gives 424 by 324, widened to
    // 640 by 324 for the bars; on a 1920 by 1080 screen the limit is 1728 by 972.
    QSize want = (view_->sizeHint() + chrome).expandedTo(minimumSizeHint()).expandedTo(QSize(bars, 300));
    if (const QScreen* screen = this->screen())
        want = want.boundedTo(screen->availableSize() * 9 / 10);
    resize(want);
}

void ViewerWindow::PlayToggled(bool play)
{
    if (play) {
        // Cleared only on play. ScriptStopped unchecks the button and so passes through here with
        // false, and the error it has just shown must stay.
        stoppedByError_ = false;
        scriptError_->hide();
    }
    if (play)
        session_.Play();
    else
        session_.Pause();
    play_->setText(play ? "Pause" : "Play");
    UpdateStatus();
}

// Said where it is seen, and playing stops so that the state shows it: the error stays until
// play or a reload starts the board again.
void ViewerWindow::ScriptStopped(const QString& text)
{
    scriptError_->setText(text + "\nThe display stopped; Play or Reload (F5) starts it again.");
    scriptError_->show();
    // Runs PlayToggled, which pauses the session and writes "paused" in the status line. The flag
    // is set after it and the status written again, so the line ends up naming the script error.
    // If the button was unchecked already, as during a step, only the lines below act.
    play_->setChecked(false);
    stoppedByError_ = true;
    UpdateStatus();
}

// With nothing to show and nothing wrong, what to do instead of an empty area.
void ViewerWindow::ShowHint()
{
    // The hint and the scene are never visible together. An error counts as something to show, so
    // a file that fails at first load leaves the empty scene with the error below it.
    const bool none = !session_.HasState() && !session_.Error();
    hint_->setVisible(none);
    scroll_->setVisible(!none);
}

void ViewerWindow::DescriptionLoaded()
{
    stoppedByError_ = false;
    scriptError_->hide();
    ShowHint();
    // The export target is kept by name, since an edit can move a display to another index: "lcd"
    // chosen at index 0 is found again at index 2. If the name is gone, "all displays" stays
    // chosen, being the first entry added.
    const QString previous = target_->currentText();
    target_->clear();
    target_->addItem("all displays", -1);
    const auto displays = session_.Displays();
    for (std::size_t i = 0; i < displays.size(); ++i)
        target_->addItem(QString::fromStdString(displays[i]->Name()), static_cast<int>(i));
    if (const int again = target_->findText(previous); again >= 0)
        target_->setCurrentIndex(again);
    const QString name = ShortName(session_.Path());
    setWindowTitle(name.isEmpty() ? "dotlume-view" : name + " – dotlume-view");
    // Drops the line left by an earlier export or step, which spoke of the previous state.
    message_->clear();
    UpdateStatus();
}

void ViewerWindow::ErrorChanged()
{
    // Needed here too, because a failed first load changes the error without a description being
    // loaded.
    ShowHint();
    const auto& error = session_.Error();
    if (!error) {
        error_->hide();
        return;
    }
    QString text = error->Message;
    text += session_.HasState() ? "\nShowing the last description that loaded; it is shown anew once the file is fixed."
                                : "\nNothing to show yet; the file is watched, and shown as soon as it loads.";
    error_->setText(text);
    error_->show();
}

void ViewerWindow::UpdateStatus()
{
    const auto n = session_.Displays().size();
    // Playing is tested first, so the script error shows only while stopped. At 1500 ms, speed 2
    // and one display the line reads "1500 ms · playing at 2× · 1 display".
    status_->setText(QStringLiteral("%1 ms · %2 · %3 %4 ")
                         .arg(session_.Now())
                         .arg(session_.Playing()  ? QStringLiteral("playing at %1×").arg(session_.Speed())
                              : stoppedByError_ ? QStringLiteral("stopped by a script error")
                                                : QStringLiteral("paused"))
                         .arg(n)
                         .arg(n == 1 ? "display" : "displays"));
}

void ViewerWindow::OpenFile()
{
    const QString path = QFileDialog::getOpenFileName(this, "Open a description", QFileInfo(session_.Path()).absolutePath(),
                                                      "Descriptions (*.json);;All files (*)");
    if (!path.isEmpty())
        session_.Open(path);
    DescriptionLoaded();
}

// -1 for all displays together, otherwise an index into session_.Displays(). The list is rebuilt
// at each load, so the index fits the displays now shown.
int ViewerWindow::ExportTarget() const { return target_->currentData().toInt(); }

void ViewerWindow::ExportPng()
{
    // Pauses before the dialog opens, so the frame on screen is the one written however long the
    // user takes. Playing does not resume afterwards, even when the dialog is cancelled.
    play_->setChecked(false);
    const QString path = QFileDialog::getSaveFileName(this, "Export the frame as PNG", QString(), "PNG (*.png)");
    if (path.isEmpty())
        return;
    const ExportResult r = session_.ExportPng(path, ExportTarget());
    if (!r.Ok)
        QMessageBox::warning(this, "Export", r.Message);
    else
        message_->setText("Wrote " + QDir::toNativeSeparators(path));
}

void ViewerWindow::ExportGif()
{
    play_->setChecked(false);
    bool ok = false;
    const int ticks = QInputDialog::getInt(this, "Export as GIF", "Ticks after the current frame:", gifTicks_, 0, 100000, 1, &ok);
    if (!ok)
        return;
    // Remembered before the file is asked for, so the number survives a cancelled save dialog and
    // is offered next time.
    gifTicks_ = ticks;
    const QString path = QFileDialog::getSaveFileName(this, "Export the next ticks as GIF", QString(), "GIF (*.gif)");
    if (path.isEmpty())
        return;
    const ExportResult r = session_.ExportGif(path, ExportTarget(), ticks);
    if (!r.Ok) {
        QMessageBox::warning(this, "Export", r.Message);
        return;
    }
    // The last two strings go in with one arg call, so a path that itself holds %3 is not taken
    // for the message's place. A message on success is a remark and follows after a semicolon.
    message_->setText(QStringLiteral("Wrote %1 frames to %2%3")
                          .arg(r.Frames)
                          .arg(QDir::toNativeSeparators(path), r.Message.isEmpty() ? QString() : "; " + r.Message));
}

namespace {

// The save dialog's filters for the animated formats this build writes.
QString AnimationFilters()
{
    // Each filter has to keep the form "name (*.ext)" with a single extension, because
    // WithExtension cuts the extension out of it.
    QStringList filters = {"GIF (*.gif)"};
    if (WebpSupported())
        filters << "WebP (*.webp)";
    for (const auto& [name, extension, container] :
         {std::tuple{"WebM video", "webm", vcWebm}, {"MP4 video", "mp4", vcMp4}, {"Matroska video", "mkv", vcMatroska}})
        if (VideoSupported(container))
            filters << QStringLiteral("%1 (*.%2)").arg(name, extension);
    return filters.join(";;");
}

// path with the extension of the chosen filter, unless it names a format already.
QString WithExtension(const QString& path, const QString& filter)
{
    if (ExportFormatOf(path))
        return path;
    // Takes what lies between the star and the bracket. In "GIF (*.gif)" the star is at 5 and the
    // bracket at 10, so four characters from 6 on give ".gif", and "clip" becomes "clip.gif". With
    // no "*." in the filter the path stays as typed.
    const qsizetype star = filter.indexOf("*.");
    return star < 0 ? path : path + filter.mid(star + 1, filter.indexOf(')', star) - star - 1);
}

} // namespace

void ViewerWindow::ExportAnimation()
{
    play_->setChecked(false);
    bool ok = false;
    // Bounded by the session's own limit, turned from milliseconds to seconds, with one decimal
    // place.
    const double seconds = QInputDialog::getDouble(this, "Export an animation", "Seconds from the current frame:",
                                                   animationSeconds_, 0.1, kMaxExportMs / 1000.0, 1, &ok);
    if (!ok)
        return;
    animationSeconds_ = seconds;
    QString filter;
    const QString chosen = QFileDialog::getSaveFileName(this, "Export the next seconds", QString(), AnimationFilters(), &filter);
    if (chosen.isEmpty())
        return;
    const QString path = WithExtension(chosen, filter);
    // Rounded rather than cut, so a product that falls just below a whole number does not lose a
    // millisecond; 2.5 seconds become 2500.
    const ExportResult r = session_.Export(path, ExportTarget(), {euMilliseconds, static_cast<int>(std::lround(seconds * 1000))});
    if (!r.Ok) {
        QMessageBox::warning(this, "Export", r.Message);
        return;
    }
    message_->setText(QStringLiteral("Wrote %1 frames to %2").arg(r.Frames).arg(QDir::toNativeSeparators(path)));
}

} // namespace dotlume::view
