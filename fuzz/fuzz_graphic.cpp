// The graphic controller models' bus streams. The first byte picks the model and a panel
// preset; the rest is a list of steps (command or data runs over SPI, I2C transfers, bits and
// latches for the MAX7219, time, reset and the picture). Every picture is checked for its size
// and levels, and the warnings kept stay under their cap.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "Devices/GraphicPanels.h"

using namespace dotlume::devices;

namespace {

// Pictures cost by the dot; a few an input find what more would.
constexpr int kMaxPictures = 6;

// The input read front to back.
struct TInput {
    std::span<const std::uint8_t> Data;
    std::size_t Pos = 0;

    bool More() const { return Pos < Data.size(); }
    std::uint8_t Byte() { return More() ? Data[Pos++] : 0; }
    std::vector<std::uint8_t> Bytes(std::size_t n)
    {
        n = std::min(n, Data.size() - Pos);
        std::vector<std::uint8_t> out(Data.begin() + static_cast<std::ptrdiff_t>(Pos), Data.begin() + static_cast<std::ptrdiff_t>(Pos + n));
        Pos += n;
        return out;
    }
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

void CheckPicture(const TDotPicture& p, int w, int h, int maxLevel)
{
    Check(p.Width == w && p.Height == h, "picture size");
    Check(p.MaxLevel == maxLevel, "picture range");
    Check(p.Levels.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h), "picture buffer");
    for (std::uint8_t v : p.Levels)
        Check(v <= maxLevel, "dot level");
}

void CheckWarnings(const TDeviceWarnings& w)
{
    Check(w.Kept().size() <= TDeviceWarnings::kKept && w.Kept().size() <= w.Count(), "warning cap");
    for (const auto& x : w.Kept())
        Check(!x.Message().empty(), "warning message");
}

// Runs the steps on an OLED model.
template <typename TModel>
void RunOled(TModel& m, TInput& in, int w, int h, int maxLevel)
{
    std::uint64_t t = 0;
    TDotPicture p;
    int pictures = 0;
    while (in.More()) {
        const std::uint8_t op = in.Byte();
        const std::size_t n = (op & 0x3F) + 1u;
        switch (op >> 6) {
        case 0: m.Write(TDataCommand::Command, in.Bytes(n), t); break;
        case 1: m.Write(TDataCommand::Data, in.Bytes(n * 4), t); break;
        case 2:
            m.I2cStart(t);
            for (std::uint8_t b : in.Bytes(n))
                m.I2cWrite(b, t);
            if (op & 0x20)
                m.I2cStop(t);
            break;
        default:
            if ((op & 0x30) == 0x30)
                m.Reset(t);
            t += static_cast<std::uint64_t>(op & 0x0F) * 4'000'000u;
            if (++pictures > kMaxPictures)
                break;
            m.Visible(t, p);
            CheckPicture(p, w, h, maxLevel);
        }
    }
    m.EndOfStream(t);
    m.Visible(t + 1'000'000'000u, p);
    CheckPicture(p, w, h, maxLevel);
    CheckWarnings(m.Warnings());
}

void RunChain(TMax7219Chain& c, TInput& in)
{
    std::uint64_t t = 0;
    TDotPicture p;
    int pictures = 0;
    while (in.More()) {
        const std::uint8_t op = in.Byte();
        const std::size_t n = (op & 0x3F) + 1u;
        switch (op >> 6) {
        case 0: c.ShiftBytes(in.Bytes(n), t); break;
        case 1:
            for (std::size_t i = 0; i < (n & 15); ++i)
                c.ShiftBit((op >> (i & 7)) & 1, t);
            break;
        case 2: c.SetLoad(op & 1, t); break;
        default:
            c.Load(t += op & 0x0F);
            if (++pictures > kMaxPictures)
                break;
            c.Visible(p);
            CheckPicture(p, c.Width(), c.Height(), 32);
        }
    }
    c.Visible(p);
    CheckPicture(p, c.Width(), c.Height(), 32);
    CheckWarnings(c.Warnings());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1u << 16)
        return 0;
    TInput in{std::span<const std::uint8_t>(data, size)};
    const auto panels = GraphicPanels();
    const TGraphicPanel& panel = panels[in.Byte() % panels.size()];
    std::visit([&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, TSsd1306Options>) {
            TSsd1306 m(o);
            RunOled(m, in, o.Width, o.Height, 1);
        } else if constexpr (std::is_same_v<T, TSh1106Options>) {
            TSh1106 m(o);
            RunOled(m, in, o.Width, o.Height, 1);
        } else if constexpr (std::is_same_v<T, TSsd1327Options>) {
            TSsd1327 m(o);
            RunOled(m, in, o.Width, o.Height, 15);
        } else {
            TMax7219Chain c(o);
            RunChain(c, in);
        }
    }, panel.Options);
    return 0;
}
