// TLcdController: the panel's state at time 0 from its properties, the trace played on the
// board's clock, and the link to a display.

#include "Devices/LcdController.h"

#include <algorithm>
#include <cstring>

#include "Devices/EventPlayer.h"
#include "Devices/Vcd.h"
#include "Dotlume/Board.h"
#include "Dotlume/Themes.h"
#include "Platform/Encoding.h"

namespace dotlume::devices {

namespace {

constexpr std::uint32_t kTickMs = 10;
constexpr TNanoseconds kMs = 1000000;
// One byte on I2C at 100 kHz: eight bits and the acknowledge.
constexpr TNanoseconds kI2cByte = 90000;

std::uint8_t CodeFor(TCharacterRom rom, char32_t character)
{
    if (const std::optional<std::uint8_t> code = RomCode(rom, character))
        return *code;
    // A00 has no degree sign; firmware writes its raised circle, 0xDF, for one.
    if (rom == TCharacterRom::A00 && character == U'\u00B0')
        return 0xDF;
    return '?';
}

// The codes of a row of text: UTF-8 through the ROM, "[cN]" for custom character N.
std::vector<std::uint8_t> RowCodes(std::string_view text, TCharacterRom rom)
{
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        if (text.size() - i >= 4 && text[i] == '[' && text[i + 1] == 'c' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
            text[i + 3] == ']') {
            codes.push_back(static_cast<std::uint8_t>(text[i + 2] - '0'));
            i += 4;
            continue;
        }
        const TUtf8Character c = DecodeUtf8(text, i);
        codes.push_back(c.Length ? CodeFor(rom, c.Character) : static_cast<std::uint8_t>('?'));
        i += std::max<std::size_t>(c.Length, 1);
    }
    return codes;
}

// A glyph's rows: "..#.. .###." (five '#' or '.' a row, up to eight rows).
std::array<std::uint8_t, 8> GlyphRows(std::string_view glyph, std::size_t index)
{
    std::array<std::uint8_t, 8> rows{};
    std::size_t row = 0;
    const auto refuse = [index](const std::string& why) {
        throw EConvertError("custom character " + std::to_string(index) + ": " + why);
    };
    for (std::size_t i = 0; i < glyph.size();) {
        if (glyph[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(glyph.find(' ', i), glyph.size());
        const std::string_view dots = glyph.substr(i, end - i);
        if (row == rows.size())
            refuse("more than 8 rows");
        if (dots.size() != 5 || dots.find_first_not_of("#.") != std::string_view::npos)
            refuse("row " + std::to_string(row + 1) + " \"" + std::string(dots) + "\" is not five '#' or '.'");
        for (std::size_t x = 0; x < 5; ++x)
            if (dots[x] == '#')
                rows[row] = static_cast<std::uint8_t>(rows[row] | (0x10u >> x));
        ++row;
        i = end;
    }
    return rows;
}

TVcdOptions VcdOptions(const std::string& map)
{
    return PinMapOptions(map, TPinMapBuses::I2c, "RS=rs,E=en,D=data");
}

} // namespace

// The trace's events into the controllers: instructions and data to the first, pins through
// the parallel bus, I2C bytes through the backpack.
struct TLcdController::TPlayback final : ITraceSink {
    TPlayback(TCharacterLcd& lcd, std::vector<TTraceEvent> events, const TPcf8574Map& map)
        : Lcd(lcd), Player(std::move(events)),
          Bus(bw8Bit, lcd.Controller(0), lcd.ControllerCount() > 1 ? &lcd.Controller(1) : nullptr),
          Backpack(lcd.Controller(0), map)
    {
    }
    void OnCommand(const TEventContext& at, const TBusCommand& c) override
    {
        for (std::uint8_t b : c.Bytes)
            Lcd.Controller(0).Instruction(b, at.TimeNs);
    }
    void OnData(const TEventContext& at, const TBusData& d) override
    {
        for (std::uint8_t b : d.Bytes)
            Lcd.Controller(0).Data(b, at.TimeNs);
    }
    void OnRead(const TEventContext& at, const TBusRead& r) override
    {
        for (std::uint32_t i = 0; i < r.Count; ++i)
            Lcd.Controller(0).Read(r.Register == TReadRegister::Status ? rsInstruction : rsData, at.TimeNs);
    }
    void OnPins(const TEventContext& at, const TPinChange& change) override
    {
        for (const TPinLevel& level : change.Levels)
            SetPin(level);
        Bus.SetPins(Pins, at.TimeNs);
    }
    void OnI2c(const TEventContext& at, const TI2cTransfer& t) override
    {
        if (t.Direction != TI2cDirection::Write)
            return;
        for (std::size_t i = 0; i < t.Bytes.size(); ++i)
            Backpack.WriteByte(t.Bytes[i], at.TimeNs + (i + 1) * kI2cByte);
    }
    void SetPin(const TPinLevel& level)
    {
        static constexpr struct {
            std::string_view Name;
            std::uint16_t Mask;
        } named[] = {{"RS", pinRs}, {"RW", pinRw}, {"R/W", pinRw}, {"E", pinE}, {"E1", pinE}, {"E2", pinE2},
                     {"D0", pinD0}, {"D1", pinD1}, {"D2", pinD2}, {"D3", pinD3}, {"D4", pinD4}, {"D5", pinD5},
                     {"D6", pinD6}, {"D7", pinD7}};
        if (level.Name == "D") {
            // A 4-bit bus is D7..D4.
            const int shift = level.Width <= 4 ? 4 : 0;
            const auto mask = static_cast<std::uint16_t>(((1u << std::min<int>(level.Width, 8)) - 1) << shift);
            Pins = static_cast<std::uint16_t>((Pins & ~mask) | ((level.Value << shift) & mask));
            return;
        }
        for (const auto& pin : named)
            if (pin.Name == level.Name)
                Pins = level.Value ? (Pins | pin.Mask) : static_cast<std::uint16_t>(Pins & ~pin.Mask);
    }

    TCharacterLcd& Lcd;
    TEventPlayer Player;
    TParallelBus Bus;
    TPcf8574Backpack Backpack;
    std::uint16_t Pins = 0;
};

TLcdController::TLcdController(TComponent* owner, TComponentRole role)
    : TComponent(owner), role_(role), panel_(FindCharacterPanel("16x2"))
{
    Rebuild();
    if (role_ == TComponentRole::Live) {
        timer_ = new TTimer(this);
        timer_->SetInterval(kTickMs);
        timer_->SetEnabled(false);
        timer_->SetOnTimer([this](TObject*) { Tick(); });
    }
}

TLcdController::~TLcdController()
{
    if (timer_)
        timer_->SetEnabled(false);
    SetDisplay(nullptr);
}

void TLcdController::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == display_)
        display_ = nullptr;
}

void TLcdController::SetDisplay(TDotlume* display)
{
    if (display == display_)
        return;
    // A rehearsal's copy holds the link as a value: the display stays the real one's.
    if (role_ == TComponentRole::StandIn) {
        display_ = display;
        return;
    }
    if (display_) {
        if (display_->DotSource() == source_.get())
            display_->SetDotSource(nullptr);
        if (gaveLook_ && display_->Theme() == kPanelTheme)
            display_->SetTheme(Themes()[0].Name);
        gaveLook_ = false;
        RemoveFreeNotification(display_);
    }
    display_ = display;
    if (timer_)
        timer_->SetEnabled(display_ != nullptr);
    if (!display_)
        return;
    FreeNotification(display_);
    gaveLook_ = InClassicLook(*display_);
    if (gaveLook_)
        display_->SetTheme(kPanelTheme);
    FitDisplay();
    display_->SetDotSource(source_.get());
}

void TLcdController::SetPanel(std::string_view name)
{
    const TCharacterPanel* panel = FindCharacterPanel(name);
    if (!panel)
        throw EConvertError("unknown panel \"" + std::string(name) + "\" (one of " + CharacterPanelNames() + ")");
    if (panel == panel_)
        return;
    panel_ = panel;
    Rebuild();
}

void TLcdController::SetRom(TCharacterRom rom)
{
    if (rom == source_->Rom())
        return;
    source_->SetRom(rom);
    Rebuild();
}

void TLcdController::SetLines(std::vector<std::string> lines)
{
    lines_ = std::move(lines);
    Rebuild();
}

void TLcdController::SetCustomChars(std::vector<std::string> glyphs)
{
    if (glyphs.size() > 8)
        throw EConvertError("eight custom characters at most, " + std::to_string(glyphs.size()) + " given");
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        GlyphRows(glyphs[i], i);
    customChars_ = std::move(glyphs);
    Rebuild();
}

void TLcdController::SetCursor(bool on)
{
    cursor_ = on;
    Rebuild();
}

void TLcdController::SetBlink(bool on)
{
    blink_ = on;
    Rebuild();
}

void TLcdController::SetBacklight(bool on)
{
    backlight_ = on;
    ApplyBacklight();
}

void TLcdController::SetTrace(const std::string& name)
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
    // A description is read unattended (by the viewer on its main thread): never wait on a FIFO.
    std::vector<TTraceEvent> events = ReadEvents(file, fkRegularOnly);
    trace_ = name;
    traceFile_ = file;
    PlayEvents(std::move(events));
}

void TLcdController::SetPinMap(const std::string& map)
{
    if (!map.empty())
        VcdOptions(map);
    pinMap_ = map;
}

void TLcdController::SetBackpack(std::string_view map)
{
    std::string error;
    const std::optional<TPcf8574Map> parsed = TPcf8574Map::Parse(map, &error);
    if (!parsed)
        throw EConvertError(error);
    backpackMap_ = *parsed;
    Rebuild();
}

void TLcdController::PlayTraceFile(const std::string& path)
{
    std::vector<TTraceEvent> events = ReadEvents(path, fkAnyFile);
    traceFile_ = path;
    PlayEvents(std::move(events));
}

void TLcdController::PlayEvents(std::vector<TTraceEvent> events)
{
    events_ = std::move(events);
    Rebuild();
}

std::vector<TNanoseconds> TLcdController::EventTimes() const
{
    std::vector<TNanoseconds> times;
    for (const TTraceEvent& e : events_)
        times.push_back(e.TimeNs);
    std::sort(times.begin(), times.end());
    return times;
}

void TLcdController::AdvanceTo(TNanoseconds time)
{
    time = std::max(time, source_->Time());
    playback_->Player.PlayUntil(time, *playback_);
    const bool light = playback_->Backpack.Backlight();
    if (light != backpackLight_) {
        backpackLight_ = light;
        ApplyBacklight();
    }
    source_->SetTime(time);
}

std::string TLcdController::Resolve(const std::string& name) const
{
    return BesideDescription(*this, name);
}

std::vector<TTraceEvent> TLcdController::ReadEvents(const std::string& path, TFileKinds kinds) const
{
    const bool vcd = IsVcdPath(path);
    if (kinds == fkAnyFile)
        return vcd ? ReadVcdFile(path, VcdOptions(pinMap_)).Events : ReadTraceFile(path);
    const TFileText file = ReadWholeFile(path, vcd ? kMaxVcdSize : kMaxTraceSize, fkRegularOnly);
    if (file.Error != reNone) {
        const std::string why = file.Error == reNotRegular ? "is no regular file"
                                : file.Error == reDirectory ? "is a directory"
                                : file.Error == reTooLarge  ? "is larger than " + std::to_string(vcd ? kMaxVcdSize : kMaxTraceSize) + " bytes"
                                : file.Error == reOpen      ? std::string("cannot be opened: ") + std::strerror(file.Errno)
                                                            : std::string("cannot be read: ") + std::strerror(file.Errno);
        if (vcd)
            throw EVcdError(path, {}, why);
        throw ETraceError(path, 0, 0, why);
    }
    return vcd ? ReadVcd(file.Text, VcdOptions(pinMap_), path).Events : ReadTrace(file.Text, path);
}

// A new panel in its state at time 0, the trace from its start.
void TLcdController::Rebuild()
{
    const TCharacterRom rom = source_ ? source_->Rom() : TCharacterRom::A00;
    auto lcd = std::make_unique<TCharacterLcd>(*panel_, THd44780Options{250000});
    auto source = std::make_unique<TCharacterLcdSource>(*lcd, rom);
    auto playback = std::make_unique<TPlayback>(*lcd, events_, backpackMap_);
    if (display_ && display_->DotSource() == source_.get())
        display_->SetDotSource(nullptr);
    playback_ = std::move(playback);
    source_ = std::move(source);
    lcd_ = std::move(lcd);
    backpackLight_ = true;
    Program();
    source_->SetLightPercent(backlight_ ? 100 : kUnlitPercent);
    if (display_) {
        FitDisplay();
        display_->SetDotSource(source_.get());
    }
}

// Every controller set up at time 0, as firmware would: the datasheet's times are not waited
// for, so the warnings of instructions sent while busy are dropped.
void TLcdController::Program()
{
    const TCharacterPanel& panel = lcd_->Panel();
    const auto control = static_cast<std::uint8_t>(0x0C | (cursor_ ? 0x02 : 0) | (blink_ ? 0x01 : 0));
    for (int i = 0; i < lcd_->ControllerCount(); ++i) {
        THd44780& c = lcd_->Controller(i);
        c.Instruction(static_cast<std::uint8_t>(0x30 | (panel.Lines == lmTwoLines ? 0x08 : 0)), 0);
        c.Instruction(control, 0);
        c.Instruction(0x06, 0);
        c.Instruction(0x40, 0);
        for (std::size_t g = 0; g < 8; ++g)
            for (std::uint8_t row : g < customChars_.size() ? GlyphRows(customChars_[g], g) : std::array<std::uint8_t, 8>{})
                c.Data(row, 0);
    }
    for (int row = 0; row < panel.Rows && row < static_cast<int>(lines_.size()); ++row) {
        const std::vector<std::uint8_t> codes = RowCodes(lines_[static_cast<std::size_t>(row)], source_->Rom());
        for (int column = 0; column < panel.Columns && column < static_cast<int>(codes.size()); ++column) {
            const TPanelCell cell = panel.Cell(row, column);
            THd44780& c = lcd_->Controller(cell.Controller);
            c.Instruction(static_cast<std::uint8_t>(0x80 | cell.Address), 0);
            c.Data(codes[static_cast<std::size_t>(column)], 0);
        }
    }
    for (int i = 0; i < lcd_->ControllerCount(); ++i) {
        lcd_->Controller(i).Instruction(0x80, 0); // the cursor at home
        lcd_->Controller(i).ClearWarnings();
    }
}

// The display's size to the panel's dots at its own dot pitch and border.
void TLcdController::FitDisplay()
{
    if (!display_)
        return;
    const int pw = display_->PixelSize() == pixCustom ? display_->PixelWidth() : static_cast<int>(display_->PixelSize());
    const int ph = display_->PixelSize() == pixCustom ? display_->PixelHeight() : static_cast<int>(display_->PixelSize());
    const int spacing = display_->PixelSpacing(), border = display_->BorderSpace();
    const TDotSize dots = source_->Size();
    display_->SetBounds(display_->Left(), display_->Top(), dots.Columns * (pw + spacing) - spacing + 2 * border,
                        dots.Rows * (ph + spacing) - spacing + 2 * border);
}

void TLcdController::ApplyBacklight()
{
    const int light = backlight_ && backpackLight_ ? 100 : kUnlitPercent;
    if (light == source_->LightPercent())
        return;
    source_->SetLightPercent(light);
    if (display_)
        display_->Paint();
}

// The board's clock moved on: the trace plays to it, and the display repaints what changed.
void TLcdController::Tick()
{
    const TBoard* board = TBoard::Of(*this);
    const TNanoseconds now = board ? board->Now() * kMs : source_->Time() + kTickMs * kMs;
    const TNanoseconds before = source_->Time();
    AdvanceTo(now);
    bool blinked = false;
    for (int i = 0; i < lcd_->ControllerCount(); ++i)
        blinked = blinked || (lcd_->Controller(i).BlinkOn() && lcd_->Controller(i).NextBlinkEdge(before) <= now);
    if (display_ && (lcd_->ChangeCount() != shownChanges_ || blinked)) {
        shownChanges_ = lcd_->ChangeCount();
        display_->Paint();
    }
}

} // namespace dotlume::devices
