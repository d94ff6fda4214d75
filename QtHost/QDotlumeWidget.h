#pragma once
// The widget a Qt program embeds to show a TDotlume display.

#include <memory>

#include <QWidget>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// Owns a display and is its host: the widget follows the control's bounds (a paint fits the
// control to whole dots, and the widget with it), a repaint request of the control becomes a
// Qt paint that runs the display's Paint, and a frame the display painted by itself is shown
// as it stands. Animates on the Qt timer service.
class QDotlumeWidget : public QWidget, private IControlHost {
    Q_OBJECT

public:
    explicit QDotlumeWidget(QWidget* parent = nullptr);
    // The display is created with owner, which destroys it (the widget copes with that).
    QDotlumeWidget(TComponent* owner, QWidget* parent);
    ~QDotlumeWidget() override;

    // Valid while the display exists: always, unless an owner passed in destroyed it.
    TDotlume& display() { return *display_; }
    bool hasDisplay() const { return display_ != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A layout or the embedder may move or resize the widget: the control follows, and the
    // next paint fits it to whole dots again.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Watch;

    void Attach(TComponent* owner);
    void Detach();
    void BoundsChanged(TGraphicControl& control) override;
    void Invalidate(TGraphicControl& control) override;
    void SurfaceChanged(TGraphicControl& control) override;

    std::unique_ptr<TComponent> ownOwner_;
    std::unique_ptr<Watch> watch_;
    TDotlume* display_ = nullptr;
    bool paintRequested_ = true;
    bool inPaintEvent_ = false;
    bool pressed_ = false;
};

} // namespace dotlume
