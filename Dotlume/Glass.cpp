// The response of the dots, the contrast and the backlight of the glass.

#include "Dotlume/Glass.h"

#include <algorithm>
#include <bit>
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

// The parts of the way left after the time since the last paint, and at once.
struct TResponseRates {
    std::uint32_t Rise, Fall, RiseNow, FallNow;
};

namespace {

// One dot: toward before until now, then toward target from now on, where a time of 0 takes it
// there at once. True while it has not arrived.
inline bool StepDot(std::uint16_t& shown, std::uint8_t before, std::uint8_t target, const TResponseRates& r)
{
    std::uint16_t q = shown;
    if (q != before * 256)
        q = Follow(q, before, r.Rise, r.Fall);
    if (target != before && q != target * 256)
        q = Follow(q, target, r.RiseNow, r.FallNow);
    shown = q;
    return q != target * 256;
}

inline std::uint8_t LevelOf(std::uint16_t shown) { return static_cast<std::uint8_t>((shown + 128) >> 8); }

// Follow without a branch, toward target (0 or 255 times 256). A distance (at most 255 * 256)
// times a remaining part (at most 65536) fits in 32 bits.
inline std::uint32_t FollowTo(std::uint32_t shown, std::uint32_t target, std::uint32_t rise, std::uint32_t fall)
{
    const bool rising = shown < target;
    const std::uint32_t distance = rising ? target - shown : shown - target;
    std::uint32_t left = (distance * (rising ? rise : fall)) >> 16;
    left = left < 128 ? 0 : left;
    return rising ? target - left : target + left;
}

// StepDot for the eight dots of a byte of one-bit states at once, without a branch per dot: a
// dot neither driven anew nor on its way shows what it is driven with and stays there. Returns
// the dots still on their way, as bits of the byte.
inline unsigned StepByte(std::uint16_t* shown, std::uint8_t* out, unsigned was, unsigned now, const TResponseRates& r)
{
    unsigned still = 0;
    for (int k = 0; k < 8; ++k) {
        const unsigned bit = 0x80u >> k;
        const std::uint32_t before = was & bit ? 0 : 0xFF00, target = now & bit ? 0 : 0xFF00; // a 0 bit is lit
        const std::uint32_t q1 = FollowTo(shown[k], before, r.Rise, r.Fall);
        const std::uint32_t q2 = FollowTo(q1, target, r.RiseNow, r.FallNow);
        const std::uint32_t q = before != target ? q2 : q1;
        shown[k] = static_cast<std::uint16_t>(q);
        out[k] = static_cast<std::uint8_t>((q + 128) >> 8);
        still |= q != target ? bit : 0u;
    }
    return still;
}

} // namespace

void TDotResponse::Reset()
{
    started_ = false;
    moving_ = {};
    shown_.clear();
    driven_.clear();
    movingBits_.clear();
}

void TDotResponse::Start(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now)
{
    started_ = true;
    columns_ = dotState.Width();
    rows_ = dotState.Height();
    last_ = now;
    moving_ = {};
    const std::size_t n = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    shown_.resize(n);
    out_.resize(n);
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < columns_; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * columns_ + x;
            out_[i] = DrivenLevel(dotState, driven, x, y);
            shown_[i] = static_cast<std::uint16_t>(out_[i] * 256);
        }
    movingBits_.assign(static_cast<std::size_t>((columns_ + 7) / 8) * static_cast<std::size_t>(rows_), 0);
    KeepDriven(dotState, driven);
}

void TDotResponse::KeepDriven(const TBitmap& dotState, const TDotLevels* driven)
{
    const std::size_t n = DrivenRowBytes(dotState, driven);
    driven_.resize(n * static_cast<std::size_t>(rows_) + 1);
    driven_.back() = driven ? 1 : 0; // a change of depth is a change
    // A display without columns has rows of no bytes, and no row to copy from.
    for (int y = 0; n > 0 && y < rows_; ++y)
        std::memcpy(driven_.data() + n * static_cast<std::size_t>(y), DrivenRow(dotState, driven, y), n);
}

bool TDotResponse::SameDriven(const TBitmap& dotState, const TDotLevels* driven) const
{
    const std::size_t n = DrivenRowBytes(dotState, driven);
    if (driven_.size() != n * static_cast<std::size_t>(rows_) + 1 || driven_.back() != (driven ? 1 : 0))
        return false;
    for (int y = 0; n > 0 && y < rows_; ++y)
        if (std::memcmp(driven_.data() + n * static_cast<std::size_t>(y), DrivenRow(dotState, driven, y), n) != 0)
            return false;
    return true;
}

// A row of one-bit dots: a byte of eight dots driven as before, none of them moving, is skipped.
// Returns the first and one past the last column still moving (first == columns_ for none).
std::pair<int, int> TDotResponse::StepBitRow(const TBitmap& dotState, int y, const TResponseRates& r)
{
    const int bytes = (columns_ + 7) / 8;
    const std::uint8_t* now = dotState.ScanLine(y);
    const std::uint8_t* was = driven_.data() + static_cast<std::size_t>(y) * bytes;
    std::uint8_t* moving = movingBits_.data() + static_cast<std::size_t>(y) * bytes;
    std::uint16_t* shown = shown_.data() + static_cast<std::size_t>(y) * columns_;
    std::uint8_t* out = out_.data() + static_cast<std::size_t>(y) * columns_;
    // The columns of the last byte that the row has.
    const unsigned lastMask = (0xFFu << (8 * bytes - columns_)) & 0xFFu;
    int first = columns_, last = -1;
    for (int i = 0; i < bytes; ++i) {
        // The dots driven anew or still on their way; the others stay as they are.
        const unsigned work = (static_cast<unsigned>(now[i] ^ was[i]) | moving[i]) & (i + 1 == bytes ? lastMask : 0xFFu);
        if (work == 0)
            continue;
        unsigned still = 0;
        if (8 * i + 8 <= columns_)
            still = StepByte(shown + 8 * i, out + 8 * i, was[i], now[i], r);
        for (unsigned m = 8 * i + 8 <= columns_ ? 0 : work; m != 0; m &= m - 1) {
            const int k = std::countr_zero(m);
            const unsigned bit = 1u << k;
            const int x = 8 * i + 7 - k;
            const std::uint8_t before = (was[i] & bit) ? 0 : 255, target = (now[i] & bit) ? 0 : 255; // a 0 bit is lit
            if (StepDot(shown[x], before, target, r))
                still |= bit;
            out[x] = LevelOf(shown[x]);
        }
        moving[i] = static_cast<std::uint8_t>(still);
        if (still != 0) {
            first = std::min(first, 8 * i + std::countl_zero(still << 24));
            last = std::max(last, 8 * i + 7 - std::countr_zero(still));
        }
    }
    return {first, last + 1};
}

// A row of dots at levels, dot by dot.
std::pair<int, int> TDotResponse::StepLevelRow(const TDotLevels& driven, int y, const TResponseRates& r)
{
    const int bytes = (columns_ + 7) / 8;
    const std::uint8_t* now = driven.Row(y);
    const std::uint8_t* was = driven_.data() + static_cast<std::size_t>(y) * columns_;
    std::uint8_t* moving = movingBits_.data() + static_cast<std::size_t>(y) * bytes;
    std::uint16_t* shown = shown_.data() + static_cast<std::size_t>(y) * columns_;
    std::uint8_t* out = out_.data() + static_cast<std::size_t>(y) * columns_;
    int first = columns_, last = -1;
    for (int x = 0; x < columns_; ++x) {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        if (was[x] == now[x] && !(moving[x / 8] & bit))
            continue;
        const bool still = StepDot(shown[x], was[x], now[x], r);
        moving[x / 8] = static_cast<std::uint8_t>(still ? moving[x / 8] | bit : moving[x / 8] & ~bit);
        out[x] = LevelOf(shown[x]);
        if (still) {
            first = std::min(first, x);
            last = x;
        }
    }
    return {first, last + 1};
}

void TDotResponse::Step(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t elapsed, TResponseTimes times)
{
    const TResponseRates r{Remaining(elapsed, times.RiseMs), Remaining(elapsed, times.FallMs), Remaining(0, times.RiseMs),
                   Remaining(0, times.FallMs)};
    levels_ = {out_.data(), columns_, columns_, rows_};
    TRect moving;
    for (int y = 0; y < rows_; ++y) {
        const auto [first, end] = driven ? StepLevelRow(*driven, y, r) : StepBitRow(dotState, y, r);
        if (first < end)
            moving = moving.United({first, y, end, y + 1});
    }
    moving_ = moving;
}

// The dots still moving lit where they show above 0, for what reads the dot state alone.
void TDotResponse::MarkShown(TBitmap& dotState) const
{
    const int bytes = (columns_ + 7) / 8;
    for (int y = moving_.Top; y < moving_.Bottom; ++y) {
        const std::uint8_t* moving = movingBits_.data() + static_cast<std::size_t>(y) * bytes;
        const std::uint8_t* out = out_.data() + static_cast<std::size_t>(y) * columns_;
        std::uint8_t* bits = dotState.ScanLine(y);
        for (int i = moving_.Left / 8; i < bytes; ++i) {
            if (moving[i] == 0)
                continue;
            std::uint8_t unlit = 0; // a 1 bit is unlit
            for (int b = 0, x = 8 * i; b < 8 && x < columns_; ++b, ++x)
                if (out[x] == 0)
                    unlit |= static_cast<std::uint8_t>(0x80u >> b);
            bits[i] = static_cast<std::uint8_t>((bits[i] & ~moving[i]) | (unlit & moving[i]));
        }
    }
}

const TDotLevels* TDotResponse::Paint(const TBitmap& dotState, const TDotLevels* driven, std::uint64_t now, TResponseTimes times)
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
    return moving_.IsEmpty() ? driven : &levels_;
}

bool StampsMovingDots(const TDotLook& look, const TDotGrid& grid)
{
    return (look.Style == dsFlat || look.Style == dsSmooth) && grid.Spacing >= 0 && grid.BorderSpace > 0 &&
           grid.PixelWidth > 0 && grid.PixelHeight > 0;
}

namespace {

// Where the cells of one row of dots lie in the frame, cut to the dot area.
struct TStampRow {
    std::uint32_t* First; // the frame's row Y0
    std::ptrdiff_t Stride;
    int Y0, Height;       // rows of the frame, and how many of the cells' rows they are
    int Skip;             // cell rows above Y0
};

// A cell's rows of one colour, w pixels wide: small cells in loops of known length.
template <int W>
void FillCellOf(std::uint32_t* to, const TStampRow& row, int w, std::uint32_t px)
{
    const int width = W > 0 ? W : w;
    for (int y = 0; y < row.Height; ++y, to += row.Stride)
        for (int x = 0; x < width; ++x)
            to[x] = px;
}

void FillCell(std::uint32_t* to, const TStampRow& row, int w, std::uint32_t px)
{
    switch (w) {
    case 1: return FillCellOf<1>(to, row, w, px);
    case 2: return FillCellOf<2>(to, row, w, px);
    case 3: return FillCellOf<3>(to, row, w, px);
    case 4: return FillCellOf<4>(to, row, w, px);
    default: return FillCellOf<0>(to, row, w, px);
    }
}

TStampRow StampRowOf(TBitmap& target, const TRect& area, int top, int ph)
{
    const int y0 = std::max(top, area.Top), y1 = std::min(top + ph, area.Bottom);
    if (y0 >= y1)
        return {nullptr, 0, 0, 0, 0};
    return {target.Row32(y0), target.Pitch() / 4, y0, y1 - y0, y0 - top};
}

} // namespace

TRect StampMovingDots(TBitmap& target, const TDotGrid& grid, const TDotLook& look, const TDotResponse& response,
                      TLevelCells& cells)
{
    const TRect moving = response.Moving();
    if (moving.IsEmpty() || target.PixelFormat() != pf32bit)
        return {};
    const int pw = grid.PixelWidth, ph = grid.PixelHeight, bs = grid.BorderSpace;
    const int p = pw + grid.Spacing, vp = ph + grid.Spacing;
    // The dot area, as the raster draws it.
    const TRect area{bs, bs, std::min(target.Width(), grid.FitWidth) - bs, std::min(target.Height(), grid.FitHeight) - bs};
    const TRect covered = TRect{bs + moving.Left * p, bs + moving.Top * vp, bs + (moving.Right - 1) * p + pw,
                                bs + (moving.Bottom - 1) * vp + ph}.Intersected(area);
    const bool square = look.Style == dsFlat && look.Shape == psSquare;
    // A flat square cell is its level's colour throughout.
    const TSurfaceFormat format = target.SurfaceFormat();
    const std::array<std::uint32_t, 256> ramp =
        square ? LevelRamp(ToPixel(ColorToRGB(look.Colors.Off), format), ToPixel(ColorToRGB(look.Colors.On), format))
               : std::array<std::uint32_t, 256>{};
    if (!square)
        cells.Prepare(look, pw, ph, format);
    for (int r = moving.Top; r < moving.Bottom; ++r) {
        const TStampRow row = StampRowOf(target, area, bs + r * vp, ph);
        if (row.Height == 0)
            continue;
        const std::uint8_t* shown = response.ShownRow(r);
        response.ForEachMoving(r, [&](int c, int) {
            const int left = bs + c * p, x0 = std::max(left, area.Left), x1 = std::min(left + pw, area.Right);
            std::uint32_t* to = row.First + x0;
            if (square) {
                FillCell(to, row, x1 - x0, ramp[shown[c]]);
                return;
            }
            // Cell() may move the cells it made before: asked for each dot.
            const std::uint32_t* from = cells.Cell(shown[c]) + row.Skip * pw + (x0 - left);
            for (int y = 0; y < row.Height; ++y, to += row.Stride, from += pw)
                for (int x = 0; x < x1 - x0; ++x) // cells are a few pixels wide
                    to[x] = from[x];
        });
    }
    return covered;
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
