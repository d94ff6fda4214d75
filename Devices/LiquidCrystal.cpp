#include "Devices/LiquidCrystal.h"

#include <algorithm>
#include <cmath>

namespace dotlume::arduino {

using namespace devices;

namespace {

constexpr TNanoseconds Us = 1000;

// A panel of cols x rows: the preset of that name, or one with the library's row offsets.
TCharacterPanel PanelFor(std::uint8_t cols, std::uint8_t rows)
{
    const std::string name = std::to_string(cols) + "x" + std::to_string(rows);
    if (const TCharacterPanel* preset = FindCharacterPanel(name))
        return *preset;
    TCharacterPanel panel;
    panel.Name = {};
    panel.Columns = std::clamp<std::uint8_t>(cols, 1, 80);
    panel.Rows = std::clamp<std::uint8_t>(rows, 1, 4);
    panel.Lines = panel.Rows > 1 ? lmTwoLines : lmOneLine;
    const std::uint8_t c = panel.Columns;
    panel.RowStarts = {TPanelRow{0, 0x00}, TPanelRow{0, 0x40}, TPanelRow{0, c}, TPanelRow{0, static_cast<std::uint8_t>(0x40 + c)}};
    return panel;
}

} // namespace

LiquidCrystal::LiquidCrystal(TBusWiring wiring) : wiring_(wiring)
{
    owned_ = std::make_unique<TCharacterLcd>(*FindCharacterPanel("16x2"));
    Attach(*owned_);
}

LiquidCrystal::LiquidCrystal(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                             std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
    : LiquidCrystal(bw8Bit)
{
}

LiquidCrystal::LiquidCrystal(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                             std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
    : LiquidCrystal(bw8Bit)
{
}

LiquidCrystal::LiquidCrystal(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                             std::uint8_t)
    : LiquidCrystal(bw4Bit)
{
}

LiquidCrystal::LiquidCrystal(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
    : LiquidCrystal(bw4Bit)
{
}

LiquidCrystal::LiquidCrystal(TCharacterLcd& lcd, TBusWiring wiring, TNanoseconds start) : wiring_(wiring), now_(start)
{
    Attach(lcd);
}

LiquidCrystal::~LiquidCrystal() = default;

void LiquidCrystal::Attach(TCharacterLcd& lcd)
{
    lcd_ = &lcd;
    THd44780* second = lcd.ControllerCount() > 1 ? &lcd.Controller(1) : nullptr;
    bus_ = std::make_unique<TParallelBus>(wiring_, lcd.Controller(0), second);
    allEnables_ = second ? (pinE | pinE2) : pinE;
    current_ = pinE;
}

void LiquidCrystal::begin(std::uint8_t cols, std::uint8_t rows, std::uint8_t charsize)
{
    if (owned_ && (owned_->Panel().Columns != cols || owned_->Panel().Rows != rows)) {
        owned_ = std::make_unique<TCharacterLcd>(PanelFor(cols, rows), THd44780Options{}, now_);
        Attach(*owned_);
    }
    lines_ = std::max<std::uint8_t>(rows, 1);
    function_ = static_cast<std::uint8_t>((wiring_ == bw8Bit ? 0x10 : 0) | (lines_ > 1 ? 0x08 : 0) |
                                          (charsize != LCD_5x8DOTS && lines_ == 1 ? LCD_5x10DOTS : 0));
    setRowOffsets(0x00, 0x40, cols, 0x40 + cols);
    // The controller needs more than 40 ms after power rises above 2.7 V.
    now_ += 50000 * Us;
    bus_->SetPins(0, now_);
    Initialise();
    control_ = 0x04;
    current_ = pinE;
    SendControl();
    clear();
    mode_ = 0x02;
    SendEntryMode();
}

void LiquidCrystal::Initialise()
{
    if (wiring_ == bw4Bit) {
        // Three 8-bit function sets, then 4-bit: whatever state the controller was in.
        WriteBits(0x03, allEnables_);
        now_ += 4500 * Us;
        WriteBits(0x03, allEnables_);
        now_ += 4500 * Us;
        WriteBits(0x03, allEnables_);
        now_ += 150 * Us;
        WriteBits(0x02, allEnables_);
    } else {
        Broadcast(static_cast<std::uint8_t>(LCD_FUNCTIONSET | function_));
        now_ += 4500 * Us;
        Broadcast(static_cast<std::uint8_t>(LCD_FUNCTIONSET | function_));
        now_ += 150 * Us;
        Broadcast(static_cast<std::uint8_t>(LCD_FUNCTIONSET | function_));
    }
    Broadcast(static_cast<std::uint8_t>(LCD_FUNCTIONSET | function_));
}

void LiquidCrystal::PulseEnable(std::uint16_t pins, std::uint16_t enables)
{
    bus_->SetPins(pins, now_);
    now_ += 1 * Us;
    bus_->SetPins(static_cast<std::uint16_t>(pins | enables), now_);
    now_ += 1 * Us;
    bus_->SetPins(pins, now_);
    now_ += 100 * Us;
}

void LiquidCrystal::WriteBits(std::uint8_t bits, std::uint16_t enables)
{
    PulseEnable(static_cast<std::uint16_t>((bits & 0x0F) << 4), enables);
}

void LiquidCrystal::Send(std::uint8_t value, THd44780Register reg, std::uint16_t enables)
{
    const std::uint16_t rs = reg == rsData ? pinRs : 0;
    if (wiring_ == bw8Bit) {
        PulseEnable(static_cast<std::uint16_t>(rs | value), enables);
        return;
    }
    PulseEnable(static_cast<std::uint16_t>(rs | (value & 0xF0)), enables);
    PulseEnable(static_cast<std::uint16_t>(rs | ((value & 0x0F) << 4)), enables);
}

void LiquidCrystal::SendControl()
{
    Send(static_cast<std::uint8_t>(LCD_DISPLAYCONTROL | control_), rsInstruction, current_);
    // Only the chosen controller of a two-controller panel shows a cursor.
    if (const std::uint16_t others = allEnables_ & ~current_)
        Send(static_cast<std::uint8_t>(LCD_DISPLAYCONTROL | (control_ & 0x04)), rsInstruction, others);
}

// Clear and home leave the cursor on the first row, which the first controller holds.
void LiquidCrystal::clear()
{
    Broadcast(LCD_CLEARDISPLAY);
    now_ += 2000 * Us;
    ChooseController(pinE);
}

void LiquidCrystal::home()
{
    Broadcast(LCD_RETURNHOME);
    now_ += 2000 * Us;
    ChooseController(pinE);
}

void LiquidCrystal::ChooseController(std::uint16_t enable)
{
    if (enable == current_)
        return;
    current_ = enable;
    SendControl();
}

void LiquidCrystal::setRowOffsets(int row0, int row1, int row2, int row3)
{
    rowOffsets_[0] = row0;
    rowOffsets_[1] = row1;
    rowOffsets_[2] = row2;
    rowOffsets_[3] = row3;
}

void LiquidCrystal::setCursor(std::uint8_t col, std::uint8_t row)
{
    row = std::min<std::uint8_t>(row, 3);
    row = std::min<std::uint8_t>(row, static_cast<std::uint8_t>(lines_ - 1));
    int address = col + rowOffsets_[row];
    if (lcd_->ControllerCount() > 1) {
        const TPanelRow start = lcd_->Panel().RowStarts[row];
        address = col + start.Address;
        ChooseController(start.Controller ? pinE2 : pinE);
    }
    Send(static_cast<std::uint8_t>(LCD_SETDDRAMADDR | (address & 0x7F)), rsInstruction, current_);
}

void LiquidCrystal::noDisplay() { control_ &= ~0x04; SendControl(); }
void LiquidCrystal::display() { control_ |= 0x04; SendControl(); }
void LiquidCrystal::noCursor() { control_ &= ~0x02; SendControl(); }
void LiquidCrystal::cursor() { control_ |= 0x02; SendControl(); }
void LiquidCrystal::noBlink() { control_ &= ~0x01; SendControl(); }
void LiquidCrystal::blink() { control_ |= 0x01; SendControl(); }
void LiquidCrystal::scrollDisplayLeft() { Broadcast(LCD_CURSORSHIFT | 0x08); }
void LiquidCrystal::scrollDisplayRight() { Broadcast(LCD_CURSORSHIFT | 0x08 | 0x04); }
void LiquidCrystal::leftToRight() { mode_ |= 0x02; SendEntryMode(); }
void LiquidCrystal::rightToLeft() { mode_ &= ~0x02; SendEntryMode(); }
void LiquidCrystal::autoscroll() { mode_ |= 0x01; SendEntryMode(); }
void LiquidCrystal::noAutoscroll() { mode_ &= ~0x01; SendEntryMode(); }

void LiquidCrystal::createChar(std::uint8_t location, const std::uint8_t charmap[])
{
    location &= 0x07;
    Broadcast(static_cast<std::uint8_t>(LCD_SETCGRAMADDR | (location << 3)));
    for (int i = 0; i < 8; ++i)
        Send(charmap[i], rsData, allEnables_);
}

void LiquidCrystal::command(std::uint8_t value) { Send(value, rsInstruction, current_); }

std::size_t LiquidCrystal::write(std::uint8_t value)
{
    Send(value, rsData, current_);
    return 1;
}

std::size_t LiquidCrystal::write(const char* text)
{
    return text ? print(std::string_view(text)) : 0;
}

std::size_t LiquidCrystal::write(const std::uint8_t* buffer, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        write(buffer[i]);
    return buffer ? size : 0;
}

std::size_t LiquidCrystal::print(std::string_view text)
{
    for (char c : text)
        write(static_cast<std::uint8_t>(c));
    return text.size();
}

std::size_t LiquidCrystal::print(long n, int base) { return print(static_cast<long long>(n), base); }

std::size_t LiquidCrystal::print(unsigned long n, int base)
{
    return print(static_cast<unsigned long long>(n), base);
}

std::size_t LiquidCrystal::print(long long n, int base)
{
    if (base == 0)
        return write(static_cast<std::uint8_t>(n));
    if (base == 10 && n < 0)
        return write('-') + PrintNumber(0ull - static_cast<unsigned long long>(n), 10);
    // Other bases show a board's 32-bit long in two's complement.
    if (n < 0 && n >= INT32_MIN)
        return PrintNumber(static_cast<std::uint32_t>(n), base);
    return PrintNumber(static_cast<unsigned long long>(n), base);
}

std::size_t LiquidCrystal::print(unsigned long long n, int base)
{
    if (base == 0)
        return write(static_cast<std::uint8_t>(n));
    return PrintNumber(n, base);
}

std::size_t LiquidCrystal::PrintNumber(unsigned long long n, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    char digits[64];
    int count = 0;
    do {
        const int digit = static_cast<int>(n % static_cast<unsigned>(base));
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        n /= static_cast<unsigned>(base);
    } while (n != 0);
    for (int i = count - 1; i >= 0; --i)
        write(static_cast<std::uint8_t>(digits[i]));
    return static_cast<std::size_t>(count);
}

std::size_t LiquidCrystal::print(double n, int digits)
{
    if (std::isnan(n))
        return print("nan");
    if (std::isinf(n))
        return print("inf");
    // What fits an unsigned 32-bit long after rounding.
    if (n > 4294967040.0 || n < -4294967040.0)
        return print("ovf");
    std::size_t count = 0;
    if (n < 0.0) {
        count += write('-');
        n = -n;
    }
    const int places = static_cast<std::uint8_t>(digits);
    n += 0.5 / std::pow(10.0, places);
    const auto whole = static_cast<std::uint32_t>(n);
    double rest = n - whole;
    count += PrintNumber(whole, 10);
    if (places > 0)
        count += write('.');
    for (int i = 0; i < places; ++i) {
        rest *= 10.0;
        const int digit = std::min(static_cast<int>(rest), 9);
        count += write(static_cast<std::uint8_t>('0' + digit));
        rest -= digit;
    }
    return count;
}

} // namespace dotlume::arduino
