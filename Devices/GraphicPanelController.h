#pragma once
// TGraphicPanelController: a graphic panel (an OLED or an LED matrix, GraphicPanels()) as a
// component of a description. Linked to a display (its Display property) it becomes the
// display's dot source and sizes the display to the panel's dots; unlinked, the display shows
// its own lines again.
//
//   {"name": "Oled", "class": "TGraphicPanelController",
//    "properties": {"Display": "D", "Panel": "ssd1306-128x64", "Trace": "boot.trace"}}
//   {"name": "Oled", "class": "TGraphicPanelController",
//    "properties": {"Display": "D", "Panel": "ssd1306-128x64", "Layout": "mono1-pages",
//                   "FrameBuffer": "screen.bin"}}
//
// The panel is fed one of two ways:
// - Trace: the controller starts as after reset (its display off) and the trace's events drive
//   it on the board's clock, as TLcdController's do (a tick of the component's own 10 ms timer,
//   or AdvanceTo). How each kind of event reaches the controller is TGraphicTraceSink's.
// - FrameBuffer: the file's bytes shown as they stand, in Layout (TFrameBufferLayout), as many
//   as the panel's columns and rows take; a file shorter or longer is refused. The controller
//   is passed over. Panel and Layout are checked against the file when either changes; a
//   description's loader sets them before FrameBuffer (and PinMap before Trace) whatever the
//   written order.
// The two exclude each other: setting one clears the other.
//
// A display that still has the look of a new one takes the panel's colours and dot shape while
// linked, and its dot size and spacing when those are still the defaults too; unlinked, it gets
// them back.
//
// File names are files beside the description, as TLcdController's traces are; PlayTraceFile
// and ShowFrameBufferFile take any path, for hosts that take one on their command line.
//
// Register the class before loading descriptions that use it: RegisterDeviceClasses().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/DeviceComponent.h"
#include "Devices/EventPlayer.h"
#include "Devices/GraphicPanels.h"
#include "Devices/GraphicSource.h"
#include "Devices/Trace.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/FrameBuffer.h"
#include "Dotlume/Properties.h"

namespace dotlume::devices {

// A framebuffer file is at most this large: a 4096 x 4096 grey8 picture.
constexpr std::size_t kMaxFrameBufferFile = 16u << 20;

// A problem met while a trace plays, at its place in the trace.
struct TTraceWarning {
    std::uint32_t Line = 0; // the trace or VCD line, 0 for events made in code
    std::uint64_t TimeNs = 0;
    std::string Message;
    // "12: unknown command 0xFF ignored (byte 40, 15000000 ns)"; the line left out when 0.
    std::string Text() const;
};

// Trace events into a graphic controller:
//   cmd B... / data B...   bytes with D/C# low / high (an OLED's SPI or parallel bus); a
//                          MAX7219 shifts them all
//   spi [dc=..] B...       bytes shifted; without dc= at the level of the last DC pin given
//                          (low at first)
//   spi16 W...             the same, each word its high byte first
//   load                   CS or LOAD rises (a MAX7219 chain latches)
//   i2c A B...             START, the address byte, the bytes, STOP (the OLEDs)
//   pins NAME=V...         DC (also D/C, D/C#, DC#, A0): the D/C# level; CS (CS#, LOAD): the
//                          chip select, a rise latches a MAX7219; RES (RES#, RST, RESET): low
//                          resets an OLED's registers
// Reads and other pins are not modelled: each is warned of once, with its line.
class TGraphicTraceSink final : public ITraceSink {
public:
    explicit TGraphicTraceSink(TGraphicModel& model);

    void OnCommand(const TEventContext& at, const TBusCommand& c) override;
    void OnData(const TEventContext& at, const TBusData& d) override;
    void OnPins(const TEventContext& at, const TPinChange& change) override;
    void OnI2c(const TEventContext& at, const TI2cTransfer& t) override;
    void OnSpi(const TEventContext& at, const TSpiTransfer& t) override;
    void OnLoad(const TEventContext& at, const TSpiLoad& load) override;
    void OnUnsupported(const TEventContext& at, TTraceKind kind) override;

    // The model's warnings and the sink's own, each with the line of the event that caused it.
    const std::vector<TTraceWarning>& Warnings() const { return warnings_; }
    std::uint64_t WarningCount() const { return warningCount_; }

private:
    void Bytes(const TEventContext& at, TDataCommand dc, std::span<const std::uint8_t> bytes);
    void Warn(const TEventContext& at, std::string message);
    void OnModelWarning(const TDeviceWarning& w);

    TGraphicModel& model_;
    TDataCommand dc_ = TDataCommand::Command;
    bool reset_ = false; // RES# held low
    std::uint32_t line_ = 0;
    std::vector<std::string> warnedPins_;
    std::uint8_t warnedKinds_ = 0; // a bit for each TTraceKind warned of
    std::vector<TTraceWarning> warnings_;
    std::uint64_t warningCount_ = 0;
};

class TGraphicPanelController : public TComponent {
public:
    static constexpr std::string_view kDefaultPanel = "ssd1306-128x64";

    explicit TGraphicPanelController(TComponent* owner, TComponentRole role = TComponentRole::Live);
    ~TGraphicPanelController() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Published properties.
    TDotlume* Display() const { return display_; }
    void SetDisplay(TDotlume* display);
    // A preset name of GraphicPanels(); an unknown one raises EConvertError.
    std::string_view Panel() const { return panel_->Name; }
    void SetPanel(std::string_view name);
    const std::string& Trace() const { return trace_; }
    // Reads the trace at once; ETraceError or EVcdError for a bad one, which leaves all as it was.
    void SetTrace(const std::string& name);
    // The VCD pin map: "SDA=top.sda,SCL=top.scl" for I2C, "SCLK=..,MOSI=..[,CS=..][,DC=..]" for
    // SPI (a MAX7219's LOAD as CS).
    const std::string& PinMap() const { return pinMap_; }
    void SetPinMap(const std::string& map);
    TFrameBufferLayout Layout() const { return layout_; }
    // EFrameBufferError when a framebuffer is shown and does not fit the layout.
    void SetLayout(TFrameBufferLayout layout);
    const std::string& FrameBuffer() const { return frameBuffer_; }
    // Reads the file at once; EFrameBufferError for one that cannot be read or does not fit the
    // panel and layout, which leaves all as it was.
    void SetFrameBuffer(const std::string& name);

    // A trace or VCD file of the user's own choosing; errors as SetTrace.
    void PlayTraceFile(const std::string& path);
    void PlayEvents(std::vector<TTraceEvent> events);
    // A framebuffer file of the user's own choosing; errors as SetFrameBuffer.
    void ShowFrameBufferFile(const std::string& path);
    // Bytes in Layout for the panel's columns and rows; EFrameBufferError for a wrong size.
    void ShowFrameBuffer(std::vector<std::uint8_t> bytes);
    // The file being played or shown, as opened; empty for none.
    const std::string& TraceFile() const { return traceFile_; }
    const std::string& FrameBufferFile() const { return frameBufferFile_; }

    // The times of the trace's events, in order: when the panel may change.
    std::vector<TNanoseconds> EventTimes() const;
    // The first time after t at which the picture changes by itself (a scroll step), with no
    // event; UINT64_MAX when it does not.
    TNanoseconds NextChangeAfter(TNanoseconds t) const;
    // Plays the events due by time; time never goes back.
    void AdvanceTo(TNanoseconds time);
    TNanoseconds Time() const { return time_; }
    // What went wrong while the trace played, so far.
    const std::vector<TTraceWarning>& Warnings() const { return sink_->Warnings(); }
    std::uint64_t WarningCount() const { return sink_->WarningCount(); }

    // Sizes the linked display to the panel's dots at its own dot size, spacing and border, as
    // linking does; for hosts that change those after.
    void FitDisplay();

    const TGraphicPanel& PanelPreset() const { return *panel_; }
    TGraphicModel& Model() { return *model_; }
    // The source the display shows: the controller's picture, or the framebuffer.
    TDotSource& Source();

private:
    struct TLook;
    void Rebuild();
    void Link();
    void GiveLook();
    void TakeLookBack();
    void Tick();
    std::vector<std::uint8_t> ReadFrameBuffer(const std::string& path) const;
    void CheckFits(std::size_t size, const TGraphicPanel& panel, TFrameBufferLayout layout) const;
    std::string Resolve(const std::string& name) const;
    std::vector<TTraceEvent> ReadEvents(const std::string& path) const;

    TComponentRole role_;
    TDotlume* display_ = nullptr;
    const TGraphicPanel* panel_;
    std::string trace_, traceFile_, pinMap_;
    std::string frameBuffer_, frameBufferFile_;
    TFrameBufferLayout layout_ = TFrameBufferLayout::Mono1Pages;
    std::vector<TTraceEvent> events_;
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<TGraphicModel> model_;
    std::unique_ptr<TGraphicSource> source_;
    std::unique_ptr<TFrameBufferSource> frame_;
    std::unique_ptr<TGraphicTraceSink> sink_;
    std::unique_ptr<TEventPlayer> player_;
    std::unique_ptr<TLook> look_; // what the display had before it took the panel's look
    TTimer* timer_ = nullptr;     // owned as a component
    TNanoseconds time_ = 0;
    bool ended_ = false; // the end of the trace told to the model
};

const TClassInfo& GraphicPanelControllerClass();

} // namespace dotlume::devices
