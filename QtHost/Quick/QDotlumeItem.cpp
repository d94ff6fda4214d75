#include "QtHost/Quick/QDotlumeItem.h"

#include <cstring>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include "QtHost/AccessibleDisplay.h"
#include "QtHost/AnimatorRelay.h"
#include "QtHost/HostSupport.h"
#include "QtHost/QtPlatform.h"
#include "QtHost/SurfaceImage.h"
#include "QtHost/Quick/AccessibleItem.h"

namespace dotlume {

namespace {

// A QML program may have no QApplication, and so no message boxes: it gets the Qt timers and
// the palette's colours, and errors stay with the headless handlers.
void InstallPlatform()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        InstallQtPlatform();
        return;
    }
    TServices& services = *DefaultServices();
    if (&services.TimerService() == &services.ManualClock())
        services.SetTimerService(SharedQtTimers());
    static const bool schemed = [&services] {
        services.SetColorScheme(ColorSchemeFromPalette(QGuiApplication::palette()));
        return true;
    }();
    (void)schemed;
}

} // namespace

QDotlumeItem::QDotlumeItem(QQuickItem* parent) : QQuickItem(parent)
{
    InstallPlatform();
    InstallItemAccessibility();
    setFlag(ItemHasContents);
    owner_ = std::make_unique<TComponent>(nullptr);
    display_ = new TDotlume(owner_.get());
    notice_ = std::make_unique<TShownTextNotice>(TShownTextNotice::THost{
        *this, [this] { return display_; }, [this] { return isVisible() && window() && window()->isVisible(); },
        [this] {
            QObject* attached = AccessibleAttached(*this);
            return attached && !attached->property("name").toString().isEmpty();
        }});
    relay_ = std::make_unique<TAnimatorRelay>(
        [this] { return display_; }, [this](int line) { emit lineExecuted(line); }, [this] { emit scriptEnded(); });
    connect(this, &QDotlumeItem::animationEnabledChanged, this, [this] {
        if (!animationEnabled())
            emit animationStopped();
    });
    display_->SetHost(this);
    BoundsChanged(*display_);
    Changed();
}

QDotlumeItem::~QDotlumeItem()
{
    display_->SetHost(nullptr);
    relay_.reset();
    notice_.reset();
    owner_.reset();
}

void QDotlumeItem::Changed()
{
    relay_->Follow();
    syncDisplayProperties();
    if (notice_)
        notice_->Check();
}

int QDotlumeItem::accessibleUpdateInterval() const { return notice_->Interval(); }
void QDotlumeItem::setAccessibleUpdateInterval(int ms) { notice_->SetInterval(ms); }

void QDotlumeItem::componentComplete()
{
    QQuickItem::componentComplete();
    JoinAccessibility();
}

// Once QML has set what it sets, or in a window: static text unless QML chose a role, and a
// member of the window's accessibility tree.
void QDotlumeItem::JoinAccessibility()
{
    if (QObject* attached = AccessibleAttached(*this)) {
        const int role = attached->property("role").toInt();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            attached->setProperty("role", QVariant::fromValue(QAccessible::StaticText));
    }
}

void QDotlumeItem::start() { setAnimationEnabled(true); }
void QDotlumeItem::stop() { setAnimationEnabled(false); }

void QDotlumeItem::reset()
{
    Guarded(*display_, [this] { display_->Reset(rmDisplayAndCode); });
    Changed();
}

void QDotlumeItem::BoundsChanged(TGraphicControl& control)
{
    following_ = true;
    setImplicitSize(control.Width(), control.Height());
    setSize(QSizeF(control.Width(), control.Height()));
    following_ = false;
    Changed();
}

void QDotlumeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (following_)
        return;
    const QRect r = newGeometry.toAlignedRect();
    if (r != QRect(display_->Left(), display_->Top(), display_->Width(), display_->Height())) {
        display_->SetBounds(r.x(), r.y(), r.width(), r.height());
        // A size of the item's own is fitted to whole dots by the next paint.
        if (r.size() != QSize(display_->Width(), display_->Height()) || newGeometry.size() != oldGeometry.size())
            Invalidate(*display_);
    }
}

void QDotlumeItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Another window may have another density.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        paintRequested_ = true;
        polish();
    }
    // An item made from C++ has no componentComplete.
    if (change == ItemSceneChange && value.window)
        JoinAccessibility();
    QQuickItem::itemChange(change, value);
}

void QDotlumeItem::Invalidate(TGraphicControl& control)
{
    if (isVisible() != control.Visible())
        setVisible(control.Visible());
    display_->CalcGrid();
    paintRequested_ = true;
    polish();
    update();
    Changed();
}

void QDotlumeItem::SurfaceChanged(TGraphicControl& control)
{
    TakeFrame(control.SurfaceDamage());
    Changed();
}

// The paint runs on the GUI thread, before the scene graph syncs.
void QDotlumeItem::updatePolish()
{
    if (!paintRequested_)
        return;
    paintRequested_ = false;
    Guarded(*display_, [this] { display_->Paint(); });
    TakeFrame(display_->SurfaceDamage());
}

// The damaged part of a frame of the same size into the held one; true when that did it.
bool QDotlumeItem::TakeDamage(const TBitmap& surface, const TRect& damage)
{
    if (frame_.isNull() || frame_.devicePixelRatio() != 1 || frame_.width() != surface.Width() ||
        frame_.height() != surface.Height())
        return false;
    for (int y = damage.Top; y < damage.Bottom; ++y)
        std::memcpy(reinterpret_cast<std::uint32_t*>(frame_.scanLine(y)) + damage.Left, surface.Row32(y) + damage.Left,
                    static_cast<std::size_t>(damage.Width()) * 4);
    return true;
}

void QDotlumeItem::TakeFrame(const TRect& damage)
{
    const TBitmap* surface = &display_->Surface();
    if (surface->Empty() || surface->PixelFormat() != pf32bit || damage.IsEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int scale = FrameScale(dpr, *surface);
    if (scale > 1) {
        display_->PaintScaled(scaled_, scale);
        surface = &scaled_;
    } else if (TakeDamage(*surface, damage)) {
        frameChanged_ = true;
        update();
        return;
    }
    // A copy: the texture is made on the render thread, while the display may paint again.
    frame_ = QImage(surface->ScanLine(0), surface->Width(), surface->Height(), surface->Pitch(), QImageFormatOf(*surface))
                 .copy();
    frame_.setDevicePixelRatio(scale);
    frameChanged_ = true;
    update();
}

QSGNode* QDotlumeItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (frame_.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
    }
    if (frameChanged_ || !node->texture()) {
        frameChanged_ = false;
        node->setTexture(window()->createTextureFromImage(frame_));
    }
    // Drawn at the item's logical size: a frame of the window's density covers it pixel for pixel.
    node->setRect(0, 0, frame_.width() / frame_.devicePixelRatio(), frame_.height() / frame_.devicePixelRatio());
    return node;
}

} // namespace dotlume
