#pragma once
// The widget a Qt program embeds to show a TDotlume display.

#include <memory>

#include <QWidget>

#include "Dotlume/Dotlume.h"
#include "QtHost/DisplayProperties.h"

namespace dotlume {

class TAnimatorRelay;
class TFadeRepaint;
class TShownTextNotice;

// Owns a display and is its host: the widget follows the control's bounds (a paint fits the
// control to whole dots, and the widget with it), a repaint request of the control becomes a
// Qt paint that runs the display's Paint, and a frame the display painted by itself is shown
// as it stands. Animates on the Qt timer service. On a dense screen the frame is drawn at the
// screen's resolution. While dots fade (a Response other than rtInstant) the widget paints
// again at the screen's frame rate, on the display's clock, until they settle.
//
// Every property of the display's table is a Qt property (lowerCamelCase: pixelSize, lines;
// displayFont, displayEnabled... where QWidget has the name), with a change signal. The signals
// follow changes made through the widget, and those made through display() or a description
// when the display next repaints, moves or resizes.
//
// For assistive technology the widget is static text: its text is the shown text
// (Dotlume/ShownText.h), its name accessibleName() or else the first shown line, its
// description accessibleDescription() (say what a picture shows). A change of the text is told
// at most once per accessibleUpdateInterval milliseconds (500; 0 tells every change), and the
// text as it stands at the interval's end always follows.
class QDotlumeWidget : public QWidget, private IControlHost {
    Q_OBJECT
    DOTLUME_DISPLAY_PROPERTIES
    Q_PROPERTY(int accessibleUpdateInterval READ accessibleUpdateInterval WRITE setAccessibleUpdateInterval)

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

    int accessibleUpdateInterval() const;
    void setAccessibleUpdateInterval(int ms);

public Q_SLOTS:
    // Runs the linked animator's script (AnimationEnabled), stops it, and puts the display and
    // the script back at their start.
    void start();
    void stop();
    void reset();

Q_SIGNALS:
    // The linked animator ran a line (its number), reached the end of its script; the
    // animation stopped (at the end of a script that does not repeat, or by stop()).
    void lineExecuted(int line);
    void scriptEnded();
    void animationStopped();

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

    // A geometry given while the widget is hidden has no move or resize event yet: it reaches
    // the display before the display is read, written or fitted.
    void TakePendingGeometry();
    TDotlume* displayForProperties() const
    {
        const_cast<QDotlumeWidget*>(this)->TakePendingGeometry();
        return display_;
    }
    // After every host call and property write: the change signals, and the relay of the
    // animator's events.
    void Changed();
    void displayPropertyWritten() { Changed(); }

    void Attach(TComponent* owner);
    void Detach();
    void BoundsChanged(TGraphicControl& control) override;
    void Invalidate(TGraphicControl& control) override;
    void SurfaceChanged(TGraphicControl& control) override;

    std::unique_ptr<TComponent> ownOwner_;
    std::unique_ptr<Watch> watch_;
    std::unique_ptr<TAnimatorRelay> relay_;
    std::unique_ptr<TShownTextNotice> notice_;
    std::unique_ptr<TFadeRepaint> fade_;
    TBitmap scaled_;
    int scaledFor_ = 0;
    TDotlume* display_ = nullptr;
    bool paintRequested_ = true;
    bool inPaintEvent_ = false;
    bool pressed_ = false;
    bool followed_ = false;
};

} // namespace dotlume

DOTLUME_DISPLAY_FLAG_OPERATORS(dotlume::QDotlumeWidget)
