#pragma once
// The display as a Qt Quick item: DotlumeDisplay of the QML module Dotlume.

#include <memory>

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "Dotlume/Dotlume.h"
#include "QtHost/DisplayProperties.h"

namespace dotlume {

class TAnimatorRelay;
class TFadeRepaint;
class TFrameTiles;
class TShownTextNotice;

// Owns a display and is its host, as QDotlumeWidget is: the same properties and signals. The
// item takes the display's fitted size (a size given to it is fitted to whole dots), the
// display stands where the item stands, and each frame reaches the scene graph as textures of
// tiles, drawn at the window's device pixel ratio: only the tiles a frame changed are uploaded
// again. While dots fade (a Response other than rtInstant) the item paints again at the
// screen's frame rate, on the display's clock, until they settle.
//
// For assistive technology it is static text as the widget is: the shown text, the name
// Accessible.name or else the first shown line, the description Accessible.description, and
// changes of the text told at most once per accessibleUpdateInterval milliseconds.
class QDotlumeItem : public QQuickItem, private IControlHost {
    Q_OBJECT
    QML_NAMED_ELEMENT(DotlumeDisplay)
    DOTLUME_DISPLAY_PROPERTIES
    Q_PROPERTY(int accessibleUpdateInterval READ accessibleUpdateInterval WRITE setAccessibleUpdateInterval)

public:
    explicit QDotlumeItem(QQuickItem* parent = nullptr);
    ~QDotlumeItem() override;

    // Valid while the item lives.
    TDotlume& display() { return *display_; }
    const TDotlume& display() const { return *display_; }

    int accessibleUpdateInterval() const;
    void setAccessibleUpdateInterval(int ms);

public Q_SLOTS:
    void start();
    void stop();
    void reset();

Q_SIGNALS:
    void lineExecuted(int line);
    void scriptEnded();
    void animationStopped();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    TDotlume* displayForProperties() const { return display_; }
    void displayPropertyWritten() { Changed(); }
    void Changed();
    void BoundsChanged(TGraphicControl& control) override;
    void Invalidate(TGraphicControl& control) override;
    void SurfaceChanged(TGraphicControl& control) override;
    // The surface into the held frame, where damage says it changed.
    void TakeFrame(const TRect& damage);
    bool TakeDamage(const TBitmap& surface, const QRect& damage, int scale);
    double RefreshRate() const;
    void JoinAccessibility();

    std::unique_ptr<TComponent> owner_;
    TDotlume* display_ = nullptr;
    std::unique_ptr<TAnimatorRelay> relay_;
    std::unique_ptr<TShownTextNotice> notice_;
    std::unique_ptr<TFadeRepaint> fade_;
    std::unique_ptr<TFrameTiles> tiles_;
    bool paintRequested_ = true;
    bool following_ = false;
    QImage frame_;
    TBitmap scaled_;
};

} // namespace dotlume

DOTLUME_DISPLAY_FLAG_OPERATORS(dotlume::QDotlumeItem)
