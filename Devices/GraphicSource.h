#pragma once
// A graphic controller model as a display's dots, and a panel preset as a display's looks:
//
//   TGraphicModel oled(*FindGraphicPanel("ssd1306-128x64"));
//   TGraphicSource source(oled);
//   ApplyGraphicPanel(display, *FindGraphicPanel("ssd1306-128x64"));
//   display.SetDotSource(&source);
//   ... bus bytes into oled ...
//   source.SetTime(t);  display.Paint();
//
// Brightness: a lit dot's level is the controller's drive as a share of its most, scaled to
// 0..255: an OLED's contrast register ((contrast + 1) / 256 of the segment current), times an
// SSD1327 grey level's pulse width through its grey scale table; a MAX7219 dot's duty (2 x
// intensity + 1 in 32nds) over its most, 31/32. TBrightnessCurve::Linear takes that share as
// the level; Perceived takes it as light, level = 255 * share^(1/2.2), as a screen shows light.

#include <cstdint>
#include <vector>

#include "Devices/GraphicPanels.h"
#include "Dotlume/DotSource.h"

namespace dotlume {
class TDotlume;
}

namespace dotlume::devices {

enum class TBrightnessCurve : std::uint8_t { Linear, Perceived };

class TGraphicSource final : public dotlume::TDotSource {
public:
    // The model must outlive the source.
    explicit TGraphicSource(const TGraphicModel& model, TBrightnessCurve curve = TBrightnessCurve::Linear);

    // The time of the picture the next paint shows (a scroll moves with it).
    void SetTime(std::uint64_t t) { time_ = t; }
    std::uint64_t Time() const { return time_; }

    TDotSize Size() const override { return {picture_.Width, picture_.Height}; }
    // OneBit while every lit dot would be at 255 (an SSD1306 or SH1106 at contrast 255), the
    // display's fast path; else Levels.
    TDotDepth Depth() const override;
    void ReadDots(TBitmap& dots) override;
    void ReadLevels(const TDotLevels& levels) override;
    // Takes the picture at Time() and gives the dots whose level differs from the last one
    // taken (the first time: all). The display calls it before it reads the dots.
    TRect TakeDamage() override;

private:
    void TakePicture();
    std::uint8_t LitLevel(unsigned value) const;

    const TGraphicModel& model_;
    TBrightnessCurve curve_;
    std::uint64_t time_ = 0;
    TDotPicture picture_;
    std::vector<std::uint8_t> levels_, shown_;
    bool first_ = true;
};

// The panel's look on the display: dot size and spacing (PixelSize custom), shape, the lit and
// unlit colours (PixelOn, PixelOff), the background (Color), and bounds that hold exactly its
// columns by rows. A second lit colour from a row on (two-colour glass) is not shown.
void ApplyGraphicPanel(TDotlume& display, const TGraphicPanel& panel);

} // namespace dotlume::devices
