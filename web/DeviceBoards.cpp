#include "web/DeviceBoards.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "Dotlume/Board.h"
#include "Dotlume/Draw.h"
#include "Image/Import.h"

namespace dotlume::web {

using devices::TDataCommand;

namespace {

constexpr std::size_t kMaxProgram = 1u << 20; // a drawing program of the page, in bytes
constexpr std::size_t kMaxWarnings = 20;      // a page shows no more at once

// The first few lines of warnings only.
void Keep(std::vector<std::string>& out, std::string line)
{
    if (out.size() < kMaxWarnings)
        out.push_back(std::move(line));
}

// Times that would pass the clock's end stay at its end.
std::vector<TTraceEvent> Shifted(std::vector<TTraceEvent> events, std::uint64_t byNs)
{
    for (TTraceEvent& e : events)
        e.TimeNs = e.TimeNs > UINT64_MAX - byNs ? UINT64_MAX : e.TimeNs + byNs;
    return events;
}

} // namespace

devices::TLcdController* FeedingController(TBoard& board, const TDotlume& display)
{
    for (TComponent* c : board.Components())
        if (auto* lcd = dynamic_cast<devices::TLcdController*>(c); lcd && lcd->Display() == &display)
            return lcd;
    return nullptr;
}

// --- the character LCD ---------------------------------------------------------------------

bool TLcdBoard::Advance(std::uint64_t nowNs)
{
    const devices::TNanoseconds before = lcd_.Time();
    if (nowNs <= before)
        return false;
    const std::uint64_t changes = lcd_.Lcd().ChangeCount();
    lcd_.AdvanceTo(nowNs);
    bool blinked = false;
    for (int i = 0; i < lcd_.Lcd().ControllerCount(); ++i) {
        const devices::THd44780& c = lcd_.Lcd().Controller(i);
        blinked = blinked || (c.BlinkOn() && c.NextBlinkEdge(before) <= nowNs);
    }
    return blinked || lcd_.Lcd().ChangeCount() != changes;
}

std::string TLcdBoard::PlayTrace(const std::string& text, const std::string& source, std::uint64_t nowNs)
{
    std::vector<TTraceEvent> events;
    try {
        events = ReadTrace(text, source);
    } catch (const std::exception& e) {
        return e.what();
    }
    // The panel starts again from its properties, and the trace from now.
    lcd_.PlayEvents(Shifted(std::move(events), nowNs));
    lcd_.AdvanceTo(nowNs);
    if (TDotlume* d = lcd_.Display())
        d->Paint();
    return {};
}

std::vector<std::string> TLcdBoard::TakeWarnings()
{
    std::vector<std::string> out;
    for (int i = 0; i < lcd_.Lcd().ControllerCount(); ++i) {
        devices::THd44780& c = lcd_.Lcd().Controller(i);
        for (const devices::THd44780Warning& w : c.Warnings())
            Keep(out, w.Message());
        c.ClearWarnings();
    }
    return out;
}

std::string TLcdBoard::Text() const
{
    std::string text;
    for (const std::string& row : lcd_.Text())
        text += (text.empty() ? "" : "\n") + row;
    return text;
}

// --- the OLED --------------------------------------------------------------------------------

// Trace events into the controller, at the trace's time after it was given.
struct TGraphicBoard::TSink final : ITraceSink {
    TSink(devices::TGraphicModel& m, std::uint64_t start) : model(m), startNs(start) {}

    void OnCommand(const TEventContext& at, const TBusCommand& c) override { Bytes(at, TDataCommand::Command, c.Bytes); }
    void OnData(const TEventContext& at, const TBusData& d) override { Bytes(at, TDataCommand::Data, d.Bytes); }
    void OnSpi(const TEventContext& at, const TSpiTransfer& s) override
    {
        Bytes(at, s.Dc == TSpiDc::Data ? TDataCommand::Data : TDataCommand::Command, s.Bytes);
    }
    // The line rises: a MAX7219 latches; an OLED is let go and selected again.
    void OnLoad(const TEventContext& at, const TSpiLoad&) override
    {
        const bool matrix = model.Controller() == devices::TGraphicController::Max7219;
        model.SetChipSelect(!matrix, Time(at));
        model.SetChipSelect(matrix, Time(at));
    }
    void OnI2c(const TEventContext& at, const TI2cTransfer& x) override
    {
        const std::uint64_t t = Time(at);
        if (open && x.Start == TI2cStart::Start)
            model.I2cStop(t);
        model.I2cStart(t);
        const unsigned read = x.Direction == TI2cDirection::Read ? 1 : 0;
        if (x.Addressing == TI2cAddressing::Bits10) {
            model.I2cWrite(static_cast<std::uint8_t>(0xF0 | ((x.Address >> 7) & 0x06) | read), t);
            model.I2cWrite(static_cast<std::uint8_t>(x.Address & 0xFF), t);
        } else {
            model.I2cWrite(static_cast<std::uint8_t>((x.Address << 1) | read), t);
        }
        for (std::uint8_t b : x.Bytes)
            model.I2cWrite(b, t);
        open = true;
    }
    void OnUnsupported(const TEventContext& at, TTraceKind kind) override
    {
        Keep(refused, "line " + std::to_string(at.Line) + ": a graphic panel on I2C or SPI takes no " +
                          (kind == TTraceKind::Pins ? "pin levels" : "reads") + "; the event is left out");
    }
    void End(std::uint64_t t)
    {
        if (open)
            model.I2cStop(t);
        open = false;
    }
    void Bytes(const TEventContext& at, TDataCommand dc, const std::vector<std::uint8_t>& bytes)
    {
        for (std::uint8_t b : bytes)
            model.SpiWrite(dc, b, Time(at));
    }
    std::uint64_t Time(const TEventContext& at) const
    {
        return at.TimeNs > UINT64_MAX - startNs ? UINT64_MAX : startNs + at.TimeNs;
    }

    devices::TGraphicModel& model;
    std::uint64_t startNs;
    bool open = false; // an I2C transfer waits for its stop
    std::vector<std::string> refused;
};

namespace {

TBitmap BlankPicture(int columns, int rows)
{
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf1bit);
    b.SetSize(columns, rows);
    TDrawing d(b);
    d.SetInk(inkUnlit);
    d.FillRect({0, 0, columns, rows});
    return b;
}

bool IsMatrix(const devices::TGraphicPanel& panel) { return panel.Controller() == devices::TGraphicController::Max7219; }

// A MAX7219 chain's start-up: out of shutdown, every digit scanned, no decoding, full
// intensity, no display test; each word sent to every module of the chain.
void StartMatrix(devices::TMax7219Chain& chain, std::uint64_t t)
{
    for (std::uint16_t word : {0x0C01, 0x0B07, 0x0900, 0x0A0F, 0x0F00})
        chain.WriteWords(std::vector<std::uint16_t>(static_cast<std::size_t>(chain.Modules()), word), t);
}

// DAh's argument for the glass's COM pins.
std::uint8_t ComPins(const devices::TComPins& glass)
{
    return static_cast<std::uint8_t>(0x02 | (glass.Layout == devices::TComPinLayout::Alternative ? 0x10 : 0) |
                                     (glass.LeftRight == devices::TComLeftRight::Swapped ? 0x20 : 0));
}

// A0h's remap bits under which the SSD1327's RAM lies upright on the glass: columns mirrored
// back, COMs scanned back, odd and even COMs split, as the glass is wired.
std::uint8_t UprightRemap(const devices::TSsd1327Options& o)
{
    return static_cast<std::uint8_t>((o.GlassSegments == devices::TSegmentOrder::Mirrored ? 0x01 : 0) |
                                     (o.GlassScan == devices::TComScan::Remapped ? 0x10 : 0) |
                                     (o.GlassComs.Layout == devices::TComPinLayout::Alternative ? 0x40 : 0));
}

// A1h/C8h where the glass is mounted mirrored, as the usual driver start-up sends them.
template <class Options>
std::vector<std::uint8_t> Mounting(const Options& o)
{
    return {static_cast<std::uint8_t>(o.GlassSegments == devices::TSegmentOrder::Mirrored ? 0xA1 : 0xA0),
            static_cast<std::uint8_t>(o.GlassScan == devices::TComScan::Remapped ? 0xC8 : 0xC0)};
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The usual start-up of an OLED driver: multiplex and COM pins (or remap) for the glass, the
// remap its mounting wants, full contrast, horizontal addressing where there is one, the charge
// pump or DC-DC, display on.
std::vector<std::uint8_t> StartUp(const devices::TGraphicPanel& panel)
{
    const auto rows = static_cast<std::uint8_t>(panel.Rows - 1);
    switch (panel.Controller()) {
    case devices::TGraphicController::Sh1106: {
        const auto& o = std::get<devices::TSh1106Options>(panel.Options);
        return Joined(Joined({0xAE, 0xA8, rows, 0xDA, ComPins(o.Glass)}, Mounting(o)), {0x81, 0xFF, 0xAD, 0x8B, 0xAF});
    }
    case devices::TGraphicController::Ssd1327:
        return {0xAE, 0xA0, UprightRemap(std::get<devices::TSsd1327Options>(panel.Options)), 0xA8, rows, 0x81, 0xFF, 0xAF};
    default: {
        const auto& o = std::get<devices::TSsd1306Options>(panel.Options);
        return Joined(Joined({0xAE, 0xA8, rows, 0xDA, ComPins(o.Glass)}, Mounting(o)),
                      {0x81, 0xFF, 0x20, 0x00, 0x8D, 0x14, 0xAF});
    }
    }
}

} // namespace

TGraphicBoard::TGraphicBoard(TDotlume& display, const devices::TGraphicPanel& panel, std::uint64_t nowNs)
    : display_(display), panel_(panel), model_(panel), source_(model_),
      base_(BlankPicture(panel.Columns, panel.Rows)), picture_(BlankPicture(panel.Columns, panel.Rows))
{
    if (IsMatrix(panel)) {
        LearnDigits();
        StartMatrix(std::get<devices::TMax7219Chain>(model_.Model()), nowNs);
    } else {
        for (std::uint8_t b : StartUp(panel))
            model_.SpiWrite(TDataCommand::Command, b, nowNs);
    }
    devices::ApplyGraphicPanel(display_, panel_);
    Send(nowNs);
    ShowController();
}

TGraphicBoard::~TGraphicBoard()
{
    if (display_.DotSource() == &source_ || (framebufferSource_ && display_.DotSource() == framebufferSource_.get()))
        display_.SetDotSource(nullptr);
}

void TGraphicBoard::ShowController()
{
    display_.SetDotSource(&source_);
    framebufferSource_.reset();
    framebuffer_.clear();
    display_.Paint();
}

bool TGraphicBoard::Advance(std::uint64_t nowNs)
{
    if (nowNs <= source_.Time())
        return false;
    // The picture moves only while a trace plays into it or an OLED scrolls it.
    const auto* ssd1306 = std::get_if<devices::TSsd1306>(&model_.Model());
    bool moving = ssd1306 && ssd1306->State().ScrollActive;
    if (player_ && !player_->Done()) {
        moving = true;
        player_->PlayUntil(nowNs - std::min(nowNs, traceStart_), *sink_);
        if (player_->Done())
            sink_->End(nowNs);
    }
    source_.SetTime(nowNs);
    return moving && display_.DotSource() == &source_;
}

std::string TGraphicBoard::PlayTrace(const std::string& text, const std::string& source, std::uint64_t nowNs)
{
    std::vector<TTraceEvent> events;
    try {
        events = ReadTrace(text, source);
    } catch (const std::exception& e) {
        return e.what();
    }
    sink_ = std::make_unique<TSink>(model_, nowNs);
    player_ = std::make_unique<TEventPlayer>(std::move(events));
    traceStart_ = nowNs;
    player_->PlayUntil(0, *sink_);
    ShowController();
    return {};
}

std::vector<std::string> TGraphicBoard::TakeWarnings()
{
    std::vector<std::string> out;
    if (sink_) {
        for (std::string& r : sink_->refused)
            Keep(out, std::move(r));
        sink_->refused.clear();
    }
    const devices::TDeviceWarnings& w = model_.Warnings();
    for (const devices::TDeviceWarning& one : w.Kept())
        Keep(out, one.Message());
    if (w.Count() > w.Kept().size() && !w.Kept().empty())
        Keep(out, std::to_string(w.Count() - w.Kept().size()) + " more warnings");
    model_.Warnings().Clear();
    return out;
}

void TGraphicBoard::Send(std::uint64_t nowNs)
{
    switch (panel_.Controller()) {
    case devices::TGraphicController::Max7219: SendDigits(nowNs); break;
    case devices::TGraphicController::Sh1106: SendPagesOneByOne(nowNs); break;
    case devices::TGraphicController::Ssd1327: SendGreyRows(nowNs); break;
    default: SendPages(nowNs); break;
    }
}

// Where each bit of a latch shows, learnt from a chain of the same wiring lit one bit at a time,
// so the modules' orientation and order are the model's own.
void TGraphicBoard::LearnDigits()
{
    devices::TMax7219Chain probe(std::get<devices::TMax7219Chain>(model_.Model()).Options());
    StartMatrix(probe, 0);
    const int modules = probe.Modules();
    digitDots_.assign(static_cast<std::size_t>(modules) * 64, -1);
    devices::TDotPicture shown;
    for (int i = 0; i < modules; ++i)
        for (int digit = 0; digit < 8; ++digit)
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<std::uint16_t> words(static_cast<std::size_t>(modules), static_cast<std::uint16_t>((digit + 1) << 8));
                words[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(((digit + 1) << 8) | (1u << bit));
                probe.WriteWords(words, 0);
                probe.Visible(shown);
                for (std::size_t at = 0; at < shown.Levels.size(); ++at)
                    if (shown.Levels[at] != 0)
                        digitDots_[static_cast<std::size_t>((i * 8 + digit) * 8 + bit)] = static_cast<int>(at);
            }
}

// The picture into the digit registers, one latch a digit, as a driver refreshes its matrix.
void TGraphicBoard::SendDigits(std::uint64_t nowNs)
{
    auto& chain = std::get<devices::TMax7219Chain>(model_.Model());
    const int modules = chain.Modules();
    for (int digit = 0; digit < 8; ++digit) {
        std::vector<std::uint16_t> words;
        for (int i = 0; i < modules; ++i) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int at = digitDots_[static_cast<std::size_t>((i * 8 + digit) * 8 + bit)];
                if (at >= 0 && IsLit(picture_, at % panel_.Columns, at / panel_.Columns))
                    bits |= 1u << bit;
            }
            words.push_back(static_cast<std::uint16_t>(((digit + 1) << 8) | bits));
        }
        chain.WriteWords(words, nowNs);
    }
}

// The picture into GDDRAM as a whole buffer: the column and page windows, then every byte.
void TGraphicBoard::SendPages(std::uint64_t nowNs)
{
    const auto& o = std::get<devices::TSsd1306Options>(panel_.Options);
    const int pages = (panel_.Rows + 7) / 8;
    const int first = devices::FirstColumn(o);
    for (std::uint8_t b : {std::uint8_t{0x21}, static_cast<std::uint8_t>(first),
                           static_cast<std::uint8_t>(first + panel_.Columns - 1), std::uint8_t{0x22},
                           std::uint8_t{0}, static_cast<std::uint8_t>(pages - 1)})
        model_.SpiWrite(TDataCommand::Command, b, nowNs);
    for (int page = 0; page < pages; ++page)
        SendPage(page, nowNs);
}

// A page of the picture as data bytes, a byte a column, its top row in bit 0.
void TGraphicBoard::SendPage(int page, std::uint64_t nowNs)
{
    for (int x = 0; x < panel_.Columns; ++x) {
        unsigned byte = 0;
        for (int bit = 0; bit < 8 && page * 8 + bit < panel_.Rows; ++bit)
            byte |= IsLit(picture_, x, page * 8 + bit) ? 1u << bit : 0u;
        model_.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(byte), nowNs);
    }
}

// The picture a page at a time, as page addressing takes it: the page, the column of the
// glass's first segment, then the page's bytes.
void TGraphicBoard::SendPagesOneByOne(std::uint64_t nowNs)
{
    const int first = std::get<devices::TSh1106Options>(panel_.Options).FirstSegment;
    for (int page = 0; page < (panel_.Rows + 7) / 8; ++page) {
        for (std::uint8_t b : {static_cast<std::uint8_t>(0xB0 | page), static_cast<std::uint8_t>(first & 0x0F),
                               static_cast<std::uint8_t>(0x10 | (first >> 4))})
            model_.SpiWrite(TDataCommand::Command, b, nowNs);
        SendPage(page, nowNs);
    }
}

// The picture's grey levels into the whole RAM window, two dots a byte, the even one in the
// high nibble.
void TGraphicBoard::SendGreyRows(std::uint64_t nowNs)
{
    for (std::uint8_t b : {std::uint8_t{0x15}, std::uint8_t{0}, static_cast<std::uint8_t>((panel_.Columns + 1) / 2 - 1),
                           std::uint8_t{0x75}, std::uint8_t{0}, static_cast<std::uint8_t>(panel_.Rows - 1)})
        model_.SpiWrite(TDataCommand::Command, b, nowNs);
    for (int y = 0; y < panel_.Rows; ++y)
        for (int x = 0; x < panel_.Columns; x += 2)
            model_.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(Level(x, y) << 4 | Level(x + 1, y)), nowNs);
}

// A dot's grey level, 0 to 15: the imported grey where the drawing left the dot as it was.
unsigned TGraphicBoard::Level(int x, int y) const
{
    if (x >= panel_.Columns)
        return 0;
    const bool lit = IsLit(picture_, x, y);
    if (grey_.empty() || lit != IsLit(base_, x, y))
        return lit ? 15 : 0;
    return grey_[static_cast<std::size_t>(y) * static_cast<std::size_t>(panel_.Columns) + static_cast<std::size_t>(x)];
}

std::vector<std::uint8_t> TGraphicBoard::Picture() const
{
    std::vector<std::uint8_t> dots;
    dots.reserve(static_cast<std::size_t>(panel_.Columns) * panel_.Rows);
    for (int y = 0; y < panel_.Rows; ++y)
        for (int x = 0; x < panel_.Columns; ++x)
            dots.push_back(IsLit(picture_, x, y) ? 1 : 0);
    return dots;
}

std::vector<std::uint8_t> TGraphicBoard::Levels() const
{
    std::vector<std::uint8_t> levels;
    for (int y = 0; Grey() && y < panel_.Rows; ++y)
        for (int x = 0; x < panel_.Columns; ++x)
            levels.push_back(static_cast<std::uint8_t>(Level(x, y)));
    return levels;
}

// --- drawing programs ------------------------------------------------------------------------
//
//   # a comment
//   clear                       the imported picture again (or a blank one)
//   ink lit|unlit|invert        what the calls after it do to a dot
//   pixel X Y
//   hline X Y W      vline X Y H      line X0 Y0 X1 Y1
//   rect X Y W H     fillrect X Y W H
//   roundrect X Y W H R          fillroundrect X Y W H R
//   circle X Y R     fillcircle X Y R
//   triangle X0 Y0 X1 Y1 X2 Y2   filltriangle X0 Y0 X1 Y1 X2 Y2
//   text X Y "words" [5x7|5x8]   in the dot font, 5x7 unless told

namespace {

class TDrawLine {
public:
    explicit TDrawLine(std::string_view line) : rest_(line) {}

    std::string_view Word()
    {
        Skip();
        std::size_t n = 0;
        while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '\t')
            ++n;
        std::string_view w = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return w;
    }
    bool AtEnd()
    {
        Skip();
        return rest_.empty() || rest_[0] == '#';
    }
    int Number()
    {
        const std::string_view w = Word();
        long long v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (w.empty() || ec != std::errc() || end != w.data() + w.size() || v < INT_MIN || v > INT_MAX)
            throw std::invalid_argument(w.empty() ? "a number is missing" : "'" + std::string(w) + "' is not a whole number");
        return static_cast<int>(v);
    }
    std::string Quoted()
    {
        Skip();
        if (rest_.empty() || rest_[0] != '"')
            throw std::invalid_argument("the text is missing: write it in double quotes");
        const std::size_t close = rest_.find('"', 1);
        if (close == std::string_view::npos)
            throw std::invalid_argument("the text has no closing quote");
        std::string text(rest_.substr(1, close - 1));
        rest_.remove_prefix(close + 1);
        return text;
    }

private:
    void Skip()
    {
        while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t' || rest_[0] == '\r'))
            rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

TRect Box(TDrawLine& l)
{
    const int x = l.Number(), y = l.Number(), w = l.Number(), h = l.Number();
    return {x, y, static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + w, INT_MIN, INT_MAX)),
            static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + h, INT_MIN, INT_MAX))};
}

TPoint Point(TDrawLine& l)
{
    const int x = l.Number();
    return {x, l.Number()};
}

void Ink(TDrawing& d, TDrawLine& l)
{
    const std::string_view ink = l.Word();
    if (ink != "lit" && ink != "unlit" && ink != "invert")
        throw std::invalid_argument("ink is lit, unlit or invert, not '" + std::string(ink) + "'");
    d.SetInk(ink == "lit" ? inkLit : ink == "unlit" ? inkUnlit : inkInvert);
}

void DrawText(TDrawing& d, TDrawLine& l)
{
    const TPoint p = Point(l);
    const std::string text = l.Quoted();
    const std::string_view face = l.AtEnd() ? "5x7" : l.Word();
    if (face != "5x7" && face != "5x8")
        throw std::invalid_argument("the font is 5x7 or 5x8, not '" + std::string(face) + "'");
    TFont font;
    font.SetName(face == "5x7" ? "Dotlume 5x7" : "Dotlume 5x8");
    font.SetHeight(face == "5x7" ? -7 : -8);
    d.Text(p.X, p.Y, text, font);
}

using TDrawCall = void (*)(TDrawing&, TDrawLine&);

struct TNamedCall {
    std::string_view Name;
    TDrawCall Call;
};

// The calls by name; each reads its own arguments.
constexpr TNamedCall kCalls[] = {
    {"ink", Ink},
    {"text", DrawText},
    {"pixel", [](TDrawing& d, TDrawLine& l) { const TPoint p = Point(l); d.Pixel(p.X, p.Y); }},
    {"hline", [](TDrawing& d, TDrawLine& l) { const TPoint p = Point(l); d.HLine(p.X, p.Y, l.Number()); }},
    {"vline", [](TDrawing& d, TDrawLine& l) { const TPoint p = Point(l); d.VLine(p.X, p.Y, l.Number()); }},
    {"line", [](TDrawing& d, TDrawLine& l) { const TPoint a = Point(l), b = Point(l); d.Line(a.X, a.Y, b.X, b.Y); }},
    {"rect", [](TDrawing& d, TDrawLine& l) { d.Rectangle(Box(l)); }},
    {"fillrect", [](TDrawing& d, TDrawLine& l) { d.FillRect(Box(l)); }},
    {"roundrect", [](TDrawing& d, TDrawLine& l) { const TRect r = Box(l); d.RoundRect(r, l.Number()); }},
    {"fillroundrect", [](TDrawing& d, TDrawLine& l) { const TRect r = Box(l); d.FillRoundRect(r, l.Number()); }},
    {"circle", [](TDrawing& d, TDrawLine& l) { const TPoint c = Point(l); d.Circle(c.X, c.Y, l.Number()); }},
    {"fillcircle", [](TDrawing& d, TDrawLine& l) { const TPoint c = Point(l); d.FillCircle(c.X, c.Y, l.Number()); }},
    {"triangle", [](TDrawing& d, TDrawLine& l) { const TPoint a = Point(l), b = Point(l), c = Point(l); d.Triangle(a, b, c); }},
    {"filltriangle",
     [](TDrawing& d, TDrawLine& l) { const TPoint a = Point(l), b = Point(l), c = Point(l); d.FillTriangle(a, b, c); }},
};

// One call of a program; throws invalid_argument for what it cannot take.
void DrawCall(TDrawing& d, std::string_view op, TDrawLine& l, const TBitmap& base, TBitmap& picture)
{
    const auto* found = std::find_if(std::begin(kCalls), std::end(kCalls), [op](const TNamedCall& c) { return c.Name == op; });
    if (op == "clear")
        picture.Assign(&base);
    else if (found != std::end(kCalls))
        found->Call(d, l);
    else
        throw std::invalid_argument("'" + std::string(op) + "' is no drawing call (pixel, hline, vline, line, rect, "
                                    "fillrect, roundrect, fillroundrect, circle, fillcircle, triangle, "
                                    "filltriangle, text, ink, clear)");
    if (!l.AtEnd())
        throw std::invalid_argument("'" + std::string(l.Word()) + "' is more than " + std::string(op) + " takes");
}

} // namespace

std::string TGraphicBoard::Draw(const std::string& program, std::uint64_t nowNs)
{
    if (program.size() > kMaxProgram)
        return "the drawing is longer than " + std::to_string(kMaxProgram) + " bytes";
    TBitmap picture;
    picture.Assign(&base_);
    TDrawing d(picture);
    std::istringstream lines(program);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        TDrawLine l(line);
        if (l.AtEnd())
            continue;
        const std::string_view op = l.Word();
        try {
            DrawCall(d, op, l, base_, picture);
        } catch (const std::invalid_argument& e) {
            return "drawing line " + std::to_string(number) + ": " + e.what();
        }
    }
    picture_.Assign(&picture);
    Send(nowNs);
    ShowController();
    return {};
}

std::string TGraphicBoard::Import(const std::vector<std::uint8_t>& rgba, int width, int height, const std::string& dither,
                               int threshold, const std::string& litFrom, std::uint64_t nowNs)
{
    if (width != panel_.Columns || height != panel_.Rows ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return "the picture must be " + std::to_string(panel_.Columns) + " x " + std::to_string(panel_.Rows) +
               " RGBA pixels, as the page fits it";
    TImportOptions o;
    const bool levels = dither == "grey";
    if (dither == "threshold" || levels)
        o.Dither = ditherThreshold;
    else if (dither == "floyd-steinberg")
        o.Dither = ditherFloydSteinberg;
    else if (dither == "ordered")
        o.Dither = ditherOrdered;
    else
        return "the dither is threshold, floyd-steinberg, ordered or grey, not '" + dither + "'";
    if (levels && !Grey())
        return "grey levels are for a panel that shows them (an SSD1327); this one is one bit a dot: dither it";
    if (litFrom != "dark" && litFrom != "bright")
        return "dots are lit from dark or bright pixels, not '" + litFrom + "'";
    if (threshold < 0 || threshold > 255)
        return "the threshold is 0 to 255, not " + std::to_string(threshold);
    o.Threshold = threshold;
    o.LitFrom = litFrom == "dark" ? litDark : litBright;
    // Rec. 709 luma, as the importer reads files; what is transparent shows the unlit side.
    TGreyImage grey{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    const unsigned unlit = o.LitFrom == litDark ? 255 : 0;
    for (std::size_t i = 0; i < grey.Luma.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const unsigned luma = (54u * p[0] + 183u * p[1] + 19u * p[2]) / 256u;
        grey.Luma[i] = static_cast<std::uint8_t>((luma * p[3] + unlit * (255u - p[3]) + 127u) / 255u);
    }
    grey_.clear();
    if (levels) {
        // Sixteen even steps from the unlit side; the base is lit from the middle step on.
        o.Threshold = 128;
        for (std::uint8_t& v : grey.Luma) {
            const unsigned light = o.LitFrom == litBright ? v : 255u - v;
            grey_.push_back(static_cast<std::uint8_t>((light * 15 + 127) / 255));
            v = static_cast<std::uint8_t>(grey_.back() >= 8 ? (o.LitFrom == litBright ? 255 : 0) : unlit);
        }
    }
    base_ = ToBitmap(grey, o);
    picture_.Assign(&base_);
    Send(nowNs);
    ShowController();
    return {};
}

std::string TGraphicBoard::ShowFramebuffer(std::vector<std::uint8_t> bytes, int width, int height,
                                        const std::string& layout, int stride)
{
    constexpr TFrameBufferLayout kLayouts[] = {TFrameBufferLayout::Mono1Msb, TFrameBufferLayout::Mono1Lsb,
                                               TFrameBufferLayout::Mono1Pages, TFrameBufferLayout::Grey2,
                                               TFrameBufferLayout::Grey4, TFrameBufferLayout::Grey8};
    const TFrameBufferLayout* found = nullptr;
    std::string names;
    for (const TFrameBufferLayout& l : kLayouts) {
        names += (names.empty() ? "" : ", ") + std::string(LayoutName(l));
        if (LayoutName(l) == layout)
            found = &l;
    }
    if (!found)
        return "the layout is one of " + names + ", not '" + layout + "'";
    if (width > 4096 || height > 4096)
        return "a framebuffer is at most 4096 x 4096 dots";
    std::unique_ptr<TFrameBufferSource> fb;
    try {
        fb = std::make_unique<TFrameBufferSource>(bytes.data(), bytes.size(), width, height, *found, stride);
    } catch (const std::exception& e) {
        return e.what();
    }
    framebuffer_ = std::move(bytes); // the vector's buffer moves with it
    framebufferSource_ = std::move(fb);
    ShowFrameBuffer(display_, *framebufferSource_);
    display_.Paint();
    return {};
}

} // namespace dotlume::web
