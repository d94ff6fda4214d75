// The character LCD model: instructions a second through the controller's own API and the pin
// bus, and bytes a second through the PCF8574 backpack.

#include <benchmark/benchmark.h>

#include <vector>

#include "Devices/CharacterPanels.h"
#include "Devices/Hd44780Bus.h"

namespace dotlume::bench {
namespace {

using namespace devices;

constexpr TNanoseconds Us = 1000;

// A mix a display loop sends: mostly data, with address sets and the odd display control.
std::vector<std::pair<THd44780Register, std::uint8_t>> Workload()
{
    std::vector<std::pair<THd44780Register, std::uint8_t>> steps;
    for (int row = 0; row < 4; ++row) {
        steps.emplace_back(rsInstruction, static_cast<std::uint8_t>(0x80 | (row & 1) << 6 | (row & 2) * 10));
        for (int column = 0; column < 20; ++column)
            steps.emplace_back(rsData, static_cast<std::uint8_t>('A' + (row * 20 + column) % 26));
    }
    steps.emplace_back(rsInstruction, 0x0F);
    steps.emplace_back(rsInstruction, 0x18);
    steps.emplace_back(rsInstruction, 0x1C);
    return steps;
}

// Each access waits the 40 us a host would, so none warns.
void Hd44780Instructions(benchmark::State& state)
{
    THd44780 lcd;
    lcd.Instruction(0x38, 20000 * Us);
    TNanoseconds t = 20100 * Us;
    const auto steps = Workload();
    for (auto _ : state) {
        for (const auto& [reg, value] : steps)
            lcd.Write(reg, value, t += 40 * Us);
        benchmark::DoNotOptimize(lcd.ChangeCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * steps.size()));
    state.counters["warnings"] = static_cast<double>(lcd.WarningCount());
}
BENCHMARK(Hd44780Instructions);

// The same instructions as 4-bit transfers on the pins: six pin changes each.
void Hd44780FourBitPins(benchmark::State& state)
{
    THd44780 lcd;
    lcd.Instruction(0x28, 20000 * Us);
    TParallelBus bus(bw4Bit, lcd);
    TNanoseconds t = 20100 * Us;
    const auto steps = Workload();
    for (auto _ : state) {
        for (const auto& [reg, value] : steps) {
            const std::uint16_t rs = reg == rsData ? pinRs : 0;
            for (std::uint8_t nibble : {static_cast<std::uint8_t>(value & 0xF0), static_cast<std::uint8_t>(value << 4)}) {
                const auto pins = static_cast<std::uint16_t>(rs | nibble);
                bus.SetPins(pins | pinE, t += 1 * Us);
                bus.SetPins(pins, t += 40 * Us);
            }
        }
        benchmark::DoNotOptimize(lcd.ChangeCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * steps.size()));
    state.counters["warnings"] = static_cast<double>(lcd.WarningCount());
}
BENCHMARK(Hd44780FourBitPins);

// I2C bytes as a backpack driver sends them: E high, E low, per nibble.
void Pcf8574Bytes(benchmark::State& state)
{
    THd44780 lcd;
    lcd.Instruction(0x28, 20000 * Us);
    TPcf8574Backpack backpack(lcd);
    std::vector<std::uint8_t> bytes;
    for (const auto& [reg, value] : Workload()) {
        const std::uint8_t rs = reg == rsData ? 0x01 : 0x00;
        for (std::uint8_t nibble : {static_cast<std::uint8_t>(value & 0xF0), static_cast<std::uint8_t>(value << 4)}) {
            bytes.push_back(static_cast<std::uint8_t>(nibble | 0x08 | 0x04 | rs));
            bytes.push_back(static_cast<std::uint8_t>(nibble | 0x08 | rs));
        }
    }
    TNanoseconds t = 20100 * Us;
    for (auto _ : state) {
        for (std::uint8_t b : bytes)
            backpack.WriteByte(b, t += 25 * Us);
        benchmark::DoNotOptimize(lcd.ChangeCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["warnings"] = static_cast<double>(lcd.WarningCount());
}
BENCHMARK(Pcf8574Bytes);

// What a renderer asks for a whole 20x4 panel: every cell's code after the shift.
void CharacterLcdCells(benchmark::State& state)
{
    TCharacterLcd lcd(*FindCharacterPanel("20x4"));
    for (auto _ : state) {
        unsigned sum = 0;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 20; ++column)
                sum += lcd.CodeAt(row, column);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(CharacterLcdCells);

} // namespace
} // namespace dotlume::bench
