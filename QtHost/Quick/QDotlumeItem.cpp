#include "QtHost/Quick/QDotlumeItem.h"

#include <cstring>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QSGNode>
#include <QScreen>
#include <QSGSimpleTextureNode>

#include "QtHost/AccessibleDisplay.h"
#include "QtHost/AnimatorRelay.h"
#include "QtHost/FadeRepaint.h"
#include "QtHost/HostSupport.h"
#include "QtHost/QtPlatform.h"
#include "QtHost/SurfaceImage.h"
#include "QtHost/Quick/AccessibleItem.h"
#include "QtHost/Quick/FrameTiles.h"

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
    tiles_ = std::make_unique<TFrameTiles>();
    fade_ = std::make_unique<TFadeRepaint>([this] { return display_; },
                                           [this] { Guarded(*display_, [this] { display_->Paint(); }); });
    display_->SetHost(this);
    BoundsChanged(*display_);
    Changed();
}

QDotlumeItem::~QDotlumeItem()
{
    display_->SetHost(nullptr);
    fade_.reset();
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
    // Another window may have another density: the whole frame again at its scale.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        if (display_)
            display_->DamageAll();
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
    fade_->Follow(RefreshRate());
    Changed();
}

double QDotlumeItem::RefreshRate() const
{
    const QScreen* screen = window() ? window()->screen() : nullptr;
    return screen ? screen->refreshRate() : 0;
}

// The paint runs on the GUI thread, before the scene graph syncs.
void QDotlumeItem::updatePolish()
{
    if (!paintRequested_)
        return;
    paintRequested_ = false;
    // The frame reaches the item through SurfaceChanged.
    Guarded(*display_, [this] { display_->Paint(); });
}

// The damaged part (device pixels) of a frame of the held one's shape into it; true when that did it.
bool QDotlumeItem::TakeDamage(const TBitmap& surface, const QRect& damage, int scale)
{
    if (frame_.isNull() || qRound(frame_.devicePixelRatio()) != scale || frame_.width() != surface.Width() ||
        frame_.height() != surface.Height() || frame_.format() != QImageFormatOf(surface) ||
        tiles_->Size() != frame_.size())
        return false;
    const QRect r = damage.intersected(frame_.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(reinterpret_cast<std::uint32_t*>(frame_.scanLine(y)) + r.left(), surface.Row32(y) + r.left(),
                    static_cast<std::size_t>(r.width()) * 4);
    tiles_->Damage(r);
    return true;
}

void QDotlumeItem::TakeFrame(const TRect& damage)
{
    const TBitmap* surface = &display_->Surface();
    if (surface->Empty() || surface->PixelFormat() != pf32bit || damage.IsEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int scale = FrameScale(dpr, *surface);
    QRect changed(damage.Left, damage.Top, damage.Width(), damage.Height());
    if (scale > 1) {
        display_->PaintScaled(scaled_, scale);
        surface = &scaled_;
        // Each pixel of the frame becomes a block of the scaled one, dots and glow alike.
        changed = QRect(changed.topLeft() * scale, changed.size() * scale);
    }
    if (!TakeDamage(*surface, changed, scale)) {
        // A copy: the textures are made on the render thread, while the display may paint again.
        frame_ = QImage(surface->ScanLine(0), surface->Width(), surface->Height(), surface->Pitch(),
                        QImageFormatOf(*surface))
                     .copy();
        frame_.setDevicePixelRatio(scale);
        tiles_->Reset(frame_.size(), scale);
    }
    update();
}

// One texture node a tile, under a plain node; a tile's texture is made again only when dirty.
QSGNode* QDotlumeItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (frame_.isNull() || !window()) {
        delete old;
        return nullptr;
    }
    QSGNode* root = old ? old : new QSGNode;
    if (root->childCount() != tiles_->Count()) {
        // A removed child is not deleted by the scene graph.
        while (QSGNode* child = root->firstChild()) {
            root->removeChildNode(child);
            delete child;
        }
        for (int i = 0; i < tiles_->Count(); ++i) {
            auto* node = new QSGSimpleTextureNode;
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Nearest);
            node->setFlag(QSGNode::OwnedByParent);
            root->appendChildNode(node);
        }
    }
    const qreal scale = frame_.devicePixelRatio();
    const QQuickWindow::CreateTextureOptions options =
        frame_.hasAlphaChannel() ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureIsOpaque;
    QSGNode* child = root->firstChild();
    for (int i = 0; i < tiles_->Count(); ++i, child = child->nextSibling()) {
        auto* node = static_cast<QSGSimpleTextureNode*>(child);
        const QRect tile = tiles_->Tile(i);
        if (tiles_->Dirty(i) || !node->texture())
            node->setTexture(window()->createTextureFromImage(frame_.copy(tile), options));
        // Drawn at the item's logical size: a frame of the window's density covers it pixel for pixel.
        node->setRect(tile.x() / scale, tile.y() / scale, tile.width() / scale, tile.height() / scale);
    }
    tiles_->Clean();
    return root;
}

} // namespace dotlume
