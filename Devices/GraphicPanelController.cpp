// TGraphicPanelController: a graphic panel fed by a trace on the board's clock or shown from a
// framebuffer file, and the link to a display.

#include "Devices/GraphicPanelController.h"

#include <algorithm>
#include <cstring>

#include "Devices/Vcd.h"
#include "Dotlume/Board.h"
#include "Dotlume/Defaults.h"
#include "Platform/Files.h"

namespace dotlume::devices {

namespace {

constexpr std::uint32_t kTickMs = 10;
constexpr TNanoseconds kMs = 1000000;

enum class TPinRole : std::uint8_t { None, DataCommand, ChipSelect, Reset };

TPinRole RoleOf(std::string_view pin)
{
    static constexpr struct {
        std::string_view Name;
        TPinRole Role;
    } kPins[] = {{"DC", TPinRole::DataCommand}, {"D/C", TPinRole::DataCommand}, {"D/C#", TPinRole::DataCommand},
                 {"DC#", TPinRole::DataCommand}, {"A0", TPinRole::DataCommand}, {"CS", TPinRole::ChipSelect},
                 {"CS#", TPinRole::ChipSelect}, {"LOAD", TPinRole::ChipSelect}, {"RES", TPinRole::Reset},
                 {"RES#", TPinRole::Reset},     {"RST", TPinRole::Reset},      {"RESET", TPinRole::Reset}};
    for (const auto& p : kPins)
        if (p.Name == pin)
            return p.Role;
    return TPinRole::None;
}

std::string_view KindName(TTraceKind kind)
{
    static constexpr std::string_view kNames[] = {"cmd", "data", "read", "pins", "i2c", "spi", "load"};
    return kNames[static_cast<std::size_t>(kind)];
}

std::string PanelList()
{
    std::string list;
    for (std::string_view name : GraphicPanelNames())
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

TColor ColorOf(std::uint32_t rgb) { return PanelColor(rgb); }

TVcdOptions VcdOptions(const std::string& map)
{
    return PinMapOptions(map, TPinMapBuses::I2cAndSpi, "SDA=sda,SCL=scl or SCLK=clk,MOSI=din,CS=load");
}

} // namespace

std::string TTraceWarning::Text() const { return Line ? std::to_string(Line) + ": " + Message : Message; }

// ---- The trace into the controller ----

TGraphicTraceSink::TGraphicTraceSink(TGraphicModel& model) : model_(model)
{
    model_.Warnings().SetHandler([this](const TDeviceWarning& w) { OnModelWarning(w); });
}

void TGraphicTraceSink::Bytes(const TEventContext& at, TDataCommand dc, std::span<const std::uint8_t> bytes)
{
    line_ = at.Line;
    if (reset_)
        return; // RES# held low: the controller takes nothing
    for (std::uint8_t b : bytes)
        model_.SpiWrite(dc, b, at.TimeNs);
}

void TGraphicTraceSink::OnCommand(const TEventContext& at, const TBusCommand& c)
{
    Bytes(at, TDataCommand::Command, c.Bytes);
}

void TGraphicTraceSink::OnData(const TEventContext& at, const TBusData& d) { Bytes(at, TDataCommand::Data, d.Bytes); }

void TGraphicTraceSink::OnSpi(const TEventContext& at, const TSpiTransfer& t)
{
    const TDataCommand dc = t.Dc == TSpiDc::None ? dc_ : t.Dc == TSpiDc::Data ? TDataCommand::Data : TDataCommand::Command;
    Bytes(at, dc, t.Bytes);
}

void TGraphicTraceSink::OnLoad(const TEventContext& at, const TSpiLoad&)
{
    line_ = at.Line;
    model_.SetChipSelect(false, at.TimeNs);
    model_.SetChipSelect(true, at.TimeNs);
}

void TGraphicTraceSink::OnI2c(const TEventContext& at, const TI2cTransfer& t)
{
    if (model_.Controller() == TGraphicController::Max7219)
        return OnUnsupported(at, TTraceKind::I2c);
    line_ = at.Line;
    if (reset_)
        return;
    const std::uint8_t read = t.Direction == TI2cDirection::Read ? 1 : 0;
    // A 10-bit address begins with 11110 and its two high bits: never an OLED's 7-bit one.
    const auto first = t.Addressing == TI2cAddressing::Bits10
                           ? static_cast<std::uint8_t>(0xF0 | ((t.Address >> 7) & 0x06) | read)
                           : static_cast<std::uint8_t>(((t.Address & 0x7F) << 1) | read);
    model_.I2cStart(at.TimeNs);
    model_.I2cWrite(first, at.TimeNs);
    if (!read)
        for (std::uint8_t b : t.Bytes)
            model_.I2cWrite(b, at.TimeNs);
    model_.I2cStop(at.TimeNs);
}

void TGraphicTraceSink::OnPins(const TEventContext& at, const TPinChange& change)
{
    line_ = at.Line;
    for (const TPinLevel& level : change.Levels) {
        const bool high = level.Value != 0;
        switch (RoleOf(level.Name)) {
        case TPinRole::DataCommand:
            dc_ = high ? TDataCommand::Data : TDataCommand::Command;
            break;
        case TPinRole::ChipSelect:
            model_.SetChipSelect(high, at.TimeNs);
            break;
        case TPinRole::Reset:
            if (!high && !reset_)
                model_.Reset(at.TimeNs);
            reset_ = !high;
            break;
        case TPinRole::None:
            if (std::find(warnedPins_.begin(), warnedPins_.end(), level.Name) == warnedPins_.end()) {
                warnedPins_.push_back(level.Name);
                Warn(at, "pin " + level.Name + " is not one of DC, CS (LOAD) or RES; ignored");
            }
            break;
        }
    }
}

void TGraphicTraceSink::OnUnsupported(const TEventContext& at, TTraceKind kind)
{
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
    if (warnedKinds_ & bit)
        return;
    warnedKinds_ = static_cast<std::uint8_t>(warnedKinds_ | bit);
    Warn(at, "'" + std::string(KindName(kind)) + "' is not taken by a " + std::string(ControllerName(model_.Controller())) +
                 " panel; ignored");
}

void TGraphicTraceSink::Warn(const TEventContext& at, std::string message)
{
    ++warningCount_;
    if (warnings_.size() < TDeviceWarnings::kKept)
        warnings_.push_back({at.Line, at.TimeNs, std::move(message)});
}

void TGraphicTraceSink::OnModelWarning(const TDeviceWarning& w)
{
    Warn({w.TimeNs, {}, line_}, w.Message());
}

// ---- The component ----

// What the display had before it took the panel's look.
struct TGraphicPanelController::TLook {
    TColor On, Off, Background;
    TPixelShape Shape;
    std::vector<TLitBand> Bands;
    bool Size = false; // the dot size and spacing were taken too
    TPixelSize PixelSize;
    std::int8_t Width, Height, Spacing;
};

TGraphicPanelController::TGraphicPanelController(TComponent* owner, TComponentRole role)
    : TComponent(owner), role_(role), panel_(FindGraphicPanel(kDefaultPanel))
{
    Rebuild();
    if (role_ == TComponentRole::Live) {
        timer_ = new TTimer(this);
        timer_->SetInterval(kTickMs);
        timer_->SetEnabled(false);
        timer_->SetOnTimer([this](TObject*) { Tick(); });
    }
}

TGraphicPanelController::~TGraphicPanelController()
{
    if (timer_)
        timer_->SetEnabled(false);
    SetDisplay(nullptr);
}

void TGraphicPanelController::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == display_) {
        display_ = nullptr;
        look_.reset();
    }
}

TDotSource& TGraphicPanelController::Source()
{
    if (frame_)
        return *frame_;
    return *source_;
}

void TGraphicPanelController::SetDisplay(TDotlume* display)
{
    if (display == display_)
        return;
    if (display_) {
        if (display_->DotSource() == &Source())
            display_->SetDotSource(nullptr);
        TakeLookBack();
        RemoveFreeNotification(display_);
    }
    display_ = display;
    if (timer_)
        timer_->SetEnabled(display_ != nullptr);
    if (!display_)
        return;
    FreeNotification(display_);
    GiveLook();
    Link();
}

void TGraphicPanelController::SetPanel(std::string_view name)
{
    const TGraphicPanel* panel = FindGraphicPanel(name);
    if (!panel)
        throw EConvertError("unknown panel \"" + std::string(name) + "\" (one of " + PanelList() + ")");
    if (panel == panel_)
        return;
    if (!bytes_.empty())
        CheckFits(bytes_.size(), *panel, layout_);
    const bool looked = look_ != nullptr;
    if (looked)
        TakeLookBack();
    panel_ = panel;
    if (looked)
        GiveLook();
    Rebuild();
}

void TGraphicPanelController::SetLayout(TFrameBufferLayout layout)
{
    if (layout == layout_)
        return;
    if (!bytes_.empty())
        CheckFits(bytes_.size(), *panel_, layout);
    layout_ = layout;
    if (!bytes_.empty())
        Rebuild();
}

void TGraphicPanelController::SetTrace(const std::string& name)
{
    if (name.empty()) {
        trace_.clear();
        traceFile_.clear();
        events_.clear();
        Rebuild();
        return;
    }
    CheckBeside("trace", name);
    if (role_ == TComponentRole::StandIn) {
        trace_ = name;
        return;
    }
    const std::string file = Resolve(name);
    std::vector<TTraceEvent> events = ReadEvents(file);
    PlayEvents(std::move(events));
    trace_ = name;
    traceFile_ = file;
}

void TGraphicPanelController::SetPinMap(const std::string& map)
{
    if (!map.empty())
        VcdOptions(map);
    pinMap_ = map;
}

void TGraphicPanelController::SetFrameBuffer(const std::string& name)
{
    if (name.empty()) {
        frameBuffer_.clear();
        frameBufferFile_.clear();
        bytes_.clear();
        Rebuild();
        return;
    }
    CheckBeside("framebuffer", name);
    if (role_ == TComponentRole::StandIn) {
        frameBuffer_ = name;
        return;
    }
    ShowFrameBufferFile(Resolve(name));
    frameBuffer_ = name;
}

void TGraphicPanelController::PlayTraceFile(const std::string& path)
{
    std::vector<TTraceEvent> events = ReadEvents(path);
    PlayEvents(std::move(events));
    traceFile_ = path;
}

void TGraphicPanelController::PlayEvents(std::vector<TTraceEvent> events)
{
    events_ = std::move(events);
    trace_.clear();
    traceFile_.clear();
    frameBuffer_.clear();
    frameBufferFile_.clear();
    bytes_.clear();
    Rebuild();
}

void TGraphicPanelController::ShowFrameBufferFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes = ReadFrameBuffer(path);
    try {
        CheckFits(bytes.size(), *panel_, layout_);
    } catch (const EFrameBufferError& e) {
        throw EFrameBufferError(path + ": " + e.what());
    }
    ShowFrameBuffer(std::move(bytes));
    frameBufferFile_ = path;
}

void TGraphicPanelController::ShowFrameBuffer(std::vector<std::uint8_t> bytes)
{
    CheckFits(bytes.size(), *panel_, layout_);
    bytes_ = std::move(bytes);
    events_.clear();
    trace_.clear();
    traceFile_.clear();
    frameBuffer_.clear();
    frameBufferFile_.clear();
    Rebuild();
}

std::vector<TNanoseconds> TGraphicPanelController::EventTimes() const
{
    std::vector<TNanoseconds> times;
    for (const TTraceEvent& e : events_)
        times.push_back(e.TimeNs);
    std::sort(times.begin(), times.end());
    return times;
}

TNanoseconds TGraphicPanelController::NextChangeAfter(TNanoseconds t) const
{
    const auto* oled = frame_ ? nullptr : std::get_if<TSsd1306>(&model_->Model());
    if (!oled || !oled->State().ScrollActive)
        return UINT64_MAX;
    const std::uint64_t step = oled->FrameNs() * static_cast<std::uint64_t>(ScrollIntervalFrames(oled->State().Scroll.Interval));
    const std::uint64_t since = oled->State().ScrollSinceNs;
    if (step == 0)
        return UINT64_MAX;
    if (t < since)
        return since + step;
    return since + ((t - since) / step + 1) * step;
}

void TGraphicPanelController::AdvanceTo(TNanoseconds time)
{
    time = std::max(time, time_);
    player_->PlayUntil(time, *sink_);
    if (player_->Done() && !ended_ && !events_.empty()) {
        ended_ = true;
        model_->EndOfStream(player_->EndTimeNs());
    }
    time_ = time;
    source_->SetTime(time);
}

std::string TGraphicPanelController::Resolve(const std::string& name) const
{
    return BesideDescription(*this, name);
}

std::vector<TTraceEvent> TGraphicPanelController::ReadEvents(const std::string& path) const
{
    if (IsVcdPath(path))
        return ReadVcdFile(path, VcdOptions(pinMap_)).Events;
    return ReadTraceFile(path);
}

std::vector<std::uint8_t> TGraphicPanelController::ReadFrameBuffer(const std::string& path) const
{
    TFileText file = ReadWholeFile(path, kMaxFrameBufferFile);
    switch (file.Error) {
    case reNone: return {file.Text.begin(), file.Text.end()};
    case reOpen: throw EFrameBufferError(path + ": cannot open: " + std::strerror(file.Errno));
    case reDirectory: throw EFrameBufferError(path + ": is a directory, not a framebuffer");
    case reRead: throw EFrameBufferError(path + ": cannot read: " + std::strerror(file.Errno));
    case reNotRegular: throw EFrameBufferError(path + ": is no regular file");
    case reTooLarge: break;
    }
    throw EFrameBufferError(path + ": larger than a framebuffer may be (" + std::to_string(kMaxFrameBufferFile >> 20) +
                            " MiB)");
}

void TGraphicPanelController::CheckFits(std::size_t size, const TGraphicPanel& panel, TFrameBufferLayout layout) const
{
    const std::size_t need = FrameBufferBytes(panel.Columns, panel.Rows, layout);
    if (size == need)
        return;
    const std::string shape = std::to_string(panel.Columns) + " x " + std::to_string(panel.Rows) + " " +
                              std::string(LayoutName(layout)) + " framebuffer takes " + std::to_string(need);
    const std::size_t by = size < need ? need - size : size - need;
    const std::string off = std::to_string(by) + (by == 1 ? " byte" : " bytes") + (size < need ? " short" : " too many");
    throw EFrameBufferError(std::to_string(size) + " bytes, but a " + shape + " (" + off + ")");
}

// The panel anew, fed by the trace from its start or by the framebuffer.
void TGraphicPanelController::Rebuild()
{
    auto model = std::make_unique<TGraphicModel>(*panel_);
    auto source = std::make_unique<TGraphicSource>(*model);
    std::unique_ptr<TFrameBufferSource> frame;
    if (!bytes_.empty())
        frame = std::make_unique<TFrameBufferSource>(bytes_.data(), bytes_.size(), panel_->Columns, panel_->Rows, layout_);
    auto sink = std::make_unique<TGraphicTraceSink>(*model);
    auto player = std::make_unique<TEventPlayer>(events_);
    if (display_ && source_ && display_->DotSource() == &Source())
        display_->SetDotSource(nullptr);
    player_ = std::move(player);
    sink_ = std::move(sink);
    frame_ = std::move(frame);
    source_ = std::move(source);
    model_ = std::move(model);
    time_ = 0;
    ended_ = false;
    if (display_)
        Link();
}

void TGraphicPanelController::Link()
{
    FitDisplay();
    display_->SetDotSource(&Source());
}

void TGraphicPanelController::GiveLook()
{
    if (!display_ || look_ || !InClassicLook(*display_))
        return;
    TDotlume& d = *display_;
    look_ = std::make_unique<TLook>(TLook{d.PixelOn(), d.PixelOff(), d.Color(), d.PixelShape(), d.LitBands(), false,
                                          d.PixelSize(), d.PixelWidth(), d.PixelHeight(), d.PixelSpacing()});
    const TPanelLook& look = panel_->Look;
    d.SetLitBands(PanelLitBands(look));
    d.SetPixelOn(ColorOf(look.Lit));
    d.SetPixelOff(ColorOf(look.Unlit));
    d.SetColor(ColorOf(look.Background));
    d.SetPixelShape(look.Shape == TDotShape::Round ? psRound : psSquare);
    if (d.PixelSize() != defaults::kPixelSize || d.PixelSpacing() != defaults::kPixelSpacing)
        return;
    look_->Size = true;
    const auto dot = static_cast<std::int8_t>(std::clamp(look.DotSize, 1, 127));
    d.SetPixelSize(pixCustom);
    d.SetPixelWidth(dot);
    d.SetPixelHeight(dot);
    d.SetPixelSpacing(static_cast<std::int8_t>(std::clamp(look.DotSpacing, -127, 127)));
}

// The look back, unless the user changed the colours since; the glass's bands go with the
// panel either way.
void TGraphicPanelController::TakeLookBack()
{
    if (!display_ || !look_)
        return;
    TDotlume& d = *display_;
    const TLook was = *look_;
    look_.reset();
    if (d.LitBands() == PanelLitBands(panel_->Look))
        d.SetLitBands(was.Bands);
    if (d.PixelOn() != ColorOf(panel_->Look.Lit) || d.PixelOff() != ColorOf(panel_->Look.Unlit))
        return;
    d.SetPixelOn(was.On);
    d.SetPixelOff(was.Off);
    d.SetColor(was.Background);
    d.SetPixelShape(was.Shape);
    if (!was.Size)
        return;
    d.SetPixelWidth(was.Width);
    d.SetPixelHeight(was.Height);
    d.SetPixelSize(was.PixelSize);
    d.SetPixelSpacing(was.Spacing);
}

// The display's size to the panel's dots at its own dot pitch and border.
void TGraphicPanelController::FitDisplay()
{
    if (!display_)
        return;
    const int pw = display_->PixelSize() == pixCustom ? display_->PixelWidth() : static_cast<int>(display_->PixelSize());
    const int ph = display_->PixelSize() == pixCustom ? display_->PixelHeight() : static_cast<int>(display_->PixelSize());
    const int spacing = display_->PixelSpacing(), border = display_->BorderSpace();
    const TDotSize dots = Source().Size();
    display_->SetBounds(display_->Left(), display_->Top(), dots.Columns * (pw + spacing) - spacing + 2 * border,
                        dots.Rows * (ph + spacing) - spacing + 2 * border);
}

// The board's clock moved on: the trace plays to it, and the display repaints when an event
// played or the picture moved by itself.
void TGraphicPanelController::Tick()
{
    if (frame_ || !display_)
        return;
    const TBoard* board = TBoard::Of(*this);
    const TNanoseconds now = board ? board->Now() * kMs : time_ + kTickMs * kMs;
    const bool played = !player_->Done() && player_->NextTimeNs() <= now;
    const bool moved = NextChangeAfter(time_) <= now;
    AdvanceTo(now);
    if (played || moved)
        display_->Paint();
}

} // namespace dotlume::devices
