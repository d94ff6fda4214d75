#pragma once
// The wires between a host and HD44780U controllers: the parallel interface at pin level (RS,
// R/W, E, D0..D7; a write latched on the falling edge of E, a read driven while E is high), with
// a second enable line for panels that carry two controllers, and the PCF8574 I2C backpack,
// whose port bits drive those pins.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Devices/Hd44780.h"

namespace dotlume::devices {

// The parallel pins as one mask.
enum THd44780Pin : std::uint16_t {
    pinD0 = 1u << 0, pinD1 = 1u << 1, pinD2 = 1u << 2, pinD3 = 1u << 3,
    pinD4 = 1u << 4, pinD5 = 1u << 5, pinD6 = 1u << 6, pinD7 = 1u << 7,
    pinRs = 1u << 8, pinRw = 1u << 9, pinE = 1u << 10, pinE2 = 1u << 11,
};
inline constexpr std::uint16_t DataPinsMask = 0xFF;

// Which data pins are wired: all eight, or D7..D4 with D3..D0 left low.
enum TBusWiring : std::uint8_t { bw8Bit, bw4Bit };

class TParallelBus {
public:
    // E drives the first controller, E2 the second (if any). Both must outlive the bus.
    TParallelBus(TBusWiring wiring, THd44780& first, THd44780* second = nullptr);

    // The host sets every pin at once; edges of E and E2 run the transfers.
    void SetPins(std::uint16_t pins, TNanoseconds time);
    // The pins as the host reads them: the data lines carry the controller's output during a read.
    std::uint16_t Pins() const;
    std::uint8_t DataPins() const { return static_cast<std::uint8_t>(Pins() & DataPinsMask); }
    TBusWiring Wiring() const { return wiring_; }

private:
    void Edge(int line, bool high, TNanoseconds time);

    TBusWiring wiring_;
    std::array<THd44780*, 2> controllers_;
    std::uint16_t pins_ = 0;
    std::uint8_t driven_ = 0;
    int reading_ = -1; // the controller driving the data lines, or -1
};

// The port bit (0..7) of each signal of a PCF8574 backpack.
struct TPcf8574Map {
    std::uint8_t Rs = 0;
    std::uint8_t Rw = 1;
    std::uint8_t E = 2;
    std::uint8_t Backlight = 3;
    std::array<std::uint8_t, 4> Data{4, 5, 6, 7}; // D4..D7

    // Empty when every bit is 0..7 and used once; otherwise what is wrong.
    std::string Problem() const;
    // The signals on P0..P7, comma-separated: "RS,RW,E,BL,D4,D5,D6,D7" for the default map.
    std::string Text() const;
    // Text()'s form, any case, spaces allowed around items; nothing and a reason in error when
    // the text does not name each of the eight signals once.
    static std::optional<TPcf8574Map> Parse(std::string_view text, std::string* error = nullptr);
};

class TPcf8574Backpack {
public:
    // Throws std::invalid_argument with the map's problem. The controller must outlive it.
    explicit TPcf8574Backpack(THd44780& controller, TPcf8574Map map = {}, std::uint8_t address = 0x27);

    // One data byte written to the expander's port.
    void WriteByte(std::uint8_t port, TNanoseconds time);
    // The port as an I2C read returns it: quasi-bidirectional, so a line the controller pulls
    // low reads low.
    std::uint8_t ReadByte() const;
    std::uint8_t Port() const { return port_; }
    bool Backlight() const { return (port_ >> map_.Backlight) & 1; }
    std::uint8_t Address() const { return address_; }
    const TPcf8574Map& Map() const { return map_; }
    TParallelBus& Bus() { return bus_; }

private:
    TPcf8574Map map_;
    std::uint8_t address_;
    TParallelBus bus_;
    std::uint8_t port_ = 0xFF; // a PCF8574 powers up with its port high
};

} // namespace dotlume::devices
