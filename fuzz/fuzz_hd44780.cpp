// The HD44780U model under any instruction and bus stream. Three ways in must agree: the byte
// API and an 8-bit pin bus fed the same accesses reach the same state; the two-controller pin
// bus and the PCF8574 backpack take raw pins and bytes, and every state stays in its ranges.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "Devices/CharacterPanels.h"
#include "Devices/Hd44780Bus.h"

using namespace dotlume::devices;

namespace {

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what)
{
    if (!ok)
        Finding(what);
}

void CheckRanges(const THd44780& lcd)
{
    Check(lcd.AddressCounter() < 0x80, "address counter past 7 bits");
    Check(lcd.AddressSpace() == asDdram || lcd.AddressCounter() < 0x40, "CGRAM address past 6 bits");
    Check(lcd.DisplayShift() < (lcd.Lines() == lmOneLine ? 80 : 40), "shift past the line");
    Check(lcd.Warnings().size() <= lcd.WarningCount(), "more warnings kept than counted");
    for (const THd44780Warning& w : lcd.Warnings())
        Check(!w.Message().empty(), "warning without a message");
}

// One access on the 8-bit pins, two in 4-bit mode, as the byte API sees it.
std::uint8_t PinAccess(TParallelBus& bus, const THd44780& lcd, THd44780Register reg, bool read, std::uint8_t value,
                       TNanoseconds t)
{
    const std::uint16_t rs = reg == rsData ? pinRs : 0;
    const std::uint16_t rw = read ? pinRw : 0;
    const int transfers = lcd.Interface() == iw8Bit ? 1 : 2;
    std::uint8_t got = 0;
    for (int i = 0; i < transfers; ++i) {
        const auto data = static_cast<std::uint8_t>(transfers == 1 ? value : (i == 0 ? value & 0xF0 : value << 4));
        const auto pins = static_cast<std::uint16_t>(rs | rw | data);
        bus.SetPins(pins, t);
        bus.SetPins(pins | pinE, t);
        got = static_cast<std::uint8_t>(transfers == 1 ? bus.DataPins() : (got << 4 | bus.DataPins() >> 4));
        bus.SetPins(pins, t);
    }
    return got;
}

void SameState(const THd44780& a, const THd44780& b)
{
    for (int address = 0; address < 128; ++address)
        Check(a.Ddram(static_cast<std::uint8_t>(address)) == b.Ddram(static_cast<std::uint8_t>(address)), "DDRAM differs");
    for (int i = 0; i < 64; ++i)
        Check(a.Cgram()[i] == b.Cgram()[i], "CGRAM differs");
    Check(a.AddressCounter() == b.AddressCounter() && a.DisplayShift() == b.DisplayShift(), "counter or shift differs");
    Check(a.Interface() == b.Interface() && a.Lines() == b.Lines() && a.Font() == b.Font(), "function differs");
    Check(a.DisplayOn() == b.DisplayOn() && a.CursorOn() == b.CursorOn() && a.BlinkOn() == b.BlinkOn(), "control differs");
    Check(a.WarningCount() == b.WarningCount(), "warnings differ");
}

void RunAgreement(FuzzedDataProvider& in)
{
    const THd44780Options options{in.ConsumeIntegralInRange<std::uint32_t>(0, 1000000),
                                  in.ConsumeBool() ? bpExecute : bpIgnore,
                                  in.ConsumeBool() ? poInternalReset : poNoReset};
    THd44780 direct(options);
    THd44780 pinned(options);
    TParallelBus bus(bw8Bit, pinned);
    TNanoseconds t = 0;
    for (int step = 0; step < 400 && in.remaining_bytes() > 0; ++step) {
        t += in.ConsumeIntegralInRange<TNanoseconds>(0, 3000000);
        const THd44780Register reg = in.ConsumeBool() ? rsData : rsInstruction;
        const bool read = in.ConsumeIntegralInRange(0, 3) == 0;
        const std::uint8_t value = in.ConsumeIntegral<std::uint8_t>();
        const std::uint8_t expected = read ? direct.Read(reg, t) : (direct.Write(reg, value, t), 0);
        const std::uint8_t got = PinAccess(bus, pinned, reg, read, value, t);
        if (read)
            Check(expected == got, "read differs between the byte API and the pins");
    }
    SameState(direct, pinned);
    CheckRanges(direct);
}

void RunRaw(FuzzedDataProvider& in)
{
    const TCharacterPanel& panel = CharacterPanels()[in.ConsumeIntegralInRange<std::size_t>(0, CharacterPanels().size() - 1)];
    TCharacterLcd lcd(panel, THd44780Options{in.ConsumeIntegral<std::uint32_t>(), bpExecute,
                                             in.ConsumeBool() ? poInternalReset : poNoReset});
    THd44780* second = lcd.ControllerCount() > 1 ? &lcd.Controller(1) : nullptr;
    TParallelBus bus(in.ConsumeBool() ? bw8Bit : bw4Bit, lcd.Controller(0), second);
    TPcf8574Map map;
    if (const auto parsed = TPcf8574Map::Parse(in.ConsumeRandomLengthString(48))) {
        Check(parsed->Problem().empty(), "a parsed map with a problem");
        const auto again = TPcf8574Map::Parse(parsed->Text());
        Check(again && again->Text() == parsed->Text(), "a map's text does not parse back to it");
        map = *parsed;
    }
    TPcf8574Backpack backpack(lcd.Controller(0), map);
    TNanoseconds t = 0;
    while (in.remaining_bytes() > 0) {
        // Time may run backwards now and then: the model must say so and carry on.
        t += in.ConsumeIntegralInRange<TNanoseconds>(0, 2000000);
        if (in.ConsumeIntegralInRange(0, 31) == 0)
            t -= std::min<TNanoseconds>(t, 1000);
        if (in.ConsumeBool())
            bus.SetPins(in.ConsumeIntegral<std::uint16_t>(), t);
        else
            backpack.WriteByte(in.ConsumeIntegral<std::uint8_t>(), t);
        (void)backpack.ReadByte();
    }
    for (int i = 0; i < lcd.ControllerCount(); ++i)
        CheckRanges(lcd.Controller(i));
    for (const std::string& row : lcd.Text())
        Check(!row.empty(), "empty row text");
    Check(lcd.Cursors(t).size() <= 2, "more cursors than controllers");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        RunAgreement(in);
    else
        RunRaw(in);
    return 0;
}
