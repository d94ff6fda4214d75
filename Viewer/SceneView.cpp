#include "Viewer/SceneView.h"

#include <algorithm>

#include <QPainter>

#include "Viewer/ViewerSession.h"

namespace dotlume::view {

SceneView::SceneView(ViewerSession& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&session_, &ViewerSession::Changed, this, &SceneView::SceneChanged);
    SceneChanged();
}

void SceneView::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 16);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize SceneView::sizeHint() const { return scene_.isNull() ? QSize(1, 1) : scene_.size() * zoom_; }

void SceneView::SceneChanged()
{
    const QSize before = scene_.size();
    scene_ = session_.Scene();
    ++frames_;
    if (scene_.size() != before) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

void SceneView::paintEvent(QPaintEvent*)
{
    if (scene_.isNull())
        return;
    // Each pixel a square of zoom by zoom: dots stay crisp, as on the panel.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), scene_.size() * zoom_), scene_);
}

} // namespace dotlume::view
