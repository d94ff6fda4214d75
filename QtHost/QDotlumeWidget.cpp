/*
 * Keeps a Qt widget and a TDotlume control in step in both directions. The control's bounds and
 * repaint requests arrive through BoundsChanged, Invalidate and SurfaceChanged, while Qt's move,
 * resize and mouse events are passed on to the control. Invalidate only marks a paint as due;
 * paintEvent then runs the display's Paint and draws its surface. During that paint inPaintEvent_
 * holds back geometry changes and property signals. An outside owner may destroy the display at
 * any time, which sets display_ to null, so handlers check it before use.
 */
#include "QtHost/QDotlumeWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "QtHost/AccessibleDisplay.h"
#include "QtHost/AnimatorRelay.h"
#include "QtHost/FadeRepaint.h"
#include "QtHost/HostSupport.h"
#include "QtHost/QtPlatform.h"
#include "QtHost/SurfaceImage.h"

namespace dotlume {

// Hears when the display goes, so that a display destroyed by an outside owner leaves the
// widget empty rather than dangling.
class QDotlumeWidget::Watch : public TComponent {
public:
    Watch(QDotlumeWidget& widget, TDotlume& display) : TComponent(nullptr), widget_(widget)
    {
        FreeNotification(&display);
    }
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // The display is being destroyed at this point, so its pointer is compared and cleared but
        // nothing is called on it.
        if (operation == opRemove && component == widget_.display_)
            widget_.display_ = nullptr;
    }

private:
    QDotlumeWidget& widget_;
};

namespace {

TMouseButton ButtonOf(Qt::MouseButton b)
{
    // Buttons other than right and middle, such as back and forward, are reported as left.
    switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
    }
}

} // namespace

QDotlumeWidget::QDotlumeWidget(QWidget* parent) : QWidget(parent)
{
    ownOwner_ = std::make_unique<TComponent>(nullptr);
    Attach(ownOwner_.get());
}

QDotlumeWidget::QDotlumeWidget(TComponent* owner, QWidget* parent) : QWidget(parent)
{
    // Without an owner the widget makes a private one, so that something destroys the display in
    // either case.
    if (!owner) {
        ownOwner_ = std::make_unique<TComponent>(nullptr);
        owner = ownOwner_.get();
    }
    Attach(owner);
}

QDotlumeWidget::~QDotlumeWidget()
{
    // The host is taken away before the private owner destroys its display, so no host call
    // reaches a half-destroyed widget. A display with an outside owner lives on without a host.
    Detach();
    ownOwner_.reset();
}

void QDotlumeWidget::Attach(TComponent* owner)
{
    InstallQtPlatform();
    InstallWidgetAccessibility();
    // The control paints every pixel of its rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The display decides its size (a whole number of dots); layouts give it just that.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    display_ = new TDotlume(owner);
    watch_ = std::make_unique<Watch>(*this, *display_);
    // The helpers ask for display_ through a lambda each time instead of keeping the pointer, so
    // they see null once the display is gone.
    notice_ = std::make_unique<TShownTextNotice>(TShownTextNotice::THost{
        *this, [this] { return display_; }, [this] { return isVisible(); }, [this] { return !accessibleName().isEmpty(); }});
    relay_ = std::make_unique<TAnimatorRelay>(
        [this] { return display_; }, [this](int line) { emit lineExecuted(line); }, [this] { emit scriptEnded(); });
    connect(this, &QDotlumeWidget::animationEnabledChanged, this, [this] {
        if (!animationEnabled())
            emit animationStopped();
    });
    fade_ = std::make_unique<TFadeRepaint>([this] { return display_; }, [this] {
        if (display_)
            Guarded(*display_, [this] { display_->Paint(); });
    });
    display_->SetHost(this);
    // Gives the widget the control's initial bounds. This ends in Changed, which uses relay_, so
    // the helpers above must exist first.
    BoundsChanged(*display_);
    Changed();
}

void QDotlumeWidget::Changed()
{
    relay_->Follow();
    syncDisplayProperties();
    if (notice_)
        notice_->Check();
}

int QDotlumeWidget::accessibleUpdateInterval() const { return notice_->Interval(); }
void QDotlumeWidget::setAccessibleUpdateInterval(int ms) { notice_->SetInterval(ms); }

void QDotlumeWidget::start() { setAnimationEnabled(true); }
void QDotlumeWidget::stop() { setAnimationEnabled(false); }

void QDotlumeWidget::reset()
{
    if (!display_)
        return;
    Guarded(*display_, [this] { display_->Reset(rmDisplayAndCode); });
    Changed();
}

void QDotlumeWidget::Detach()
{
    if (display_)
        display_->SetHost(nullptr);
    watch_.reset();
    relay_.reset();
    notice_.reset();
    fade_.reset();
}

QSize QDotlumeWidget::sizeHint() const
{
    if (!display_)
        return {0, 0};
    return {display_->Width(), display_->Height()};
}

void QDotlumeWidget::BoundsChanged(TGraphicControl& control)
{
    // The geometry never changes while a paint event runs: it follows right after.
    if (inPaintEvent_) {
        // The bounds are read when the queued call runs, so it applies the latest ones. Qt drops
        // the call if the widget is destroyed first; the display can go separately, hence the
        // check inside.
        QMetaObject::invokeMethod(this, [this] { if (display_) BoundsChanged(*display_); }, Qt::QueuedConnection);
        return;
    }
    const QSize before = size();
    // A window stands where the window system puts it, frame and all: only its size follows.
    if (isWindow())
        resize(control.Width(), control.Height());
    else
        setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
    if (size() != before)
        updateGeometry();
    // Until this is set TakePendingGeometry does nothing, so the default geometry of a new widget
    // cannot overwrite the display's own.
    followed_ = true;
    Changed();
}

void QDotlumeWidget::moveEvent(QMoveEvent*)
{
    // The comparison ends the round trip: SetBounds leads to BoundsChanged, whose setGeometry may
    // bring another move event, by then with equal positions. A window's position is not passed
    // on.
    if (display_ && !isWindow() && (x() != display_->Left() || y() != display_->Top()))
        display_->SetBounds(x(), y(), display_->Width(), display_->Height());
}

void QDotlumeWidget::resizeEvent(QResizeEvent*)
{
    if (display_ && (width() != display_->Width() || height() != display_->Height()))
        display_->SetBounds(isWindow() ? display_->Left() : x(), isWindow() ? display_->Top() : y(), width(), height());
}

void QDotlumeWidget::TakePendingGeometry()
{
    // Only a geometry given after the widget took the display's own.
    if (!display_ || !followed_ || (!testAttribute(Qt::WA_PendingMoveEvent) && !testAttribute(Qt::WA_PendingResizeEvent)))
        return;
    // For example, a hidden widget resized to 300 x 80 has had no resizeEvent; the display still
    // says 200 x 40, the rectangles differ, and SetBounds passes the new size on.
    const QRect r(isWindow() ? QPoint(display_->Left(), display_->Top()) : pos(), size());
    if (r != QRect(display_->Left(), display_->Top(), display_->Width(), display_->Height()))
        display_->SetBounds(r.x(), r.y(), r.width(), r.height());
}

void QDotlumeWidget::Invalidate(TGraphicControl& control)
{
    TakePendingGeometry();
    // Equality means the two disagree: hidden while the control is visible, or shown while it is
    // not.
    if (isHidden() == control.Visible())
        setVisible(control.Visible());
    // The size comes from the display before the paint: fitted now, outside the paint event.
    if (display_ && !inPaintEvent_)
        display_->CalcGrid();
    paintRequested_ = true;
    // FrameScale returns at least 1, so 0 matches no scale and the next dense paint draws scaled_
    // anew.
    scaledFor_ = 0;
    update();
    if (!inPaintEvent_)
        Changed();
}

// Here the surface already holds the new frame, so paintRequested_ stays as it is and the update
// only copies pixels to the screen.
void QDotlumeWidget::SurfaceChanged(TGraphicControl& control)
{
    // Only the pixels the frame changed are drawn again: the surface is at the widget's size.
    const TRect damage = control.SurfaceDamage();
    if (!damage.IsEmpty()) {
        scaledFor_ = 0;
        update(QRect(damage.Left, damage.Top, damage.Width(), damage.Height()));
    }
    // With no screen the rate is 0, which FrameInterval takes as 60 Hz: 1000 / 60 rounds to 17 ms.
    fade_->Follow(screen() ? screen()->refreshRate() : 0);
    if (!inPaintEvent_)
        Changed();
}

void QDotlumeWidget::paintEvent(QPaintEvent*)
{
    if (!display_)
        return;
    if (paintRequested_) {
        // Cleared before Paint, so that an Invalidate raised during the paint stays marked for the
        // next one.
        paintRequested_ = false;
        inPaintEvent_ = true;
        Guarded(*display_, [this] { display_->Paint(); });
        inPaintEvent_ = false;
        // A handler run by Paint may have destroyed the display.
        if (!display_)
            return;
    }
    const TBitmap* surface = &display_->Surface();
    if (surface->Empty() || surface->PixelFormat() != pf32bit)
        return;
    // A dense screen gets the frame drawn at its resolution.
    const qreal dpr = devicePixelRatioF();
    // A ratio of 1.5 gives scale 2: a 100 x 20 surface is drawn as 200 x 40 pixels and smoothed
    // down to 150 x 30 on the screen. A ratio of 2 gives 2 and needs no smoothing.
    const int scale = FrameScale(dpr, *surface);
    if (scale > 1) {
        // Repaints that bring no new frame, as when the widget is uncovered, reuse the scaled
        // picture.
        if (scaledFor_ != scale) {
            display_->PaintScaled(scaled_, scale);
            scaledFor_ = scale;
        }
        surface = &scaled_;
    }
    // Rows in the surface's format (RGB32 by default), shown without a copy.
    QImage image(surface->ScanLine(0), surface->Width(), surface->Height(), surface->Pitch(), QImageFormatOf(*surface));
    // Gives the scaled image the logical size of the unscaled surface, so it fills the same widget
    // area.
    image.setDevicePixelRatio(scale);
    QPainter painter(this);
    if (dpr != scale)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), image);
}

void QDotlumeWidget::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    if (display_ && display_->OnMouseDown) {
        const QPoint p = event->position().toPoint();
        Guarded(*display_, [&] { display_->OnMouseDown(display_, ButtonOf(event->button()), p.x(), p.y()); });
    }
}

void QDotlumeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (display_ && display_->OnMouseUp)
        Guarded(*display_, [&] { display_->OnMouseUp(display_, ButtonOf(event->button()), p.x(), p.y()); });
    // A click needs a press seen here and the left button released inside the widget; dragging out
    // before the release cancels it. OnMouseUp comes before OnClick and may destroy the display,
    // so display_ is checked again below.
    const bool click = pressed_ && rect().contains(p) && event->button() == Qt::LeftButton;
    pressed_ = false;
    if (click && display_ && display_->OnClick)
        Guarded(*display_, [&] { display_->OnClick(display_); });
}

void QDotlumeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (display_ && display_->OnMouseMove) {
        const QPoint p = event->position().toPoint();
        Guarded(*display_, [&] { display_->OnMouseMove(display_, p.x(), p.y()); });
    }
}

// Qt sends press, release, double click, release. This override does not go through
// mousePressEvent as QWidget's own does, so pressed_ stays false and the second release makes no
// second OnClick.
void QDotlumeWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (display_ && display_->OnDblClick)
        Guarded(*display_, [&] { display_->OnDblClick(display_); });
}

} // namespace dotlume
