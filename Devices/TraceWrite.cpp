// The trace writer: one line per event, a time where it changes, a device line where the device
// changes. What it writes, the reader reads back to the same events.

#include <algorithm>
#include <limits>

#include "Devices/Trace.h"

namespace dotlume {

namespace {

std::string Hex(std::uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int i = digits - 1; i >= 0; --i)
        s += kDigits[(value >> (4 * i)) & 15];
    return s;
}

class TTraceWriter {
public:
    explicit TTraceWriter(TTraceTimes times)
        : times_(times)
    {
    }
    std::string Run(const std::vector<TTraceEvent>& events);

private:
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw ETraceError("events", 0, 0, "event " + std::to_string(index_) + ": " + message);
    }
    void Bytes(const std::vector<std::uint8_t>& bytes);
    void Write(const TBusCommand& c);
    void Write(const TBusData& d);
    void Write(const TBusRead& r);
    void Write(const TPinChange& p);
    void Write(const TI2cTransfer& t);
    void Write(const TSpiTransfer& t);
    void Write(const TSpiLoad&) { out_ += "load"; }

    TTraceTimes times_;
    std::string out_;
    std::size_t index_ = 0;
};

std::string TTraceWriter::Run(const std::vector<TTraceEvent>& events)
{
    if (events.size() > kMaxTraceEvents)
        throw ETraceError("events", 0, 0, "more than " + std::to_string(kMaxTraceEvents) + " events");
    std::uint64_t now = 0;
    std::string device;
    for (index_ = 0; index_ < events.size(); ++index_) {
        const TTraceEvent& e = events[index_];
        if (e.TimeNs < now)
            Fail("its time " + FormatTraceTime(e.TimeNs) + " is before the one of the event before, " + FormatTraceTime(now));
        if (e.Device != device) {
            if (!e.Device.empty() && !IsTraceDeviceName(e.Device))
                Fail("'" + e.Device + "' is not a device name a trace can hold");
            device = e.Device;
            out_ += device.empty() ? "device\n" : "device " + device + "\n";
        }
        if (e.TimeNs != now && times_ == TTraceTimes::Absolute)
            out_ += '@' + FormatTraceTime(e.TimeNs) + ' ';
        else if (e.TimeNs != now)
            out_ += '+' + FormatTraceTime(e.TimeNs - now) + ' ';
        now = e.TimeNs;
        std::visit([this](const auto& payload) { Write(payload); }, e.Payload);
        out_ += '\n';
    }
    return std::move(out_);
}

void TTraceWriter::Bytes(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > kMaxEventBytes)
        Fail("a statement holds 1 to " + std::to_string(kMaxEventBytes) + " bytes, not " + std::to_string(bytes.size()));
    for (std::uint8_t b : bytes)
        out_ += ' ' + Hex(b, 2);
}

void TTraceWriter::Write(const TBusCommand& c)
{
    out_ += "cmd";
    Bytes(c.Bytes);
}

void TTraceWriter::Write(const TBusData& d)
{
    const bool printable = !d.Bytes.empty() && d.Bytes.size() <= kMaxEventBytes &&
                           std::all_of(d.Bytes.begin(), d.Bytes.end(), [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
    if (!printable) {
        out_ += "data";
        Bytes(d.Bytes);
        return;
    }
    out_ += "text \"";
    for (std::uint8_t b : d.Bytes) {
        if (b == '"' || b == '\\')
            out_ += '\\';
        out_ += static_cast<char>(b);
    }
    out_ += '"';
}

void TTraceWriter::Write(const TBusRead& r)
{
    if (r.Count == 0 || r.Count > kMaxReadCount)
        Fail("a read count is 1 to " + std::to_string(kMaxReadCount));
    out_ += r.Register == TReadRegister::Status ? "read status" : "read data";
    if (r.Count != 1)
        out_ += ' ' + std::to_string(r.Count);
}

void TTraceWriter::Write(const TPinChange& p)
{
    if (p.Levels.empty() || p.Levels.size() > kMaxEventPins)
        Fail("a pins statement holds 1 to " + std::to_string(kMaxEventPins) + " pins");
    out_ += "pins";
    for (const TPinLevel& level : p.Levels) {
        if (!IsTracePinName(level.Name))
            Fail("'" + level.Name + "' is not a pin name a trace can hold");
        if (level.Width == 0 || level.Width > 32 || (level.Width < 32 && (level.Value >> level.Width) != 0))
            Fail("the pin '" + level.Name + "' has a value wider than its " + std::to_string(level.Width) + " bits");
        out_ += ' ' + level.Name + '=';
        if (level.Width == 1) {
            out_ += level.Value ? '1' : '0';
        } else if (level.Width % 4 == 0) {
            out_ += Hex(level.Value, level.Width / 4);
        } else {
            out_ += "0b";
            for (int i = level.Width - 1; i >= 0; --i)
                out_ += ((level.Value >> i) & 1) ? '1' : '0';
        }
    }
}

void TTraceWriter::Write(const TI2cTransfer& t)
{
    const bool tenBit = t.Addressing == TI2cAddressing::Bits10;
    if (t.Address > (tenBit ? 0x3FF : 0x7F))
        Fail("the I2C address " + Hex(t.Address, 3) + " is wider than its addressing");
    if (t.Bytes.size() > kMaxEventBytes || (t.NackAt && *t.NackAt > t.Bytes.size()))
        Fail("an I2C transaction of " + std::to_string(t.Bytes.size()) + " bytes with a nack after them");
    out_ += "i2c";
    out_ += t.Start == TI2cStart::Repeated ? " restart" : "";
    out_ += tenBit ? " 10bit " + Hex(t.Address, 3) : ' ' + Hex(t.Address, 2);
    out_ += t.Direction == TI2cDirection::Read ? " read" : "";
    for (std::size_t i = 0; i <= t.Bytes.size(); ++i) {
        if (t.NackAt == i)
            out_ += " nack";
        if (i < t.Bytes.size())
            out_ += ' ' + Hex(t.Bytes[i], 2);
    }
}

void TTraceWriter::Write(const TSpiTransfer& t)
{
    const bool words = t.Word == TSpiWord::Bits16;
    if (words && t.Bytes.size() % 2 != 0)
        Fail("16-bit SPI words from an odd count of bytes");
    out_ += words ? "spi16" : "spi";
    out_ += t.Dc == TSpiDc::Command ? " dc=0" : t.Dc == TSpiDc::Data ? " dc=1" : "";
    if (!words) {
        Bytes(t.Bytes);
        return;
    }
    if (t.Bytes.empty() || t.Bytes.size() > kMaxEventBytes)
        Fail("a statement holds 1 to " + std::to_string(kMaxEventBytes / 2) + " words");
    for (std::size_t i = 0; i < t.Bytes.size(); i += 2)
        out_ += ' ' + Hex(static_cast<std::uint32_t>(t.Bytes[i] << 8 | t.Bytes[i + 1]), 4);
}

} // namespace

std::string WriteTrace(const std::vector<TTraceEvent>& events, TTraceTimes times) { return TTraceWriter(times).Run(events); }

} // namespace dotlume
