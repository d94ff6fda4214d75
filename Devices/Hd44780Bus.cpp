#include "Devices/Hd44780Bus.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace dotlume::devices {

namespace {

constexpr std::array<std::uint16_t, 2> EnablePins{pinE, pinE2};

std::uint8_t WiredMask(TBusWiring wiring) { return wiring == bw8Bit ? 0xFF : 0xF0; }

// The signals of a backpack in the order of TPcf8574Map's fields.
constexpr std::array<std::string_view, 8> SignalNames{"RS", "RW", "E", "BL", "D4", "D5", "D6", "D7"};

std::array<std::uint8_t*, 8> Fields(TPcf8574Map& m)
{
    return {&m.Rs, &m.Rw, &m.E, &m.Backlight, &m.Data[0], &m.Data[1], &m.Data[2], &m.Data[3]};
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

int SignalIndex(std::string_view item)
{
    for (std::size_t i = 0; i < SignalNames.size(); ++i) {
        const std::string_view name = SignalNames[i];
        if (item.size() == name.size() &&
            std::equal(item.begin(), item.end(), name.begin(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<TPcf8574Map> Refuse(std::string* error, std::string reason)
{
    if (error)
        *error = "PCF8574 map: " + std::move(reason);
    return std::nullopt;
}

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

std::string TPcf8574Map::Text() const
{
    std::array<std::string_view, 8> onBit{};
    TPcf8574Map copy = *this;
    const auto fields = Fields(copy);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (*fields[i] < 8)
            onBit[*fields[i]] = SignalNames[i];
    std::string text;
    for (std::size_t bit = 0; bit < onBit.size(); ++bit)
        text += (bit ? "," : "") + std::string(onBit[bit].empty() ? "-" : onBit[bit]);
    return text;
}

std::optional<TPcf8574Map> TPcf8574Map::Parse(std::string_view text, std::string* error)
{
    TPcf8574Map map;
    const auto fields = Fields(map);
    std::array<int, 8> givenAt{-1, -1, -1, -1, -1, -1, -1, -1};
    int bit = 0;
    for (std::size_t start = 0; start <= text.size(); ++bit) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (bit >= 8)
            return Refuse(error, "more than eight items");
        const int signal = SignalIndex(item);
        if (signal < 0)
            return Refuse(error, "item " + std::to_string(bit + 1) + " \"" + std::string(item) +
                                     "\" is not one of RS, RW, E, BL, D4, D5, D6, D7");
        if (givenAt[signal] >= 0)
            return Refuse(error, std::string(SignalNames[signal]) + " is on P" + std::to_string(givenAt[signal]) +
                                     " and P" + std::to_string(bit));
        givenAt[signal] = bit;
        *fields[signal] = static_cast<std::uint8_t>(bit);
    }
    if (bit != 8)
        return Refuse(error, "eight items needed, one for each of P0..P7; " + std::to_string(bit) + " given");
    return map;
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
