#pragma once
// Value Change Dump files (IEEE 1364), as logic analysers and simulators write them, read into
// the events of a trace (Devices/Trace.h).
//
// A pin map names the signals to read and the pins they become:
//
//   TVcdOptions options;
//   options.Pins = {{"top.lcd.RS", "RS"}, {"E", "E"}, {"top.lcd.data", "D0..D7"}, {"top.bus[4]", "B4"}};
//   TVcdCapture capture = ReadVcd(text, options, "capture.vcd");
//
// A signal is named by its scopes and reference joined with '.' ("top.lcd.E"), or by its
// reference alone where only one signal has it ("E"). A whole signal becomes one pin, or a bus
// of as many pins as it has bits (at most 32); "name[i]" picks bit i of a vector, numbered as
// its declaration's range ([7:0], [0:7]) or from 0 at the right without one. A pin range
// "D0..D7" (or "D4..D7") makes each bit of a vector a pin of its own, bit 0 the first.
//
// What comes out, by TVcdOptions::Decode:
//   Pins: one TPinChange per time stamp at which a mapped pin changed, holding the pins that
//         did (all of them, the first time), in the order of the pin map.
//   I2c:  the transactions of the pins SDA and SCL: start, address (7 or 10 bits), bytes,
//         acknowledges, repeated start or stop; each event at the time of its start.
//   Spi:  the bytes of SCLK and MOSI, with CS (active low, optional; a MAX7219's LOAD) and DC
//         (optional, sampled with each byte's last bit), most significant bit first; an event
//         holds the bytes of one CS frame and one DC level, at its first bit's clock edge, and a
//         TSpiLoad follows each rise of CS unless SpiLoad says otherwise.
// The decoders see one level per pin and time stamp: the last value written at it.
//
// Times: a time stamp is converted to nanoseconds by $timescale (1, 10 or 100 s, ms, us, ns,
// ps or fs; 1 ns when the file has none), parts of a nanosecond dropped.
//
// Values: x and z of a mapped signal read as 0, with one warning per pin; real values (r...)
// of signals not in the map are skipped, and refused for mapped ones. Bus errors (a stop in the
// middle of a byte, a capture cut inside a transaction) are warnings; the whole bytes before
// them are kept. A file that breaks the format, a name the map does not find and times that go
// back raise EVcdError with the line and time stamp: nothing is returned.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/Trace.h"

namespace dotlume {

struct TVcdPin {
    std::string Signal;
    std::string Pin;
};

enum class TVcdDecode : std::uint8_t { Pins, I2c, Spi };
// Clock polarity and phase: mode 0 and 3 sample on the rising edge of SCLK, 1 and 2 on the
// falling one.
enum class TSpiMode : std::uint8_t { Mode0, Mode1, Mode2, Mode3 };
enum class TSpiLoadEvents : std::uint8_t { OnCsRise, None };

struct TVcdOptions {
    std::vector<TVcdPin> Pins;
    // The device of every event.
    std::string Device;
    TVcdDecode Decode = TVcdDecode::Pins;
    TSpiMode SpiMode = TSpiMode::Mode0;
    TSpiLoadEvents SpiLoad = TSpiLoadEvents::OnCsRise;
};

// A place in a VCD file: its line and, past the header, the time stamp as written and in
// nanoseconds.
struct TVcdPlace {
    std::uint32_t Line = 0;
    std::optional<std::uint64_t> Stamp;
    std::uint64_t TimeNs = 0;
    bool operator==(const TVcdPlace&) const = default;
};

// "capture.vcd:40 (#1200 = 1200 ns)", or "capture.vcd:12" in the header.
std::string FormatVcdPlace(std::string_view source, const TVcdPlace& place);

struct TVcdWarning {
    TVcdPlace Place;
    std::string Message;
};

struct TVcdCapture {
    std::vector<TTraceEvent> Events;
    // The first kMaxVcdWarnings warnings, and how many there were in all.
    std::vector<TVcdWarning> Warnings;
    std::size_t WarningCount = 0;
};

// A VCD file or pin map that cannot be read: "capture.vcd:40 (#1200 = 1200 ns): unknown
// identifier '%'".
class EVcdError : public Exception {
public:
    EVcdError(std::string source, TVcdPlace place, std::string message);
    const std::string& Source() const { return source_; }
    // Line 0 for the pin map and what concerns the whole file.
    const TVcdPlace& Place() const { return place_; }
    const std::string& Message() const { return message_; }

private:
    std::string source_;
    TVcdPlace place_;
    std::string message_;
};

constexpr std::size_t kMaxVcdSize = 256u << 20;
constexpr std::size_t kMaxVcdSignals = 1u << 20;
constexpr std::uint32_t kMaxVcdSignalBits = 1u << 16;
constexpr std::size_t kMaxVcdScopeDepth = 256;
constexpr std::size_t kMaxVcdWarnings = 100;

TVcdCapture ReadVcd(std::string_view text, const TVcdOptions& options, std::string_view source = "capture.vcd");
TVcdCapture ReadVcdFile(const std::string& path, const TVcdOptions& options);

} // namespace dotlume
