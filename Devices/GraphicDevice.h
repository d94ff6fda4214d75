#pragma once
// What the graphic controller models share: the bus's data/command line, warnings as values,
// the I2C control-byte framing of the OLED controllers, and the visible picture they give.
//
// Time is the caller's clock in nanoseconds (uint64_t). Every bus call takes the time of its
// byte; a time earlier than the last one is taken as the last one, with a warning.

#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::uint64_t ByteIndex = 0; // bus bytes (or MAX7219 words) the model had received before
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

} // namespace dotlume::devices
