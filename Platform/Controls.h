#pragma once
// Controls: bounds, visibility, style, and the surface a graphic control paints onto.

#include <cstdint>
#include <functional>

#include "Platform/Classes.h"
#include "Platform/Graphics.h"

namespace dotlume {

enum class TControlStyleFlag : std::uint8_t {
    csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks
};
using enum TControlStyleFlag;
using TControlStyle = TSet<TControlStyleFlag>;

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, int x, int y)>;

class TGraphicControl;

// What shows a graphic control: told when the control's bounds change, when the platform should
// repaint it later, and when its surface holds a new frame.
class IControlHost {
public:
    virtual ~IControlHost() = default;
    virtual void BoundsChanged(TGraphicControl& control) = 0;
    virtual void Invalidate(TGraphicControl& control) = 0;
    // The control's SurfaceDamage() says which pixels the new frame changed.
    virtual void SurfaceChanged(TGraphicControl& control) = 0;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    // A setter given the current value does nothing.
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }

    TControlStyle ControlStyle() const { return style_; }
    void SetControlStyle(TControlStyle s) { style_ = s; }

    TNotifyEvent OnClick, OnDblClick;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Asks the platform to repaint the control later.
    virtual void Invalidate() {}

protected:
    virtual void BoundsChanged() {}

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = false;
    std::string hint_;
    TControlStyle style_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
};

// A control without a window of its own. Its surface is an image of its size that Paint copies
// each finished frame onto; a host shows it. Without a host the surface lives in memory.
class TGraphicControl : public TControl {
public:
    // The surface (and so every frame) is at most this many pixels across and down.
    static constexpr int kMaxSurfaceSide = 8192;

    explicit TGraphicControl(TComponent* owner);

    virtual void Paint() {}

    TCanvas& Canvas() { return surface_.Canvas(); }
    const TBitmap& Surface() const { return surface_; }
    // The words the surface is painted in, for a host that shows them as they are: the web's
    // and NumPy's RGBA bytes, Qt's opaque 32-bit words. Changing it converts the frame there.
    TSurfaceFormat SurfaceFormat() const { return surface_.SurfaceFormat(); }
    void SetSurfaceFormat(TSurfaceFormat format) { surface_.SetSurfaceFormat(format); }

    IControlHost* Host() const { return host_; }
    void SetHost(IControlHost* host) { host_ = host; }

    void Invalidate() override;
    // Number of frames presented on the surface, and of repaint requests made to the platform.
    std::uint64_t PresentCount() const { return presents_; }
    std::uint64_t InvalidateCount() const { return invalidates_; }
    // The pixels the last frame presented changed from the one before, in surface pixels:
    // empty when none did, the whole surface when the control cannot tell. A host redraws
    // only this part of what it shows.
    TRect SurfaceDamage() const { return damage_; }
    // The pixels the frames presented since the last call changed, one rectangle: for a host
    // that shows a frame now and then rather than each one. The first call, and the first
    // after the surface changed its size, gives the whole surface.
    TRect TakeSurfaceDamage();

protected:
    void BoundsChanged() override;
    // Tells the host that the surface holds a new frame, changed everywhere or only in damage.
    void SurfaceChanged();
    void SurfaceChanged(const TRect& damage);
    // Paint draws into the surface directly; the host sees it after SurfaceChanged.
    TBitmap& SurfaceImage() { return surface_; }

private:
    TBitmap surface_;
    IControlHost* host_ = nullptr;
    std::uint64_t presents_ = 0;
    std::uint64_t invalidates_ = 0;
    TRect damage_;
    TRect pending_;
    bool pendingAll_ = true;
};

} // namespace dotlume
