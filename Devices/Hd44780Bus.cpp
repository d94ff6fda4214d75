#include "Devices/Hd44780Bus.h"

#include <stdexcept>

namespace dotlume::devices {

namespace {

constexpr std::array<std::uint16_t, 2> EnablePins{pinE, pinE2};

std::uint8_t WiredMask(TBusWiring wiring) { return wiring == bw8Bit ? 0xFF : 0xF0; }

} // namespace

TParallelBus::TParallelBus(TBusWiring wiring, THd44780& first, THd44780* second)
    : wiring_(wiring), controllers_{&first, second}
{
}

void TParallelBus::SetPins(std::uint16_t pins, TNanoseconds time)
{
    const std::uint16_t before = pins_;
    pins_ = pins;
    for (int line = 0; line < 2; ++line) {
        const std::uint16_t e = EnablePins[line];
        if ((before ^ pins) & e)
            Edge(line, pins & e, time);
    }
}

void TParallelBus::Edge(int line, bool high, TNanoseconds time)
{
    THd44780* controller = controllers_[line];
    if (!controller)
        return;
    const THd44780Register reg = (pins_ & pinRs) ? rsData : rsInstruction;
    if (high) {
        if (pins_ & pinRw) {
            driven_ = controller->BusRead(reg, time);
            reading_ = line;
        }
        return;
    }
    if (reading_ == line) {
        reading_ = -1;
        return;
    }
    if (!(pins_ & pinRw))
        controller->BusWrite(reg, static_cast<std::uint8_t>(pins_ & WiredMask(wiring_)), time);
}

std::uint16_t TParallelBus::Pins() const
{
    if (reading_ < 0 || !(pins_ & pinRw))
        return pins_;
    const std::uint8_t wired = WiredMask(wiring_);
    return static_cast<std::uint16_t>((pins_ & ~wired) | (driven_ & wired));
}

std::string TPcf8574Map::Problem() const
{
    const std::array<std::uint8_t, 8> bits{Rs, Rw, E, Backlight, Data[0], Data[1], Data[2], Data[3]};
    unsigned used = 0;
    for (std::uint8_t bit : bits) {
        if (bit > 7)
            return "PCF8574 port bit " + std::to_string(bit) + " does not exist (0 to 7)";
        if (used & (1u << bit))
            return "PCF8574 port bit " + std::to_string(bit) + " is given to two signals";
        used |= 1u << bit;
    }
    return {};
}

TPcf8574Backpack::TPcf8574Backpack(THd44780& controller, TPcf8574Map map, std::uint8_t address)
    : map_(map), address_(address), bus_(bw4Bit, controller)
{
    if (const std::string problem = map_.Problem(); !problem.empty())
        throw std::invalid_argument(problem);
}

void TPcf8574Backpack::WriteByte(std::uint8_t port, TNanoseconds time)
{
    port_ = port;
    const auto bit = [port](std::uint8_t b) { return (port >> b) & 1u; };
    std::uint16_t pins = 0;
    pins |= bit(map_.Rs) ? pinRs : 0;
    pins |= bit(map_.Rw) ? pinRw : 0;
    pins |= bit(map_.E) ? pinE : 0;
    for (int i = 0; i < 4; ++i)
        pins |= static_cast<std::uint16_t>(bit(map_.Data[i]) << (4 + i));
    bus_.SetPins(pins, time);
}

std::uint8_t TPcf8574Backpack::ReadByte() const
{
    const std::uint8_t data = bus_.DataPins();
    std::uint8_t port = port_;
    for (int i = 0; i < 4; ++i)
        if (!((data >> (4 + i)) & 1))
            port = static_cast<std::uint8_t>(port & ~(1u << map_.Data[i]));
    return port;
}

} // namespace dotlume::devices
