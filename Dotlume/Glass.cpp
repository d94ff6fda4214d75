// The response of the dots, the contrast and the backlight of the glass.

#include "Dotlume/Glass.h"

#include <algorithm>
#include <cstring>

namespace dotlume {

namespace {

// 2^(-i / 1024) as a fraction of 65536, by the series of exp with the basic operations alone,
// worked out when compiled: the same on every host.
constexpr std::array<std::uint32_t, 1024> kHalvings = [] {
    std::array<std::uint32_t, 1024> t{};
    constexpr double kLn2 = 0.693147180559945309417;
    for (int i = 0; i < 1024; ++i) {
        const double x = -kLn2 * i / 1024.0;
        double term = 1, sum = 1;
        for (int k = 1; k < 24; ++k) {
            term *= x / k;
            sum += term;
        }
        t[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(sum * 65536.0 + 0.5);
    }
    return t;
}();

// log2(9) as a fraction of 65536: 9^(-e) is 2^(-e log2 9).
constexpr std::uint64_t kLog2Of9 = 207744;

} // namespace

namespace {

TResponseTimes PresetTimes(TResponse preset)
{
    switch (preset) {
    case rtInstant: return {0, 0};
    case rtPassiveLCD: return {150, 250};
    case rtActiveLCD: return {5, 10};
    case rtLED: return {0, 8};
    case rtOLED: return {0, 2};
    case rtVFD: return {0, 30};
    }
    return {};
}

} // namespace

TResponseTimes ResponseTimesOf(TResponse preset, int riseMs, int fallMs)
{
    TResponseTimes t = PresetTimes(preset);
    if (riseMs >= 0)
        t.RiseMs = static_cast<std::uint16_t>(std::min(riseMs, 65535));
    if (fallMs >= 0)
        t.FallMs = static_cast<std::uint16_t>(std::min(fallMs, 65535));
    return t;
}

std::uint32_t Remaining(std::uint64_t elapsedMs, std::uint16_t timeMs)
{
    if (timeMs == 0)
        return 0;
    if (elapsedMs >= 65536ull * 16)
        return 0; // far past any time a dot takes
    const std::uint64_t e = elapsedMs * kLog2Of9 / timeMs; // halvings, as a fraction of 65536
    const std::uint64_t whole = e >> 16;
    if (whole >= 17)
        return 0;
    return kHalvings[(e & 0xFFFFu) >> 6] >> whole;
}

std::uint16_t Follow(std::uint16_t shown, std::uint8_t driven, std::uint32_t remainingRise, std::uint32_t remainingFall)
{
    const int target = driven * 256;
    const bool rising = shown < target;
    const std::uint32_t distance = static_cast<std::uint32_t>(rising ? target - shown : shown - target);
    std::uint32_t left = static_cast<std::uint32_t>((std::uint64_t{distance} * (rising ? remainingRise : remainingFall)) >> 16);
    if (left < 128)
        left = 0; // it shows as its driven level from here on
    return static_cast<std::uint16_t>(rising ? target - static_cast<int>(left) : target + static_cast<int>(left));
}

namespace {

std::uint8_t DrivenLevel(const TBitmap& dotState, const TDotLevels* driven, int x, int y)
{
    return driven ? driven->Row(y)[x] : (IsLit(dotState, x, y) ? 255 : 0);
}

// Bytes a row of what drove a paint takes: a one-bit row, or a level a dot.
std::size_t DrivenRowBytes(const TBitmap& dotState, const TDotLevels* driven)
{
    return driven ? static_cast<std::size_t>(dotState.Width()) : static_cast<std::size_t>((dotState.Width() + 7) / 8);
}

const std::uint8_t* DrivenRow(const TBitmap& dotState, const TDotLevels* driven, int y)
{
    return driven ? driven->Row(y) : dotState.ScanLine(y);
}

} // namespace

void TDotResponse::Reset()
{
    started_ = false;
    moving_ = {};
    shown_.clear();
    driven_.clear();
}

void TDotResponse::Start(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now)
{
    started_ = true;
    columns_ = dotState.Width();
    rows_ = dotState.Height();
    last_ = now;
    moving_ = {};
    shown_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < columns_; ++x)
            shown_[static_cast<std::size_t>(y) * columns_ + x] = static_cast<std::uint16_t>(DrivenLevel(dotState, driven, x, y) * 256);
    KeepDriven(dotState, driven);
}

void TDotResponse::KeepDriven(const TBitmap& dotState, const TDotLevels* driven)
{
    const std::size_t n = DrivenRowBytes(dotState, driven);
    driven_.resize(n * static_cast<std::size_t>(rows_) + 1);
    driven_.back() = driven ? 1 : 0; // a change of depth is a change
    for (int y = 0; y < rows_; ++y)
        std::memcpy(driven_.data() + n * static_cast<std::size_t>(y), DrivenRow(dotState, driven, y), n);
}

bool TDotResponse::SameDriven(const TBitmap& dotState, const TDotLevels* driven) const
{
    const std::size_t n = DrivenRowBytes(dotState, driven);
    if (driven_.size() != n * static_cast<std::size_t>(rows_) + 1 || driven_.back() != (driven ? 1 : 0))
        return false;
    for (int y = 0; y < rows_; ++y)
        if (std::memcmp(driven_.data() + n * static_cast<std::size_t>(y), DrivenRow(dotState, driven, y), n) != 0)
            return false;
    return true;
}

std::uint8_t TDotResponse::KeptLevel(int x, int y) const
{
    if (driven_.back() != 0)
        return driven_[static_cast<std::size_t>(y) * columns_ + x];
    const std::uint8_t byte = driven_[static_cast<std::size_t>(y) * ((columns_ + 7) / 8) + x / 8];
    return (byte >> (7 - x % 8)) & 1u ? 0 : 255; // a 0 bit is lit
}

void TDotResponse::Step(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t elapsed, TResponseTimes times)
{
    // Until now the dots were driven as at the last paint; from now on as they are now, where a
    // time of 0 takes them there at once.
    const std::uint32_t rise = Remaining(elapsed, times.RiseMs), fall = Remaining(elapsed, times.FallMs);
    const std::uint32_t riseNow = Remaining(0, times.RiseMs), fallNow = Remaining(0, times.FallMs);
    out_.resize(shown_.size());
    levels_ = {out_.data(), columns_, columns_, rows_};
    TRect moving;
    for (int y = 0; y < rows_; ++y) {
        std::uint16_t* shown = shown_.data() + static_cast<std::size_t>(y) * columns_;
        std::uint8_t* out = out_.data() + static_cast<std::size_t>(y) * columns_;
        int first = columns_, last = -1;
        for (int x = 0; x < columns_; ++x) {
            const std::uint8_t before = KeptLevel(x, y), target = DrivenLevel(dotState, driven, x, y);
            std::uint16_t q = shown[x];
            if (q != before * 256)
                q = Follow(q, before, rise, fall);
            if (q != target * 256)
                q = Follow(q, target, riseNow, fallNow);
            shown[x] = q;
            out[x] = static_cast<std::uint8_t>((q + 128) >> 8);
            if (q != target * 256) {
                first = std::min(first, x);
                last = x;
            }
        }
        if (last >= 0)
            moving = moving.United({first, y, last + 1, y + 1});
    }
    moving_ = moving;
}

const TDotLevels* TDotResponse::Paint(TBitmap& dotState, const TDotLevels* driven, std::uint64_t now, TResponseTimes times)
{
    if (times.Instant()) {
        Reset();
        return driven;
    }
    const bool resized = dotState.Width() != columns_ || dotState.Height() != rows_;
    if (!started_ || resized || now < last_ || (driven && (driven->Columns < columns_ || driven->Rows < rows_))) {
        Start(dotState, driven, now);
        return driven;
    }
    const std::uint64_t elapsed = now - last_;
    last_ = now;
    const bool same = SameDriven(dotState, driven);
    if (moving_.IsEmpty() && same)
        return driven; // settled, and driven as before: nothing moves
    if (!same && (driven_.back() != 0) != (driven != nullptr)) {
        Start(dotState, driven, now); // the source changed its depth
        return driven;
    }
    Step(dotState, driven, elapsed, times);
    if (!same)
        KeepDriven(dotState, driven);
    if (moving_.IsEmpty())
        return driven;
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < columns_; ++x)
            SetLit(dotState, x, y, out_[static_cast<std::size_t>(y) * columns_ + x] != 0);
    return &levels_;
}

namespace {

// A share n / d of the way from a to b, channel by channel, of colours 0x00BBGGRR.
TColor MixColor(TColor a, TColor b, int n, int d)
{
    TColor out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        out |= static_cast<TColor>((x * (d - n) + y * n + d / 2) / d) << shift;
    }
    return out;
}

// Lit by the room alone: a transflective panel reflects less light, with less colour in it.
TColor Reflected(TColor c)
{
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>((c >> 16) & 0xFF);
    const int grey = (r * 2126 + g * 7152 + b * 722 + 5000) / 10000;
    const auto channel = [grey](int v) { return static_cast<TColor>(((2 * v + 3 * grey) * 11 + 50) / 100); };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

} // namespace

TDotLook GlassLook(TDotLook look, TGlassLight light)
{
    if (light == TGlassLight{})
        return look;
    TColor back = ColorToRGB(look.Background), off = ColorToRGB(look.Colors.Off), on = ColorToRGB(look.Colors.On);
    const int c = std::clamp(light.Contrast, 0, 100);
    if (c < 50) {
        // Below the threshold the unlit dots vanish into the glass first, the lit ones after them.
        off = MixColor(back, off, c, 50);
        on = MixColor(back, on, std::min(2 * c, 50), 50);
    } else if (c > 50) {
        // Above it the unlit dots darken toward the lit ones, up to three quarters of the way.
        off = MixColor(off, on, 3 * (c - 50), 200);
    }
    if (!light.Backlight) {
        back = Reflected(back);
        off = Reflected(off);
        on = Reflected(on);
    }
    look.Background = back;
    look.Colors = {on, off};
    return look;
}

void ShadeBacklight(TBitmap& target, TBacklightShade shade, int inset)
{
    const int falloff = std::clamp(shade.Falloff, 0, 100);
    if (falloff == 0 || target.PixelFormat() != pf32bit)
        return;
    const TRect area = TRect{0, 0, target.Width(), target.Height()}.Intersected(
        {inset, inset, target.Width() - inset, target.Height() - inset});
    if (area.IsEmpty())
        return;
    const bool across = shade.Edge == beLeft || shade.Edge == beRight;
    const int extent = across ? area.Width() : area.Height();
    const auto light = [&](int x, int y) {
        int d = across ? x - area.Left : y - area.Top;
        if (shade.Edge == beRight || shade.Edge == beBottom)
            d = extent - 1 - d;
        // Of 65536: all of it at the edge, 100 - falloff per cent at the far side.
        return 65536 - static_cast<int>(static_cast<long long>(falloff) * 65536 * d / (100LL * std::max(1, extent - 1)));
    };
    for (int y = area.Top; y < area.Bottom; ++y) {
        std::uint32_t* row = target.Row32(y);
        for (int x = area.Left; x < area.Right; ++x) {
            const auto k = static_cast<std::uint32_t>(light(x, y));
            const std::uint32_t p = row[x];
            const std::uint32_t rb = (((p & 0xFF00FFu) * (k >> 8) + 0x800080u) >> 8) & 0xFF00FFu;
            const std::uint32_t g = (((p & 0xFF00u) * (k >> 8) + 0x8000u) >> 8) & 0xFF00u;
            row[x] = (p & 0xFF000000u) | rb | g;
        }
    }
}

} // namespace dotlume
