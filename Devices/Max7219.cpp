#include "Devices/Max7219.h"

#include <algorithm>
#include <array>

namespace dotlume::devices {
namespace {

using enum TDigitLines;
using enum TMirror;

constexpr std::array<TNamedOrientation, 10> kOrientations{{
    {"generic", "single modules with the chip below the matrix: digits are rows, D7 at the left", {Rows, None, None}},
    {"fc16", "four-in-one boards: digits are columns, digit 0 at the left, D7 at the top", {Columns, None, None}},
    {"rows", "digits are rows from the top, D7 at the left", {Rows, None, None}},
    {"rows-mirrored", "digits are rows from the top, D7 at the right", {Rows, Mirrored, None}},
    {"rows-flipped", "digits are rows from the bottom, D7 at the left", {Rows, None, Mirrored}},
    {"rows-rotated-180", "digits are rows from the bottom, D7 at the right", {Rows, Mirrored, Mirrored}},
    {"columns", "digits are columns from the left, D7 at the top", {Columns, None, None}},
    {"columns-mirrored", "digits are columns from the right, D7 at the top", {Columns, Mirrored, None}},
    {"columns-flipped", "digits are columns from the left, D7 at the bottom", {Columns, None, Mirrored}},
    {"columns-rotated-180", "digits are columns from the right, D7 at the bottom", {Columns, Mirrored, Mirrored}},
}};

// Where digit d's segment bit b lights within the module.
void DotOf(TModuleOrientation o, int d, int b, int& x, int& y)
{
    if (o.Digits == Rows)
        x = 7 - b, y = d;
    else
        x = d, y = 7 - b;
    if (o.MirrorX == Mirrored)
        x = 7 - x;
    if (o.MirrorY == Mirrored)
        y = 7 - y;
}

} // namespace

std::span<const TNamedOrientation> ModuleOrientations() { return kOrientations; }

const TNamedOrientation* FindModuleOrientation(std::string_view name)
{
    for (const auto& o : kOrientations)
        if (o.Name == name)
            return &o;
    return nullptr;
}

TMax7219Chain::TMax7219Chain(const TMax7219Options& options) : Opts(options)
{
    Opts.Modules = std::clamp(Opts.Modules, 1, kMaxModules);
    if (Opts.ModulesAcross <= 0 || Opts.ModulesAcross > Opts.Modules)
        Opts.ModulesAcross = Opts.Modules;
    Regs.resize(static_cast<std::size_t>(Opts.Modules));
    Ring.assign(static_cast<std::size_t>(2 * Opts.Modules), 0);
}

std::uint8_t TMax7219Chain::Recent(int j) const
{
    return Ring[(Head + static_cast<std::size_t>(j)) % Ring.size()];
}

std::uint16_t TMax7219Chain::ShiftRegister(int i) const
{
    i = std::clamp(i, 0, Opts.Modules - 1);
    return static_cast<std::uint16_t>(Recent(2 * i + 1) << 8 | Recent(2 * i));
}

void TMax7219Chain::PushByte(std::uint8_t byte)
{
    Head = (Head + Ring.size() - 1) % Ring.size();
    Ring[Head] = byte;
}

void TMax7219Chain::ShiftByte(std::uint8_t byte, std::uint64_t t)
{
    Clock.Take(t, Log);
    if (PartialCount) {
        for (int b = 7; b >= 0; --b)
            ShiftBit((byte >> b) & 1, t);
        return;
    }
    PushByte(byte);
    BitsSinceLoad += 8;
    ++Clock.Bytes;
}

void TMax7219Chain::ShiftBytes(std::span<const std::uint8_t> bytes, std::uint64_t t)
{
    for (std::uint8_t b : bytes)
        ShiftByte(b, t);
}

void TMax7219Chain::ShiftBit(bool bit, std::uint64_t t)
{
    Clock.Take(t, Log);
    PartialBits = static_cast<std::uint8_t>(PartialBits << 1 | (bit ? 1 : 0));
    ++BitsSinceLoad;
    if (++PartialCount == 8) {
        PushByte(PartialBits);
        PartialBits = PartialCount = 0;
        ++Clock.Bytes;
    }
}

void TMax7219Chain::FlushPartialBits()
{
    // The whole chain moves on by the odd bits: shift it as one long register.
    if (!PartialCount)
        return;
    const int n = static_cast<int>(Ring.size());
    std::vector<std::uint8_t> chain(Ring.size());
    for (int j = 0; j < n; ++j)
        chain[static_cast<std::size_t>(j)] = Recent(j);
    unsigned carry = PartialBits;
    for (int j = 0; j < n; ++j) {
        const unsigned v = static_cast<unsigned>(chain[static_cast<std::size_t>(j)]) << PartialCount | carry;
        chain[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(v);
        carry = v >> 8;
    }
    Ring = chain;
    Head = 0;
    PartialBits = PartialCount = 0;
}

void TMax7219Chain::Load(std::uint64_t t)
{
    t = Clock.Take(t, Log);
    FlushPartialBits();
    const std::uint64_t expected = 16u * static_cast<std::uint64_t>(Opts.Modules);
    if (BitsSinceLoad != expected && BitsSinceLoad != 0)
        Log.Add({TDeviceWarningCode::LoadMisaligned, Latched, t, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(BitsSinceLoad, 0xFFFFFFFFu))});
    for (int i = 0; i < Opts.Modules; ++i)
        Latch(i, ShiftRegister(i), t);
    BitsSinceLoad = 0;
}

void TMax7219Chain::SetLoad(bool high, std::uint64_t t)
{
    if (high && !LoadHigh)
        Load(t);
    LoadHigh = high;
}

void TMax7219Chain::WriteWords(std::span<const std::uint16_t> words, std::uint64_t t)
{
    for (std::uint16_t w : words) {
        ShiftByte(static_cast<std::uint8_t>(w >> 8), t);
        ShiftByte(static_cast<std::uint8_t>(w), t);
    }
    Load(t);
}

void TMax7219Chain::Latch(int module, std::uint16_t word, std::uint64_t t)
{
    TMax7219Registers& r = Regs[static_cast<std::size_t>(module)];
    const int reg = (word >> 8) & 0x0F;
    const auto data = static_cast<std::uint8_t>(word);
    ++Latched;
    if (reg >= 1 && reg <= 8) {
        r.Digits[reg - 1] = data;
    } else if (reg == 9) {
        r.DecodeRequested = data;
        if (data)
            Log.Add({TDeviceWarningCode::DecodeModeRefused, Latched - 1, t, 9, data});
    } else if (reg == 10) {
        r.Intensity = data & 0x0F;
    } else if (reg == 11) {
        r.ScanLimit = data & 0x07;
    } else if (reg == 12) {
        r.Shutdown = !(data & 1);
    } else if (reg == 15) {
        r.DisplayTest = data & 1;
    }
    // 0 is the no-op; 13 and 14 have no function on the chip.
}

void TMax7219Chain::Visible(TDotPicture& out) const
{
    out.Resize(Width(), Height(), 32);
    for (int i = 0; i < Opts.Modules; ++i) {
        const TMax7219Registers& r = Regs[static_cast<std::size_t>(i)];
        const int column = i % Across();
        const int left = 8 * (Opts.Start == TChainStart::Left ? column : Across() - 1 - column);
        const int top = 8 * (i / Across());
        for (int d = 0; d < 8; ++d)
            for (int b = 0; b < 8; ++b) {
                int level = 0;
                if (r.DisplayTest)
                    level = 31;
                else if (!r.Shutdown && d <= r.ScanLimit && ((r.Digits[d] >> b) & 1))
                    level = 2 * r.Intensity + 1;
                int x = 0, y = 0;
                DotOf(Opts.Orientation, d, b, x, y);
                out.Levels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(out.Width) + static_cast<std::size_t>(left + x)] = static_cast<std::uint8_t>(level);
            }
    }
}

} // namespace dotlume::devices
