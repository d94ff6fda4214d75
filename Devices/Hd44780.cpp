#include "Devices/Hd44780.h"

#include <algorithm>
#include <cstdio>

namespace dotlume::devices {

namespace {

// The datasheet's execution times hold at 270 kHz and scale with the clock's period.
constexpr std::uint64_t ReferenceHz = 270000;
constexpr TNanoseconds LongInstructionNs = 1520000; // clear display, return home
constexpr TNanoseconds ShortInstructionNs = 37000;
constexpr TNanoseconds PowerOnBusyNs = 10000000;
// The waits after the first and second function sets of the initialisation by instruction.
constexpr std::array<TNanoseconds, 2> InitialisationWaitNs{4100000, 100000};
// tADD: the address counter moves 1.5 clock periods after the busy flag clears.
constexpr double CounterUpdateCycles = 1.5;
// The blink alternates every 409.6 ms at 250 kHz: 102400 clock periods.
constexpr std::uint64_t BlinkCycles = 102400;
constexpr std::size_t KeptWarnings = 256;

enum TTimeIndex { tiLong, tiShort, tiCounter };

TNanoseconds Scaled(TNanoseconds atReference, std::uint32_t hz) { return atReference * ReferenceHz / hz; }

std::string Microseconds(TNanoseconds time)
{
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%03llu us", static_cast<unsigned long long>(time / 1000),
                  static_cast<unsigned long long>(time % 1000));
    return text;
}

std::string Hex(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

} // namespace

std::string THd44780Warning::Message() const
{
    const std::string what = (Register == rsInstruction ? "instruction " : "data ") + Hex(Value);
    const std::string at = " at " + Microseconds(Time);
    switch (Kind) {
    case wkWhileBusy:
        if (Access == axRead)
            return "data read" + at + " came while the controller was busy";
        return what + at + " was sent while the controller was busy";
    case wkNibbleSync: return "4-bit transfer" + at + " lost nibble sync: RS or R/W changed between the nibbles of " + what;
    case wkStaleRead: return "data read" + at + " with no address set since the last write returned " + Hex(Value);
    case wkNoSuchAddress: return "DDRAM address " + Hex(Value) + at + " does not exist in this line mode";
    case wkTimeBackwards: return "time" + at + " is before the previous access; the previous time is used";
    case wkInitialisation:
        return (Access == axRead ? std::string("data read") : what) + at + " came during a wait of the initialisation by instruction"
                           " (4.1 ms after the first function set, 100 us after the second)";
    }
    return what + at;
}

THd44780::THd44780(THd44780Options options, TNanoseconds powerOn) : options_(options)
{
    const std::uint32_t hz = std::max<std::uint32_t>(options_.OscillatorHz, 1000);
    options_.OscillatorHz = hz;
    times_[tiLong] = Scaled(LongInstructionNs, hz);
    times_[tiShort] = Scaled(ShortInstructionNs, hz);
    times_[tiCounter] = static_cast<TNanoseconds>(CounterUpdateCycles * 1e9 / hz);
    blinkPeriod_ = BlinkCycles * 1000000000ull / hz;
    Reset(powerOn);
}

void THd44780::Reset(TNanoseconds time)
{
    resetTime_ = lastTime_ = time;
    ClearDisplay();
    cgram_.fill(0);
    changes_.Cgram.set();
    width_ = iw8Bit;
    lines_ = lmOneLine;
    font_ = fh5x8;
    displayOn_ = cursorOn_ = blinkOn_ = false;
    shiftOnEntry_ = false;
    pending_ = {};
    oldAc_ = 0;
    counterShownAt_ = 0;
    readyAt_ = time + PowerOnBusyNs;
    initWait_ = false;
    initFunctionSets_ = 0;
    if (options_.PowerOn == poNoReset) {
        readyAt_ = time;
        initFunctionSets_ = 3;
    }
}

TNanoseconds THd44780::Now(TNanoseconds time)
{
    if (time < lastTime_) {
        Warn(wkTimeBackwards, rsInstruction, 0, time);
        return lastTime_;
    }
    return lastTime_ = time;
}

TNanoseconds THd44780::ExecutionTime(THd44780Register reg, std::uint8_t code) const
{
    if (reg == rsData)
        return times_[tiShort];
    if (code == 0)
        return 0;
    return code <= 0x03 ? times_[tiLong] : times_[tiShort];
}

void THd44780::Write(THd44780Register reg, std::uint8_t value, TNanoseconds time)
{
    time = Now(time);
    DropNibble(reg, value, time);
    Execute(reg, value, time, time);
}

std::uint8_t THd44780::Read(THd44780Register reg, TNanoseconds time)
{
    time = Now(time);
    DropNibble(reg, 0, time);
    return ReadAt(reg, time, time);
}

void THd44780::DropNibble(THd44780Register reg, std::uint8_t value, TNanoseconds time)
{
    if (!pending_.Active)
        return;
    pending_.Active = false;
    Warn(wkNibbleSync, reg, value, time);
}

void THd44780::BusWrite(THd44780Register reg, std::uint8_t pins, TNanoseconds time)
{
    time = Now(time);
    if (width_ == iw8Bit) {
        DropNibble(reg, pins, time);
        Execute(reg, pins, time, time);
        return;
    }
    const std::uint8_t nibble = pins >> 4;
    if (pending_.Active && !pending_.IsRead && pending_.Reg == reg) {
        const TNanoseconds request = pending_.Time;
        pending_.Active = false;
        Execute(reg, static_cast<std::uint8_t>(pending_.Nibble << 4 | nibble), request, time);
        return;
    }
    // A mismatched nibble starts a new pair, so the interface finds its way back.
    DropNibble(reg, pins, time);
    pending_ = {true, reg, false, nibble, time};
}

std::uint8_t THd44780::BusRead(THd44780Register reg, TNanoseconds time)
{
    time = Now(time);
    if (width_ == iw8Bit) {
        DropNibble(reg, 0, time);
        return ReadAt(reg, time, time);
    }
    if (pending_.Active && pending_.IsRead && pending_.Reg == reg) {
        pending_.Active = false;
        return static_cast<std::uint8_t>(pending_.Nibble << 4);
    }
    DropNibble(reg, 0, time);
    const std::uint8_t value = ReadAt(reg, time, time);
    pending_ = {true, reg, true, static_cast<std::uint8_t>(value & 0x0F), time};
    return value & 0xF0;
}

bool THd44780::Admit(THd44780Register reg, THd44780Access access, std::uint8_t value, TNanoseconds request)
{
    if (!Busy(request))
        return true;
    Warn(initWait_ ? wkInitialisation : wkWhileBusy, reg, value, request, access);
    return options_.BusyPolicy == bpExecute;
}

void THd44780::Execute(THd44780Register reg, std::uint8_t value, TNanoseconds request, TNanoseconds time)
{
    if (!Admit(reg, axWrite, value, request))
        return;
    if (reg == rsInstruction)
        RunInstruction(value, time);
    else
        WriteRam(value, time);
}

std::uint8_t THd44780::ReadAt(THd44780Register reg, TNanoseconds request, TNanoseconds time)
{
    if (reg == rsInstruction)
        return StatusAt(time);
    if (!Admit(reg, axRead, dataRegister_, request))
        return dataRegister_;
    return ReadRam(time);
}

std::uint8_t THd44780::StatusAt(TNanoseconds time) const
{
    const std::uint8_t counter = time < counterShownAt_ ? oldAc_ : ac_;
    return static_cast<std::uint8_t>((Busy(time) ? 0x80 : 0) | (counter & 0x7F));
}

// Without the internal reset, the first two 8-bit function sets hold the controller for the
// initialisation's waits.
TNanoseconds THd44780::InstructionTime(std::uint8_t code)
{
    initWait_ = false;
    if (initFunctionSets_ == 0 || (code & 0xF0) != 0x30)
        return ExecutionTime(rsInstruction, code);
    const int index = 3 - initFunctionSets_--;
    if (index >= 2)
        return ExecutionTime(rsInstruction, code);
    initWait_ = true;
    return InitialisationWaitNs[static_cast<std::size_t>(index)];
}

void THd44780::RunInstruction(std::uint8_t code, TNanoseconds time)
{
    StartBusy(time, InstructionTime(code), false);
    if (code & 0x80) {
        SetAddress(asDdram, code & 0x7F, time);
    } else if (code & 0x40) {
        SetAddress(asCgram, code & 0x3F, time);
    } else if (code & 0x20) {
        FunctionSet(code);
    } else if (code & 0x10) {
        ShiftOrMove(code);
    } else if (code & 0x08) {
        displayOn_ = code & 0x04;
        cursorOn_ = code & 0x02;
        blinkOn_ = code & 0x01;
        Touch();
    } else if (code & 0x04) {
        direction_ = (code & 0x02) ? edIncrement : edDecrement;
        shiftOnEntry_ = code & 0x01;
    } else if (code & 0x02) {
        ac_ = 0;
        space_ = asDdram;
        shift_ = 0;
        dataRegisterValid_ = false;
        Touch();
    } else if (code & 0x01) {
        ClearDisplay();
    }
}

void THd44780::ClearDisplay()
{
    ddram_.fill(0x20);
    changes_.Ddram.set();
    ac_ = 0;
    space_ = asDdram;
    shift_ = 0;
    direction_ = edIncrement;
    dataRegisterValid_ = false;
    Touch();
}

void THd44780::ShiftOrMove(std::uint8_t code)
{
    const bool right = code & 0x04;
    if (code & 0x08) {
        // The display moving right shows the addresses before the first one.
        MoveShift(right ? -1 : 1);
        return;
    }
    Step(right ? edIncrement : edDecrement);
    if (space_ == asDdram) {
        dataRegister_ = RamAtCounter();
        dataRegisterValid_ = true;
    }
    changes_.Cursor = true;
    ++changeCount_;
}

void THd44780::FunctionSet(std::uint8_t code)
{
    const TInterfaceWidth width = (code & 0x10) ? iw8Bit : iw4Bit;
    if (width != width_)
        pending_ = {};
    width_ = width;
    lines_ = (code & 0x08) ? lmTwoLines : lmOneLine;
    font_ = (code & 0x04) ? fh5x10 : fh5x8;
    shift_ = static_cast<std::uint8_t>(shift_ % (lines_ == lmOneLine ? 80 : 40));
    Touch();
}

void THd44780::SetAddress(TAddressSpace space, std::uint8_t address, TNanoseconds time)
{
    space_ = space;
    ac_ = address;
    if (space == asDdram && !HasDdram(address))
        Warn(wkNoSuchAddress, rsInstruction, address, time);
    dataRegister_ = RamAtCounter();
    dataRegisterValid_ = true;
    changes_.Cursor = true;
    ++changeCount_;
}

void THd44780::WriteRam(std::uint8_t value, TNanoseconds time)
{
    initWait_ = false;
    const std::uint8_t before = ac_;
    if (space_ == asCgram) {
        cgram_[ac_ & 0x3F] = value;
        changes_.Cgram.set(ac_ & 0x3F);
    } else if (HasDdram(ac_)) {
        ddram_[ac_] = value;
        changes_.Ddram.set(ac_);
        changes_.Cursor = true;
    } else {
        Warn(wkNoSuchAddress, rsData, ac_, time);
    }
    ++changeCount_;
    dataRegister_ = value;
    dataRegisterValid_ = false;
    Step(direction_);
    if (space_ == asDdram && shiftOnEntry_)
        MoveShift(direction_ == edIncrement ? 1 : -1);
    StartBusy(time, times_[tiShort], true);
    oldAc_ = before;
}

std::uint8_t THd44780::ReadRam(TNanoseconds time)
{
    initWait_ = false;
    if (!dataRegisterValid_)
        Warn(wkStaleRead, rsData, dataRegister_, time);
    const std::uint8_t value = dataRegister_;
    const std::uint8_t before = ac_;
    Step(direction_);
    dataRegister_ = RamAtCounter();
    dataRegisterValid_ = true;
    if (space_ == asDdram) {
        changes_.Cursor = true;
        ++changeCount_;
    }
    StartBusy(time, times_[tiShort], true);
    oldAc_ = before;
    return value;
}

void THd44780::StartBusy(TNanoseconds time, TNanoseconds duration, bool movesCounter)
{
    readyAt_ = time + duration;
    counterShownAt_ = movesCounter ? readyAt_ + times_[tiCounter] : 0;
}

void THd44780::Step(TEntryDirection direction)
{
    if (space_ == asCgram)
        ac_ = static_cast<std::uint8_t>((direction == edIncrement ? ac_ + 1 : ac_ - 1) & 0x3F);
    else
        ac_ = NextDdram(ac_, direction);
}

std::uint8_t THd44780::NextDdram(std::uint8_t address, TEntryDirection direction) const
{
    const bool up = direction == edIncrement;
    if (lines_ == lmOneLine) {
        if (up && address == 0x4F)
            return 0x00;
        if (!up && address == 0x00)
            return 0x4F;
    } else {
        if (up && (address == 0x27 || address == 0x67))
            return address == 0x27 ? 0x40 : 0x00;
        if (!up && (address == 0x40 || address == 0x00))
            return address == 0x40 ? 0x27 : 0x67;
    }
    return static_cast<std::uint8_t>((up ? address + 1 : address - 1) & 0x7F);
}

std::uint8_t THd44780::RamAtCounter() const { return space_ == asCgram ? cgram_[ac_ & 0x3F] : Ddram(ac_); }

void THd44780::MoveShift(int places)
{
    const int length = lines_ == lmOneLine ? 80 : 40;
    shift_ = static_cast<std::uint8_t>((shift_ + length + places) % length);
    Touch();
}

bool THd44780::HasDdram(std::uint8_t address) const
{
    if (lines_ == lmOneLine)
        return address <= 0x4F;
    return (address & 0x3F) < 40;
}

std::uint8_t THd44780::Ddram(std::uint8_t address) const
{
    return HasDdram(address) ? ddram_[address & 0x7F] : 0x20;
}

std::uint8_t THd44780::CustomRow(std::uint8_t code, int row) const
{
    if (Font() == fh5x8)
        return row >= 0 && row < 8 ? cgram_[(code & 7) * 8 + row] & 0x1F : 0;
    return row >= 0 && row < 11 ? cgram_[((code >> 1) & 3) * 16 + row] & 0x1F : 0;
}

std::uint8_t THd44780::ShownAddress(std::uint8_t cellAddress) const
{
    if (lines_ == lmOneLine)
        return cellAddress < 80 ? static_cast<std::uint8_t>((cellAddress + shift_) % 80) : cellAddress;
    const int offset = cellAddress & 0x3F;
    if (offset >= 40)
        return cellAddress;
    return static_cast<std::uint8_t>((cellAddress & 0x40) | ((offset + shift_) % 40));
}

THd44780Cursor THd44780::Cursor(TNanoseconds time) const
{
    THd44780Cursor cursor;
    cursor.Address = ac_;
    const bool shown = displayOn_ && space_ == asDdram;
    cursor.Underline = shown && cursorOn_;
    const TNanoseconds phase = time >= resetTime_ ? (time - resetTime_) % blinkPeriod_ : 0;
    cursor.Block = shown && blinkOn_ && phase < blinkPeriod_ / 2;
    return cursor;
}

TNanoseconds THd44780::NextBlinkEdge(TNanoseconds time) const
{
    const TNanoseconds half = blinkPeriod_ / 2;
    if (time < resetTime_)
        return resetTime_;
    const TNanoseconds since = time - resetTime_;
    const TNanoseconds phase = since % blinkPeriod_;
    return time - phase + (phase < half ? half : blinkPeriod_);
}

THd44780Changes THd44780::TakeChanges()
{
    THd44780Changes taken = changes_;
    changes_ = {};
    return taken;
}

void THd44780::Warn(THd44780WarningKind kind, THd44780Register reg, std::uint8_t value, TNanoseconds time,
                    THd44780Access access)
{
    const THd44780Warning warning{kind, time, reg, value, access};
    ++warningCount_;
    if (onWarning_)
        onWarning_(warning);
    else if (warnings_.size() < KeptWarnings)
        warnings_.push_back(warning);
}

} // namespace dotlume::devices
