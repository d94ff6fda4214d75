#pragma once
// Traces: timed bus events for one or several devices, as a text file people write by hand and
// tools save. One statement a line; a word that begins with '#' starts a comment; blank lines are
// fine.
//
//   # a 16x2 LCD woken up, then an OLED on I2C and a MAX7219 chain of two
//   device lcd
//   @15ms  cmd 0x38                  # an absolute time, then the statement at it
//   +40us  cmd 0x0C 0x06
//          text "Hi\x21"             # data bytes from a string
//   +2ms   pins RS=0 RW=0 E=1 D=0x38 # pin levels; the model maps the names
//   oled:  i2c 0x3C 0x00 0xAE 0xD5   # a prefix names the device of this line only
//   device leds
//   @20ms  spi16 0x0C01 0x0C01 load  # two 16-bit words shifted, then LOAD latched
//   +1ms                             # a wait
//
// Times: '@T' is absolute, '+T' waits from the time of the line before; a line without one is at
// that same time. T is a decimal number with an optional fraction and a unit, ns, us, ms or s
// (microseconds when none is given), a whole number of nanoseconds (`12.5ms`, `+1.52ms`, `+450ns`).
// Times never go back. The first line is at time 0.
//
// Devices: `device NAME` names the device of the lines after it, `device` alone goes back to the
// unnamed one (""); `NAME:` before a statement names it for that line. A name is a letter or '_'
// then letters, digits, '_', '-' or '.'; a pin name may also hold '#', '/', '[' and ']'.
//
// Statements (a byte is 0x.., 0b.. or decimal, 0 to 255):
//   cmd B...               controller instructions (a character LCD's RS=0 writes)
//   data B...              data bytes (RS=1 writes)
//   text "..."             data bytes of printable ASCII; escapes \\ \" \n \r \t \0 \xHH
//   read status|data [N]   N reads (1 when left out) of the busy flag and address, or of data
//   pins NAME=V...         pin levels: V is 0 or 1 for a pin, or a bus value in hex or binary,
//                          its width the number of digits (D=0x38: 8 bits, D=0b0011: 4 bits)
//   i2c [restart] [10bit] A [read] B... [nack]
//                          one transaction: start, address A (7 bits, or 10 with `10bit`), the
//                          bytes written (or read back with `read`), stop. `nack` after the
//                          address or a byte marks it not acknowledged (once a line); `restart`
//                          begins with a repeated start, the line before ending without stop.
//   spi [dc=0|dc=1] B... [load]
//                          bytes shifted out, the D/C line low (command) or high (data) if given
//   spi16 [dc=0|dc=1] W... [load]
//                          16-bit words, most significant byte first (MAX7219 register words)
//   load                   the LOAD or CS line rises: a MAX7219 chain latches its words
//
// Reading is strict: the first bad line raises ETraceError with its line, column and what is
// wrong, and no events are returned.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/SysUtils.h"

namespace dotlume {

// Controller instructions, one byte each.
struct TBusCommand {
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TBusCommand&) const = default;
};

// Data bytes.
struct TBusData {
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TBusData&) const = default;
};

enum class TReadRegister : std::uint8_t { Status, Data };

// Reads by the host: the busy flag and address, or data.
struct TBusRead {
    TReadRegister Register = TReadRegister::Status;
    std::uint32_t Count = 1;
    bool operator==(const TBusRead&) const = default;
};

// The level of one pin (Width 1, Value 0 or 1) or of a bus of Width pins, its pin 0 in bit 0.
struct TPinLevel {
    std::string Name;
    std::uint32_t Value = 0;
    std::uint8_t Width = 1;
    bool operator==(const TPinLevel&) const = default;
};

// Pins that change together, in the order written.
struct TPinChange {
    std::vector<TPinLevel> Levels;
    bool operator==(const TPinChange&) const = default;
};

enum class TI2cAddressing : std::uint8_t { Bits7, Bits10 };
enum class TI2cDirection : std::uint8_t { Write, Read };
enum class TI2cStart : std::uint8_t { Start, Repeated };

// One I2C transaction: a start, the address, the bytes and, unless the next one begins with a
// repeated start, a stop.
struct TI2cTransfer {
    std::uint16_t Address = 0;
    TI2cAddressing Addressing = TI2cAddressing::Bits7;
    TI2cDirection Direction = TI2cDirection::Write;
    TI2cStart Start = TI2cStart::Start;
    std::vector<std::uint8_t> Bytes;
    // The byte that was not acknowledged: 0 the address, i + 1 Bytes[i]. A read's last byte,
    // which the host does not acknowledge by rule, is not marked.
    std::optional<std::size_t> NackAt;
    bool operator==(const TI2cTransfer&) const = default;
};

// The D/C line of a 4-wire SPI display: low for commands, high for data, or not given.
enum class TSpiDc : std::uint8_t { None, Command, Data };
// How the bytes were written: bytes, or 16-bit words most significant byte first.
enum class TSpiWord : std::uint8_t { Bits8, Bits16 };

// Bytes shifted out on SPI, in order (a 16-bit word as its high byte, then its low byte).
struct TSpiTransfer {
    TSpiDc Dc = TSpiDc::None;
    TSpiWord Word = TSpiWord::Bits8;
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TSpiTransfer&) const = default;
};

// The LOAD (or CS) line rises after a shift.
struct TSpiLoad {
    bool operator==(const TSpiLoad&) const = default;
};

using TTracePayload = std::variant<TBusCommand, TBusData, TBusRead, TPinChange, TI2cTransfer, TSpiTransfer, TSpiLoad>;

// What a payload is, in the order of TTracePayload's alternatives.
enum class TTraceKind : std::uint8_t { Command, Data, Read, Pins, I2c, Spi, Load };

struct TTraceEvent {
    std::uint64_t TimeNs = 0;
    std::string Device;
    TTracePayload Payload;
    // The line it came from (trace or VCD), 0 when made in code.
    std::uint32_t Line = 0;

    TTraceKind Kind() const { return static_cast<TTraceKind>(Payload.index()); }
    // Equal events: the same time, device and payload, wherever they came from.
    bool operator==(const TTraceEvent& other) const
    {
        return TimeNs == other.TimeNs && Device == other.Device && Payload == other.Payload;
    }
};

// A trace that cannot be read: "trace.txt:12:7: 'E=2' is not 0 or 1".
class ETraceError : public Exception {
public:
    ETraceError(std::string source, std::uint32_t line, std::uint32_t column, std::string message);
    const std::string& Source() const { return source_; }
    std::uint32_t Line() const { return line_; }
    // 1-based, in bytes; 0 for what concerns the whole file.
    std::uint32_t Column() const { return column_; }
    // What is wrong, without the place.
    const std::string& Message() const { return message_; }

private:
    std::string source_;
    std::uint32_t line_;
    std::uint32_t column_;
    std::string message_;
};

// Limits: larger inputs are refused with an ETraceError, never read in part.
constexpr std::size_t kMaxTraceSize = 64u << 20;
constexpr std::size_t kMaxTraceLine = 1u << 20;
constexpr std::size_t kMaxTraceEvents = 1u << 22;
constexpr std::size_t kMaxEventBytes = 1u << 16;
constexpr std::size_t kMaxEventPins = 256;
constexpr std::size_t kMaxTraceName = 64;
constexpr std::uint32_t kMaxReadCount = 1u << 16;

// Every event of text, in order; source names the text in errors.
std::vector<TTraceEvent> ReadTrace(std::string_view text, std::string_view source = "trace");
// The events of a file; errors name the file.
std::vector<TTraceEvent> ReadTraceFile(const std::string& path);

// How a writer gives times: each as '@T', or as a wait '+T' after the one before.
enum class TTraceTimes : std::uint8_t { Absolute, Waits };

// The events as trace text that ReadTrace reads back to the same events, a time where it changes
// and a device line where the device does. Times must not go back and names must be ones a trace
// can hold; otherwise ETraceError (source "events", line 0, column 0, the event's index in the
// message).
std::string WriteTrace(const std::vector<TTraceEvent>& events, TTraceTimes times = TTraceTimes::Absolute);

// A time as a trace writes it, in the largest unit that leaves a whole part: "12.5ms", "450ns".
std::string FormatTraceTime(std::uint64_t ns);

// True for names a trace can hold for devices and pins.
bool IsTraceDeviceName(std::string_view name);
bool IsTracePinName(std::string_view name);

} // namespace dotlume
