#pragma once
// MAX7219 chains driving 8x8 LED-matrix modules, modelled from the datasheet: 16-bit words
// (D15-D12 ignored, D11-D8 the register, D7-D0 the data) shifted in MSB first through every
// module's shift register, each module latching its own 16 bits on LOAD's rising edge. The
// first word shifted of a latch ends in the module furthest from DIN.
//
// Registers: 0 no-op, 1-8 digits 0-7 (one line of eight LEDs each), 9 decode mode (refused
// on a matrix, with a warning), 10 intensity (duty (2n+1)/32), 11 scan limit (digits 0..n),
// 12 shutdown (0 = shut down, the reset state), 15 display test.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "Devices/GraphicDevice.h"

namespace dotlume::devices {

// How a module's LEDs hang on its digit and segment lines. Unmirrored: digit registers drive
// rows (digit 0, register 1, at the top) with D7 at the left, or columns (digit 0 at the left)
// with D7 at the top. The mirrors flip the module's 8x8 picture.
enum class TDigitLines : std::uint8_t { Rows, Columns };
enum class TMirror : std::uint8_t { None, Mirrored };

struct TModuleOrientation {
    TDigitLines Digits = TDigitLines::Rows;
    TMirror MirrorX = TMirror::None;
    TMirror MirrorY = TMirror::None;
    friend bool operator==(TModuleOrientation, TModuleOrientation) = default;
};

struct TNamedOrientation {
    std::string_view Name;
    std::string_view Summary;
    TModuleOrientation Orientation;
};

// The usual module kinds ("generic", "fc16") and every plain rotation or flip by name.
std::span<const TNamedOrientation> ModuleOrientations();
const TNamedOrientation* FindModuleOrientation(std::string_view name);

// Where the module nearest DIN sits in its row of the picture.
enum class TChainStart : std::uint8_t { Left, Right };

struct TMax7219Options {
    int Modules = 1;       // in the chain, 1..256
    int ModulesAcross = 0; // modules a row of the picture; 0: all in one row
    TModuleOrientation Orientation;
    TChainStart Start = TChainStart::Left;
};

// One module's registers, with their power-up values.
struct TMax7219Registers {
    std::uint8_t Digits[8] = {};
    std::uint8_t DecodeRequested = 0; // what register 9 was sent; never applied
    std::uint8_t Intensity = 0;
    std::uint8_t ScanLimit = 0;
    bool Shutdown = true;
    bool DisplayTest = false;
};

class TMax7219Chain {
public:
    static constexpr int kMaxModules = 256;

    explicit TMax7219Chain(const TMax7219Options& options = {});
    const TMax7219Options& Options() const { return Opts; }
    int Modules() const { return Opts.Modules; }

    // DIN with CLK: eight bits MSB first, or one bit.
    void ShiftByte(std::uint8_t byte, std::uint64_t t);
    void ShiftBytes(std::span<const std::uint8_t> bytes, std::uint64_t t);
    void ShiftBit(bool bit, std::uint64_t t);
    // LOAD (CS) rising edge: every module latches its 16 bits.
    void Load(std::uint64_t t);
    // LOAD as a level; a low-to-high change latches.
    void SetLoad(bool high, std::uint64_t t);
    // Words shifted in order, then one latch.
    void WriteWords(std::span<const std::uint16_t> words, std::uint64_t t);
    void WriteWords(std::initializer_list<std::uint16_t> words, std::uint64_t t)
    {
        WriteWords(std::span<const std::uint16_t>(words.begin(), words.size()), t);
    }

    // Module i of the chain, 0 nearest DIN; i is clamped to the chain.
    const TMax7219Registers& Module(int i) const { return Regs[static_cast<std::size_t>(std::clamp(i, 0, Opts.Modules - 1))]; }
    // The 16 bits module i holds in its shift register.
    std::uint16_t ShiftRegister(int i) const;
    // The picture: 8 x 8 dots a module, laid out by the options; a lit dot's level is its duty
    // in 32nds (2 x intensity + 1; 31 under display test), MaxLevel 32.
    void Visible(TDotPicture& out) const;
    // The same, for callers that give every model a time.
    void Visible(std::uint64_t, TDotPicture& out) const { Visible(out); }
    int Width() const { return 8 * Across(); }
    int Height() const { return 8 * ((Opts.Modules + Across() - 1) / Across()); }

    TDeviceWarnings& Warnings() { return Log; }
    const TDeviceWarnings& Warnings() const { return Log; }
    std::uint64_t WordsLatched() const { return Latched; }

private:
    int Across() const { return Opts.ModulesAcross; }
    std::uint8_t Recent(int j) const; // the j-th most recent byte shifted, j < 2 x Modules
    void PushByte(std::uint8_t byte);
    void FlushPartialBits();
    void Latch(int module, std::uint16_t word, std::uint64_t t);

    TMax7219Options Opts;
    std::vector<TMax7219Registers> Regs;
    std::vector<std::uint8_t> Ring; // 2 bytes a module
    std::size_t Head = 0;           // index of the most recent byte
    std::uint8_t PartialBits = 0, PartialCount = 0;
    std::uint64_t BitsSinceLoad = 0;
    bool LoadHigh = true;
    std::uint64_t Latched = 0;
    TBusClock Clock;
    TDeviceWarnings Log;
};

} // namespace dotlume::devices
