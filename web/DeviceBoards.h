#pragma once
// The playground's device boards: a character LCD panel (a TLcdController of the description)
// and a graphic OLED or LED-matrix panel (a controller model the page owns), each fed by the page on the
// board's clock. Traces given by the page play from the moment they are given; drawings and
// imported pictures go to the panel as its graphics libraries send them: a whole buffer in
// horizontal addressing (SSD1306), page by page (SH1106), the grey RAM window (SSD1327), a
// digit register at a time (MAX7219).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Devices/EventPlayer.h"
#include "Dotlume/Board.h"
#include "Devices/GraphicSource.h"
#include "Devices/LcdController.h"
#include "Dotlume/FrameBuffer.h"
#include "Platform/Graphics.h"

namespace dotlume::web {

// What a device board does on the page's clock. Errors come back as text, "" for none, and a
// call that fails changes nothing.
class TDeviceBoard {
public:
    virtual ~TDeviceBoard() = default;
    // Plays what is due by the board's time; true when the panel may look different.
    virtual bool Advance(std::uint64_t nowNs) = 0;
    // Trace text (Devices/Trace.h) played from nowNs on.
    virtual std::string PlayTrace(const std::string& text, const std::string& source, std::uint64_t nowNs) = 0;
    // Warnings of the controllers since the last call, one message a line.
    virtual std::vector<std::string> TakeWarnings() = 0;
    // What the panel shows, one row a line ("" for a graphic panel).
    virtual std::string Text() const { return {}; }
};

// The description's controller that feeds display, or null.
devices::TLcdController* FeedingController(TBoard& board, const TDotlume& display);

class TLcdBoard final : public TDeviceBoard {
public:
    explicit TLcdBoard(devices::TLcdController& lcd) : lcd_(lcd) {}
    bool Advance(std::uint64_t nowNs) override;
    std::string PlayTrace(const std::string& text, const std::string& source, std::uint64_t nowNs) override;
    std::vector<std::string> TakeWarnings() override;
    std::string Text() const override;

private:
    devices::TLcdController& lcd_;
};

// A graphic panel the page feeds, an SSD1306, SH1106 or SSD1327 OLED or a MAX7219 LED matrix:
// traces, drawing programs, imported pictures and framebuffers.
class TGraphicBoard final : public TDeviceBoard {
public:
    // Sets the display up as the panel (looks, size) and shows the controller, switched on.
    TGraphicBoard(TDotlume& display, const devices::TGraphicPanel& panel, std::uint64_t nowNs);
    ~TGraphicBoard() override;
    TGraphicBoard(const TGraphicBoard&) = delete;
    TGraphicBoard& operator=(const TGraphicBoard&) = delete;

    bool Advance(std::uint64_t nowNs) override;
    std::string PlayTrace(const std::string& text, const std::string& source, std::uint64_t nowNs) override;
    std::vector<std::string> TakeWarnings() override;

    // A drawing program (one call a line, see DeviceBoards.cpp) run on a blank picture, or on
    // the imported one, and sent to the controller.
    std::string Draw(const std::string& program, std::uint64_t nowNs);
    // RGBA pixels of the panel's size (the page fits the image first) to one bit by dither
    // ("threshold", "floyd-steinberg", "ordered"), or to 16 levels ("grey", on a grey panel),
    // lit from "dark" or "bright" pixels; the base of the drawings from then on.
    std::string Import(const std::vector<std::uint8_t>& rgba, int width, int height, const std::string& dither,
                       int threshold, const std::string& litFrom, std::uint64_t nowNs);
    // A framebuffer laid out as its code keeps it (FrameBuffer.h's layout names), shown in place
    // of the controller until the next drawing, import or trace.
    std::string ShowFramebuffer(std::vector<std::uint8_t> bytes, int width, int height, const std::string& layout,
                                int stride);
    // The drawn picture, one byte a dot, 1 lit, rows top down.
    std::vector<std::uint8_t> Picture() const;
    // On a grey panel: the level sent for each dot, 0 to 15, rows top down.
    std::vector<std::uint8_t> Levels() const;
    devices::TGraphicController Controller() const { return panel_.Controller(); }
    bool Matrix() const { return panel_.Controller() == devices::TGraphicController::Max7219; }
    bool Grey() const { return panel_.Controller() == devices::TGraphicController::Ssd1327; }
    int Columns() const { return panel_.Columns; }
    int Rows() const { return panel_.Rows; }

private:
    struct TSink;
    void Send(std::uint64_t nowNs);
    void SendPages(std::uint64_t nowNs);
    void SendPagesOneByOne(std::uint64_t nowNs);
    void SendPage(int page, std::uint64_t nowNs);
    void SendGreyRows(std::uint64_t nowNs);
    void SendDigits(std::uint64_t nowNs);
    unsigned Level(int x, int y) const;
    void LearnDigits();
    void ShowController();

    TDotlume& display_;
    const devices::TGraphicPanel& panel_;
    devices::TGraphicModel model_;
    devices::TGraphicSource source_;
    std::unique_ptr<TSink> sink_;
    std::unique_ptr<TEventPlayer> player_;
    std::uint64_t traceStart_ = 0;
    TBitmap base_;    // the imported picture, or blank
    TBitmap picture_; // base_ with the drawing on it
    std::vector<std::uint8_t> grey_; // the imported picture's levels on a grey panel, or none
    std::vector<std::uint8_t> framebuffer_;
    std::unique_ptr<TFrameBufferSource> framebufferSource_;
    // MAX7219: the picture's dot of each bit of each word of a latch, -1 for none; word i of a
    // latch, digit d, bit b at [(i * 8 + d) * 8 + b].
    std::vector<int> digitDots_;
};

} // namespace dotlume::web
