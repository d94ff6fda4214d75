#pragma once
// Shows the session's scene at a whole-number zoom, each pixel a square of zoom by zoom.

#include <QWidget>

#include <cstdint>

namespace dotlume::view {

class ViewerSession;

class SceneView : public QWidget {
    Q_OBJECT

public:
    explicit SceneView(ViewerSession& session, QWidget* parent = nullptr);

    void SetZoom(int zoom);
    // Scenes taken to show so far: the frames the window presents.
    std::uint64_t Frames() const { return frames_; }
    int Zoom() const { return zoom_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SceneChanged();

    ViewerSession& session_;
    QImage scene_;
    std::uint64_t frames_ = 0;
    int zoom_ = 1;
};

} // namespace dotlume::view
