#pragma once
// The HD44780U character LCD controller as its datasheet describes it: instruction and data
// registers, 80 bytes of display data RAM, 64 bytes of character generator RAM, the address
// counter, display shift, cursor and blink, the busy flag with the execution time of each
// instruction, and the 4-bit interface's nibble pairing. No pixels: a renderer reads the RAM and
// the flags.
//
// Time is the caller's clock in nanoseconds (TNanoseconds); it must not run backwards. The
// controller never throws on bus input: what the hardware would get wrong (an instruction sent
// while busy, a lost nibble, a read without an address set) is reported as a THd44780Warning.
//
//   THd44780 lcd;                       // powered on at time 0, busy for 10 ms
//   TNanoseconds t = 20'000'000;
//   lcd.Instruction(0x38, t);           // 8-bit, two lines
//   lcd.Instruction(0x0C, t = lcd.ReadyAt());
//   lcd.Data('A', t = lcd.ReadyAt());
//   lcd.Ddram(0x00) == 'A';
//
// Pins and I2C bytes go through Hd44780Bus.h; a panel's cells and text through CharacterPanels.h.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dotlume::devices {

// Nanoseconds on the caller's clock.
using TNanoseconds = std::uint64_t;

enum THd44780Register : std::uint8_t { rsInstruction, rsData };
enum THd44780Access : std::uint8_t { axWrite, axRead };
enum TInterfaceWidth : std::uint8_t { iw4Bit, iw8Bit };
enum TLineMode : std::uint8_t { lmOneLine, lmTwoLines };
enum TFontHeight : std::uint8_t { fh5x8, fh5x10 };
enum TEntryDirection : std::uint8_t { edDecrement, edIncrement };
enum TAddressSpace : std::uint8_t { asDdram, asCgram };
// What an instruction sent while busy does: the datasheet leaves it undefined.
enum TBusyPolicy : std::uint8_t { bpExecute, bpIgnore };
// How power-on ends: the internal reset ran (the supply rose as the datasheet asks), or it did
// not and only the initialisation by instruction brings the controller up, with its waits of
// 4.1 ms and 100 us after the first two 8-bit function sets. The state it wakes in is unknown;
// the model takes the reset's, without the 10 ms busy time.
enum TPowerOn : std::uint8_t { poInternalReset, poNoReset };

enum THd44780WarningKind : std::uint8_t {
    wkWhileBusy,      // an instruction or data access before the busy flag cleared
    wkNibbleSync,     // the two nibbles of a 4-bit transfer differ in RS or R/W
    wkStaleRead,      // a data read with no address set since the last write
    wkNoSuchAddress,  // a DDRAM address the line mode has no RAM for
    wkTimeBackwards,  // a time before the previous one; the previous one is used
    wkInitialisation, // an access during a wait of the initialisation by instruction
};

struct THd44780Warning {
    THd44780WarningKind Kind;
    TNanoseconds Time;
    THd44780Register Register;
    std::uint8_t Value; // the instruction, data byte or address concerned
    THd44780Access Access = axWrite;
    std::string Message() const;
};

struct THd44780Options {
    std::uint32_t OscillatorHz = 270000; // below 1 kHz counts as 1 kHz
    TBusyPolicy BusyPolicy = bpExecute;
    TPowerOn PowerOn = poInternalReset;
};

// What changed since the last TakeChanges: DDRAM by address, CGRAM by byte, the cursor's place,
// and the rest (display, cursor and blink on/off, shift, line mode, font) as one flag that asks
// for a full repaint.
struct THd44780Changes {
    std::bitset<128> Ddram;
    std::bitset<64> Cgram;
    bool Cursor = false;
    bool Layout = false;
    bool Any() const { return Layout || Cursor || Ddram.any() || Cgram.any(); }
};

// The cursor as shown at one time: the DDRAM address it stands on, its underline and whether
// the blinking block is in its lit half. Neither shows with the display off or while the address
// counter points into CGRAM.
struct THd44780Cursor {
    std::uint8_t Address = 0;
    bool Underline = false;
    bool Block = false;
};

class THd44780 {
public:
    explicit THd44780(THd44780Options options = {}, TNanoseconds powerOn = 0);

    // Power-on. With the internal reset: clear display, 8-bit, one line, 5x8, display off,
    // increment without shift, busy for 10 ms. Without it, see TPowerOn.
    void Reset(TNanoseconds time);

    // The registers as an 8-bit host sees them, whatever the interface width.
    void Write(THd44780Register reg, std::uint8_t value, TNanoseconds time);
    std::uint8_t Read(THd44780Register reg, TNanoseconds time);
    void Instruction(std::uint8_t code, TNanoseconds time) { Write(rsInstruction, code, time); }
    void Data(std::uint8_t value, TNanoseconds time) { Write(rsData, value, time); }
    std::uint8_t ReadStatus(TNanoseconds time) { return Read(rsInstruction, time); }
    std::uint8_t ReadData(TNanoseconds time) { return Read(rsData, time); }

    // One transfer as the data pins D7..D0 carry it: in 4-bit mode only D7..D4 count, and two
    // transfers, high nibble first, make one byte. A read returns the pins the controller drives.
    void BusWrite(THd44780Register reg, std::uint8_t pins, TNanoseconds time);
    std::uint8_t BusRead(THd44780Register reg, TNanoseconds time);

    bool Busy(TNanoseconds time) const { return time < readyAt_; }
    TNanoseconds ReadyAt() const { return readyAt_; }
    // The time an instruction takes at this oscillator frequency (status reads take none).
    TNanoseconds ExecutionTime(THd44780Register reg, std::uint8_t code) const;
    TNanoseconds BlinkPeriod() const { return blinkPeriod_; }
    std::uint32_t OscillatorHz() const { return options_.OscillatorHz; }

    // The counter after the last access; a status read shows the old one until tADD after busy.
    std::uint8_t AddressCounter() const { return ac_; }
    TAddressSpace AddressSpace() const { return space_; }
    TInterfaceWidth Interface() const { return width_; }
    TLineMode Lines() const { return lines_; }
    // 5x10 only in one-line mode, as the datasheet has it.
    TFontHeight Font() const { return lines_ == lmOneLine ? font_ : fh5x8; }
    TEntryDirection Direction() const { return direction_; }
    bool ShiftOnEntry() const { return shiftOnEntry_; }
    bool DisplayOn() const { return displayOn_; }
    bool CursorOn() const { return cursorOn_; }
    bool BlinkOn() const { return blinkOn_; }
    // How many places the display has moved left, 0..line length - 1.
    std::uint8_t DisplayShift() const { return shift_; }
    bool NibblePending() const { return pending_.Active; }

    // A DDRAM byte by address; 0x20 where the line mode has no RAM.
    std::uint8_t Ddram(std::uint8_t address) const;
    bool HasDdram(std::uint8_t address) const;
    std::span<const std::uint8_t, 64> Cgram() const { return cgram_; }
    // Row 0.. of a custom character's pattern (codes 0-15; 5x8: rows 0-7, 5x10: rows 0-10).
    std::uint8_t CustomRow(std::uint8_t code, int row) const;

    // The DDRAM address shown at the display position whose unshifted address is cellAddress.
    std::uint8_t ShownAddress(std::uint8_t cellAddress) const;
    THd44780Cursor Cursor(TNanoseconds time) const;
    // The first time after time at which the blinking block turns on or off (a host repaints then).
    TNanoseconds NextBlinkEdge(TNanoseconds time) const;

    // A counter that moves on every change a renderer can see.
    std::uint64_t ChangeCount() const { return changeCount_; }
    THd44780Changes TakeChanges();

    // Warnings go to the handler when one is set; otherwise the first 256 are kept.
    const std::function<void(const THd44780Warning&)>& OnWarning() const { return onWarning_; }
    void SetOnWarning(std::function<void(const THd44780Warning&)> handler) { onWarning_ = std::move(handler); }
    const std::vector<THd44780Warning>& Warnings() const { return warnings_; }
    std::uint64_t WarningCount() const { return warningCount_; }
    void ClearWarnings() { warnings_.clear(); warningCount_ = 0; }

private:
    struct TPendingNibble {
        bool Active = false;
        THd44780Register Reg = rsInstruction;
        bool IsRead = false;
        std::uint8_t Nibble = 0;
        TNanoseconds Time = 0;
    };

    TNanoseconds Now(TNanoseconds time);
    bool Admit(THd44780Register reg, THd44780Access access, std::uint8_t value, TNanoseconds request);
    void Execute(THd44780Register reg, std::uint8_t value, TNanoseconds request, TNanoseconds time);
    std::uint8_t ReadAt(THd44780Register reg, TNanoseconds request, TNanoseconds time);
    std::uint8_t StatusAt(TNanoseconds time) const;
    void RunInstruction(std::uint8_t code, TNanoseconds time);
    void WriteRam(std::uint8_t value, TNanoseconds time);
    std::uint8_t ReadRam(TNanoseconds time);
    void ClearDisplay();
    void ShiftOrMove(std::uint8_t code);
    void FunctionSet(std::uint8_t code);
    void SetAddress(TAddressSpace space, std::uint8_t address, TNanoseconds time);
    void Step(TEntryDirection direction);
    std::uint8_t NextDdram(std::uint8_t address, TEntryDirection direction) const;
    std::uint8_t RamAtCounter() const;
    void MoveShift(int places);
    void StartBusy(TNanoseconds time, TNanoseconds duration, bool movesCounter);
    TNanoseconds InstructionTime(std::uint8_t code);
    void Warn(THd44780WarningKind kind, THd44780Register reg, std::uint8_t value, TNanoseconds time,
              THd44780Access access = axWrite);
    void Touch() { ++changeCount_; changes_.Layout = true; }
    void DropNibble(THd44780Register reg, std::uint8_t value, TNanoseconds time);

    THd44780Options options_;
    std::array<TNanoseconds, 3> times_{}; // clear/home, other instructions, tADD
    TNanoseconds blinkPeriod_ = 0;
    TNanoseconds resetTime_ = 0;
    TNanoseconds lastTime_ = 0;
    TNanoseconds readyAt_ = 0;
    TNanoseconds counterShownAt_ = 0; // the status read shows ac_ from here, oldAc_ before
    std::array<std::uint8_t, 128> ddram_{};
    std::array<std::uint8_t, 64> cgram_{};
    std::uint8_t ac_ = 0;
    std::uint8_t oldAc_ = 0;
    std::uint8_t dataRegister_ = 0;
    bool dataRegisterValid_ = false;
    TAddressSpace space_ = asDdram;
    TInterfaceWidth width_ = iw8Bit;
    TLineMode lines_ = lmOneLine;
    TFontHeight font_ = fh5x8;
    TEntryDirection direction_ = edIncrement;
    bool shiftOnEntry_ = false;
    bool displayOn_ = false;
    bool cursorOn_ = false;
    bool blinkOn_ = false;
    std::uint8_t shift_ = 0;
    TPendingNibble pending_;
    int initFunctionSets_ = 3; // function sets of the initialisation by instruction still to come
    bool initWait_ = false;    // the busy time is one of its waits
    std::uint64_t changeCount_ = 0;
    THd44780Changes changes_;
    std::function<void(const THd44780Warning&)> onWarning_;
    std::vector<THd44780Warning> warnings_;
    std::uint64_t warningCount_ = 0;
};

} // namespace dotlume::devices
