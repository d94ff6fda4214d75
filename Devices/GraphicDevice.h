#pragma once
// What the graphic controller models share: the bus's data/command line, warnings as values,
// the I2C control-byte framing of the OLED controllers, and the visible picture they give.
//
// Time is the caller's clock in nanoseconds (uint64_t). Every bus call takes the time of its
// byte; a time earlier than the last one is taken as the last one, with a warning.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace dotlume::devices {

// The D/C# line (4-wire SPI, parallel buses) or the D/C# bit of an I2C control byte.
enum class TDataCommand : std::uint8_t { Command, Data };

enum class TDeviceWarningCode : std::uint8_t {
    UnknownCommand,      // a command byte the datasheet does not list; ignored
    TruncatedCommand,    // a multi-byte command cut short by data, a reset or the end
    InvalidArgument,     // an argument outside the datasheet's range; the command is ignored
    RamAccessDuringScroll, // the datasheet forbids RAM writes while scrolling
    ScrollSetupWhileActive, // the datasheet forbids changing the scroll while it runs
    I2cOtherAddress,     // a transfer to another address; ignored
    I2cRead,             // a read transfer, which the model does not answer
    I2cByteOutsideTransfer, // a byte with no START before it; ignored
    TimeWentBack,        // a bus time before the previous one; the previous one is used
    DecodeModeRefused,   // MAX7219 Code B decode on an LED-matrix module
    LoadMisaligned,      // MAX7219 LOAD after a bit count that is not 16 per module
};

// One warning: what, where (the model's bus byte index and the bus time) and the values.
struct TDeviceWarning {
    TDeviceWarningCode Code;
    std::uint64_t ByteIndex = 0; // bus bytes the model had received before (MAX7219: words latched)
    std::uint64_t TimeNs = 0;
    std::uint8_t Command = 0; // the command or register concerned
    std::uint32_t Value = 0;  // the offending byte, argument, address or bit count
    std::string Message() const;
};

// Warnings kept in order up to a cap (the rest only counted), each also passed to a handler.
class TDeviceWarnings {
public:
    static constexpr std::size_t kKept = 256;
    using THandler = std::function<void(const TDeviceWarning&)>;

    void Add(const TDeviceWarning& w);
    void SetHandler(THandler handler) { Handler = std::move(handler); }
    const std::vector<TDeviceWarning>& Kept() const { return List; }
    std::uint64_t Count() const { return Total; }
    void Clear();

private:
    std::vector<TDeviceWarning> List;
    std::uint64_t Total = 0;
    THandler Handler;
};

// The I2C write transfer of the OLED controllers: START, the address byte (7-bit address and
// R/W#), then control bytes (Co, D/C#) each followed by one byte (Co = 1) or by every byte up
// to STOP (Co = 0).
class TI2cFraming {
public:
    enum class TStep : std::uint8_t { None, Byte, OtherAddress, Read, OutsideTransfer };

    explicit TI2cFraming(std::uint8_t address) : Address(address) {}
    void Start() { Phase = TPhase::AddressByte; }
    void Stop() { Phase = TPhase::Idle; }
    // The step for one byte of the transfer; on Byte, dc says where it goes.
    TStep Feed(std::uint8_t byte, TDataCommand& dc);
    bool Acknowledges() const { return Phase != TPhase::Idle && Phase != TPhase::Ignored; }

private:
    enum class TPhase : std::uint8_t { Idle, AddressByte, Control, Single, Stream, Ignored };
    std::uint8_t Address;
    TPhase Phase = TPhase::Idle;
    TDataCommand Target = TDataCommand::Command;
};

// A picture of dots, row-major, one byte a dot: 0 unlit up to MaxLevel fully lit.
struct TDotPicture {
    int Width = 0;
    int Height = 0;
    int MaxLevel = 1;
    std::vector<std::uint8_t> Levels;

    void Resize(int width, int height, int maxLevel);
    std::uint8_t At(int x, int y) const { return Levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)]; }
    // One bit a dot, lit = 1: rows of (Width + 7) / 8 bytes, the leftmost dot in the MSB.
    std::vector<std::uint8_t> PackedBits() const;
    // Rows of '#' (lit at any level) and '.'; for tests and logs.
    std::vector<std::string> Ascii() const;
};

// Keeps bus times monotonic, warning when one goes back.
struct TBusClock {
    std::uint64_t LastNs = 0;
    std::uint64_t Bytes = 0;
    // The time to use for a byte at t.
    std::uint64_t Take(std::uint64_t t, TDeviceWarnings& warnings);
};

// A command byte and the argument bytes it still waits for, as the datasheets count them.
struct TCommandAssembly {
    static constexpr int kMaxArguments = 16;
    std::uint8_t Op = 0;
    std::uint8_t Need = 0; // 0: no command pending
    std::uint8_t Have = 0;
    std::uint8_t Args[kMaxArguments] = {};

    bool Pending() const { return Need != 0; }
    void Begin(std::uint8_t op, int need)
    {
        Op = op;
        Need = static_cast<std::uint8_t>(need);
        Have = 0;
    }
    // Adds an argument; true when the command is complete.
    bool Add(std::uint8_t b)
    {
        Args[Have++] = b;
        return Have == Need;
    }
    void Clear() { Need = Have = 0; }
};

// The bus side every OLED model shares: the D/C# line or I2C framing, monotonic time, byte
// counting, and the assembly of multi-byte commands. TModel gives ArgumentCount(op),
// Execute(op, args, t) for a complete command, and WriteRam(byte, t) for a data byte.
template <typename TModel>
class TOledBus {
public:
    explicit TOledBus(std::uint8_t i2cAddress) : I2c(i2cAddress) {}

    // One byte, or several, with the D/C# line as given: 4-wire SPI or a parallel bus.
    void Write(TDataCommand dc, std::uint8_t byte, std::uint64_t t)
    {
        t = Clock.Take(t, Log);
        Route(dc, byte, t);
        ++Clock.Bytes;
    }
    void Write(TDataCommand dc, std::span<const std::uint8_t> bytes, std::uint64_t t)
    {
        t = Clock.Take(t, Log);
        for (std::uint8_t b : bytes) {
            Route(dc, b, t);
            ++Clock.Bytes;
        }
    }
    void Write(TDataCommand dc, std::initializer_list<std::uint8_t> bytes, std::uint64_t t)
    {
        Write(dc, std::span<const std::uint8_t>(bytes.begin(), bytes.size()), t);
    }
    // 3-wire SPI: nine bits a word, D/C# first (bit 8), then the byte MSB first.
    void Write9(std::uint16_t word, std::uint64_t t)
    {
        Write((word & 0x100) ? TDataCommand::Data : TDataCommand::Command, static_cast<std::uint8_t>(word), t);
    }
    // I2C: START, each byte of the transfer (address byte first; true when acknowledged), STOP.
    // A command's arguments may come in a later transfer, as on the chip.
    void I2cStart(std::uint64_t t)
    {
        Clock.Take(t, Log);
        I2c.Start();
    }
    bool I2cWrite(std::uint8_t byte, std::uint64_t t);
    void I2cStop(std::uint64_t t)
    {
        Clock.Take(t, Log);
        I2c.Stop();
    }
    // The end of a trace: warns about a command still waiting for arguments.
    void EndOfStream(std::uint64_t t)
    {
        if (Cmd.Pending())
            Warn(TDeviceWarningCode::TruncatedCommand, Cmd.Op, Cmd.Have, t);
        Cmd.Clear();
    }

    std::uint64_t BytesReceived() const { return Clock.Bytes; }
    TDeviceWarnings& Warnings() { return Log; }
    const TDeviceWarnings& Warnings() const { return Log; }

protected:
    void Warn(TDeviceWarningCode code, std::uint8_t op, std::uint32_t value, std::uint64_t t)
    {
        Log.Add({code, Clock.Bytes, t, op, value});
    }
    void Route(TDataCommand dc, std::uint8_t b, std::uint64_t t)
    {
        if (dc == TDataCommand::Command)
            CommandByte(b, t);
        else
            DataByte(b, t);
    }
    void CommandByte(std::uint8_t b, std::uint64_t t)
    {
        TModel& m = static_cast<TModel&>(*this);
        if (Cmd.Pending()) {
            if (Cmd.Add(b)) {
                Cmd.Need = 0;
                m.Execute(Cmd.Op, Cmd.Args, t);
            }
            return;
        }
        const int n = TModel::ArgumentCount(b);
        if (n == 0)
            m.Execute(b, nullptr, t);
        else
            Cmd.Begin(b, n);
    }
    void DataByte(std::uint8_t b, std::uint64_t t)
    {
        if (Cmd.Pending()) {
            Warn(TDeviceWarningCode::TruncatedCommand, Cmd.Op, Cmd.Have, t);
            Cmd.Clear();
        }
        static_cast<TModel&>(*this).WriteRam(b, t);
    }

    TCommandAssembly Cmd;
    TI2cFraming I2c;
    TBusClock Clock;
    TDeviceWarnings Log;
};

template <typename TModel>
bool TOledBus<TModel>::I2cWrite(std::uint8_t byte, std::uint64_t t)
{
    t = Clock.Take(t, Log);
    TDataCommand dc = TDataCommand::Command;
    switch (I2c.Feed(byte, dc)) {
    case TI2cFraming::TStep::Byte:
        Route(dc, byte, t);
        break;
    case TI2cFraming::TStep::OtherAddress:
        Warn(TDeviceWarningCode::I2cOtherAddress, 0, byte >> 1, t);
        break;
    case TI2cFraming::TStep::Read:
        Warn(TDeviceWarningCode::I2cRead, 0, byte, t);
        break;
    case TI2cFraming::TStep::OutsideTransfer:
        Warn(TDeviceWarningCode::I2cByteOutsideTransfer, 0, byte, t);
        break;
    case TI2cFraming::TStep::None:
        break;
    }
    const bool ack = I2c.Acknowledges();
    ++Clock.Bytes;
    return ack;
}

} // namespace dotlume::devices
