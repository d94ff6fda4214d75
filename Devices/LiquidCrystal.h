#pragma once
// The Arduino LiquidCrystal interface over a simulated character LCD, so that a sketch's display
// code builds on the PC: `using dotlume::arduino::LiquidCrystal;`. It drives the controllers
// through the parallel bus with the datasheet's initialisation and moves the model's clock as
// the library's delays on the board would: 1 us + 1 us + 100 us per enable pulse, 2 ms after
// clear and home, 50 ms before the initialisation.
//
// The pin constructors keep the sketch's wiring width (4 or 8 data lines) and ignore the pin
// numbers; they own a panel that begin() picks by size ("16x2" for begin(16, 2)). The other
// constructor drives a panel of the caller's, such as a board's. A 40x4 panel's two controllers
// are both initialised; setCursor chooses the one that holds the row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Devices/CharacterPanels.h"
#include "Devices/Hd44780Bus.h"

namespace dotlume::arduino {

using byte = std::uint8_t;

inline constexpr int DEC = 10;
inline constexpr int HEX = 16;
inline constexpr int OCT = 8;
inline constexpr int BIN = 2;

// The library's instruction constants, for sketches that pass them to command().
inline constexpr std::uint8_t LCD_CLEARDISPLAY = 0x01;
inline constexpr std::uint8_t LCD_RETURNHOME = 0x02;
inline constexpr std::uint8_t LCD_ENTRYMODESET = 0x04;
inline constexpr std::uint8_t LCD_DISPLAYCONTROL = 0x08;
inline constexpr std::uint8_t LCD_CURSORSHIFT = 0x10;
inline constexpr std::uint8_t LCD_FUNCTIONSET = 0x20;
inline constexpr std::uint8_t LCD_SETCGRAMADDR = 0x40;
inline constexpr std::uint8_t LCD_SETDDRAMADDR = 0x80;
inline constexpr std::uint8_t LCD_5x10DOTS = 0x04;
inline constexpr std::uint8_t LCD_5x8DOTS = 0x00;

class LiquidCrystal {
public:
    LiquidCrystal(std::uint8_t rs, std::uint8_t enable, std::uint8_t d0, std::uint8_t d1, std::uint8_t d2,
                  std::uint8_t d3, std::uint8_t d4, std::uint8_t d5, std::uint8_t d6, std::uint8_t d7);
    LiquidCrystal(std::uint8_t rs, std::uint8_t rw, std::uint8_t enable, std::uint8_t d0, std::uint8_t d1,
                  std::uint8_t d2, std::uint8_t d3, std::uint8_t d4, std::uint8_t d5, std::uint8_t d6,
                  std::uint8_t d7);
    LiquidCrystal(std::uint8_t rs, std::uint8_t rw, std::uint8_t enable, std::uint8_t d4, std::uint8_t d5,
                  std::uint8_t d6, std::uint8_t d7);
    LiquidCrystal(std::uint8_t rs, std::uint8_t enable, std::uint8_t d4, std::uint8_t d5, std::uint8_t d6,
                  std::uint8_t d7);
    // Drives lcd, which must outlive this object, from time start on.
    explicit LiquidCrystal(devices::TCharacterLcd& lcd, devices::TBusWiring wiring = devices::bw4Bit,
                           devices::TNanoseconds start = 0);
    ~LiquidCrystal();

    void begin(std::uint8_t cols, std::uint8_t rows, std::uint8_t charsize = LCD_5x8DOTS);
    void clear();
    void home();
    void setCursor(std::uint8_t col, std::uint8_t row);
    void setRowOffsets(int row0, int row1, int row2, int row3);
    void noDisplay();
    void display();
    void noCursor();
    void cursor();
    void noBlink();
    void blink();
    void scrollDisplayLeft();
    void scrollDisplayRight();
    void leftToRight();
    void rightToLeft();
    void autoscroll();
    void noAutoscroll();
    void createChar(std::uint8_t location, const std::uint8_t charmap[]);
    void command(std::uint8_t value);

    std::size_t write(std::uint8_t value);
    std::size_t write(const char* text);
    std::size_t write(const std::uint8_t* buffer, std::size_t size);

    std::size_t print(std::string_view text);
    std::size_t print(const char* text) { return print(std::string_view(text ? text : "")); }
    std::size_t print(const std::string& text) { return print(std::string_view(text)); }
    std::size_t print(char c) { return write(static_cast<std::uint8_t>(c)); }
    std::size_t print(unsigned char n, int base = DEC) { return print(static_cast<unsigned long>(n), base); }
    std::size_t print(int n, int base = DEC) { return print(static_cast<long>(n), base); }
    std::size_t print(unsigned int n, int base = DEC) { return print(static_cast<unsigned long>(n), base); }
    std::size_t print(long n, int base = DEC);
    std::size_t print(unsigned long n, int base = DEC);
    std::size_t print(long long n, int base = DEC);
    std::size_t print(unsigned long long n, int base = DEC);
    std::size_t print(double n, int digits = 2);
    std::size_t println() { return write("\r\n"); }
    template <typename... TArgs>
    std::size_t println(const TArgs&... args)
    {
        const std::size_t n = print(args...);
        return n + println();
    }

    // What the sketch drives, and the model's clock as the sketch's delays have moved it.
    devices::TCharacterLcd& Lcd() { return *lcd_; }
    devices::TNanoseconds Now() const { return now_; }
    // Moves the clock on, as the sketch's own delay() would.
    void Advance(devices::TNanoseconds duration) { now_ += duration; }

private:
    explicit LiquidCrystal(devices::TBusWiring wiring);
    void Attach(devices::TCharacterLcd& lcd);
    void Initialise();
    void Send(std::uint8_t value, devices::THd44780Register reg, std::uint16_t enables);
    void WriteBits(std::uint8_t bits, std::uint16_t enables);
    void PulseEnable(std::uint16_t pins, std::uint16_t enables);
    void Broadcast(std::uint8_t value) { Send(value, devices::rsInstruction, allEnables_); }
    void SendControl();
    void ChooseController(std::uint16_t enable);
    void SendEntryMode() { Broadcast(static_cast<std::uint8_t>(LCD_ENTRYMODESET | mode_)); }
    std::size_t PrintNumber(unsigned long long n, int base);

    devices::TBusWiring wiring_;
    std::unique_ptr<devices::TCharacterLcd> owned_;
    devices::TCharacterLcd* lcd_ = nullptr;
    std::unique_ptr<devices::TParallelBus> bus_;
    devices::TNanoseconds now_ = 0;
    std::uint16_t allEnables_ = devices::pinE;
    std::uint16_t current_ = devices::pinE; // the enable line of the controller setCursor chose
    std::uint8_t function_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t mode_ = 0;
    std::uint8_t lines_ = 1;
    int rowOffsets_[4] = {0x00, 0x40, 0x10, 0x50};
};

} // namespace dotlume::arduino
