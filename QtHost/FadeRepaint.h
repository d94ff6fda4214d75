#pragma once
// Internal: a host's repaints while dots fade. With a Response other than rtInstant the dots go
// on changing after the frame that drove them, until they settle at their driven levels.

#include <functional>
#include <memory>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// Repaints a display at a screen's frame rate while its dots move, on a timer of the display's
// own clock (so a test's manual clock drives the fade as it drives the animation), and stops
// the timer once the dots settle: a display at rest costs nothing.
class TFadeRepaint {
public:
    // display: the display now (null once it is gone); repaint: paints it and shows the frame.
    TFadeRepaint(std::function<TDotlume*()> display, std::function<void()> repaint);
    ~TFadeRepaint();
    TFadeRepaint(const TFadeRepaint&) = delete;
    TFadeRepaint& operator=(const TFadeRepaint&) = delete;

    // After each frame of the display: runs while its dots move, one frame each refresh of a
    // screen of refreshRate Hz (60 when the screen does not say).
    void Follow(double refreshRate);

    // Milliseconds from one frame to the next on a screen of refreshRate Hz.
    static std::uint32_t FrameInterval(double refreshRate);

private:
    void Tick();

    std::function<TDotlume*()> display_;
    std::function<void()> repaint_;
    std::unique_ptr<TTimer> timer_;
    double rate_ = 60;
};

} // namespace dotlume
