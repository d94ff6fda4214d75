// A byte string read as a program: property assignments of a display and its animator with any
// value, interleaved with paints, resizes and ticks of the manual clock.
//
// Every step repaints and many rebuild the text image, so what an input may ask for is bounded
// to what still reaches every path: small windows, bitmaps, lines and scripts, a few ticks at a
// time, fonts of ordinary heights. The extremes of each are unit tests.

#include <algorithm>

#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

constexpr int kMaxSteps = 24;
constexpr int kMaxRigLines = 6;
constexpr std::size_t kMaxLineBytes = 16;
constexpr int kMaxPictureSide = 32;
constexpr int kMaxTicksPerStep = 8;
// As many ticks at the shortest delay.
constexpr std::uint64_t kMaxAdvanceMs = 48;

template <typename E>
E AnyEnum(FuzzedDataProvider& in)
{
    return static_cast<E>(in.ConsumeIntegral<std::uint8_t>());
}

// Sizes a small window could have, and some negative ones.
int Extent(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(-20, 160) : in.ConsumeIntegralInRange(0, 100);
}

TBitmap Picture(FuzzedDataProvider& in)
{
    const int w = in.ConsumeIntegralInRange(0, kMaxPictureSide), h = in.ConsumeIntegralInRange(0, kMaxPictureSide);
    TBitmap b(w, h, in.ConsumeBool() ? pf1bit : pf32bit);
    for (int y = 0; y < h && in.remaining_bytes() > 0; ++y)
        for (int x = 0; x < w; x += 8) {
            const auto bits = in.ConsumeIntegral<std::uint8_t>();
            for (int k = 0; k < 8; ++k)
                b.SetPixel(x + k, y, (bits >> k) & 1 ? clWhite : static_cast<TColor>(bits * 0x10101u));
        }
    return b;
}

TStringList Strings(FuzzedDataProvider& in, int maxCount, std::size_t maxLength)
{
    TStringList list;
    const int n = in.ConsumeIntegralInRange(0, maxCount);
    for (int i = 0; i < n && in.remaining_bytes() > 0; ++i)
        list.Add(Bytes(in, maxLength));
    return list;
}

void SetFontAttribute(FuzzedDataProvider& in, TFont& f)
{
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: f.SetName(Bytes(in, 40)); break;
    case 1: f.SetHeight(in.ConsumeIntegralInRange(-40, 40)); break;
    case 2: f.SetSize(in.ConsumeIntegralInRange(-30, 30)); break;
    case 3: f.SetColor(in.ConsumeIntegral<TColor>()); break;
    case 4: f.SetStyle(TFontStyles::FromBits(in.ConsumeIntegral<std::uint8_t>())); break;
    case 5: f.SetCharset(in.ConsumeIntegral<std::uint8_t>()); break;
    default: f.SetPitch(AnyEnum<TFontPitch>(in)); break;
    }
}

struct Rig {
    TComponent owner{nullptr};
    TDotlume* display = new TDotlume(&owner);
    TVEDIridozav* animator = new TVEDIridozav(&owner);
    // What the animator's event handlers do to the running tick, chosen by the input.
    std::uint8_t reaction = 0;

    // Each paint costs by the pixel: a display of 19 by 7 dots to begin with.
    Rig() { display->SetBounds(0, 0, 62, 26); }
};

// A handler that changes the script, the link or the animation while a tick runs.
void React(Rig& rig)
{
    TVEDIridozav* a = rig.animator;
    if (!a)
        return;
    switch (rig.reaction % 8) {
    case 1: a->Code().Clear(); break;
    case 2: a->Code().Add("[HorzScroll(1);GotoLine(-3);]"); break;
    case 3: a->SetCurrentLine(static_cast<std::int16_t>(-1 - rig.reaction)); break;
    case 4: rig.display->SetVEDIridozav(nullptr); break;
    case 5: rig.display->SetAnimationEnabled(false); break;
    case 6: rig.display->Reset(rmDisplayAndCode); break;
    case 7:
        if (a->Code().Count() > 0)
            a->Code().Delete(0);
        break;
    default: break;
    }
}

void BindEvents(Rig& rig)
{
    if (!rig.animator)
        return;
    rig.animator->SetOnLineExecuted([&rig](TVEDIridozav*, std::uint16_t) { React(rig); });
    rig.animator->SetOnEndCode([&rig](TVEDIridozav*) { React(rig); });
}

void Step(FuzzedDataProvider& in, Rig& rig)
{
    TDotlume& d = *rig.display;
    switch (in.ConsumeIntegralInRange(0, 40)) {
    case 0: d.SetAnimationDelay(in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>() : in.ConsumeIntegralInRange(0u, 60u)); break;
    case 1: d.SetAnimationEnabled(in.ConsumeBool()); break;
    case 2: d.SetAnimationRepeating(in.ConsumeBool()); break;
    case 3: {
        if (in.ConsumeBool()) {
            d.SetBitmap(nullptr);
        } else {
            const TBitmap b = Picture(in);
            d.SetBitmap(&b);
        }
        break;
    }
    case 4: d.SetBitmapCopyMode(AnyEnum<TBitmapCopyMode>(in)); break;
    case 5: d.SetBitmapAnimMode(AnyEnum<TAnimMode>(in)); break;
    case 6: d.SetBitmapXOffset(in.ConsumeIntegral<std::int8_t>()); break;
    case 7: d.SetBitmapYOffset(in.ConsumeIntegral<std::int8_t>()); break;
    case 8: d.SetBorderSpace(in.ConsumeIntegral<std::int8_t>()); break;
    case 9: d.SetBorderStyle(AnyEnum<TLCDBorder>(in)); break;
    case 10: d.SetColor(in.ConsumeIntegral<TColor>()); break;
    case 11: d.SetDisplayMode(AnyEnum<TDisplayMode>(in)); break;
    case 12: SetFontAttribute(in, d.Font()); break;
    case 13: {
        TFont f;
        SetFontAttribute(in, f);
        SetFontAttribute(in, f);
        d.SetFont(f);
        break;
    }
    case 14: d.SetIntensity(in.ConsumeIntegral<std::int8_t>()); break;
    case 15: d.SetVEDIridozav(in.ConsumeBool() ? rig.animator : nullptr); break;
    case 16: d.SetLines(Strings(in, kMaxRigLines, kMaxLineBytes)); break;
    case 17: d.SetLinesAnimMode(AnyEnum<TAnimMode>(in)); break;
    case 18: d.SetLinesXOffset(in.ConsumeIntegral<std::int8_t>()); break;
    case 19: d.SetLinesYOffset(in.ConsumeIntegral<std::int8_t>()); break;
    case 20: d.SetPixelHeight(in.ConsumeIntegral<std::int8_t>()); break;
    case 21: d.SetPixelOff(in.ConsumeIntegral<TColor>()); break;
    case 22: d.SetPixelShape(AnyEnum<TPixelShape>(in)); break;
    case 23: d.SetPixelSize(AnyEnum<TPixelSize>(in)); break;
    case 24: d.SetPixelSpacing(in.ConsumeIntegral<std::int8_t>()); break;
    case 25: d.SetPixelWidth(in.ConsumeIntegral<std::int8_t>()); break;
    case 26: d.SetSpecialEffects(TSpecialEffects::FromBits(in.ConsumeIntegral<std::uint8_t>())); break;
    case 27: {
        const int l = in.ConsumeIntegral<int>(), t = in.ConsumeIntegral<int>();
        const int w = Extent(in);
        d.SetBounds(l, t, w, Extent(in));
        break;
    }
    case 28: d.SetVisible(in.ConsumeBool()); break;
    case 29: d.SetEnabled(in.ConsumeBool()); break;
    case 30: d.Paint(); break;
    case 31: Ticks(in.ConsumeIntegralInRange(1, kMaxTicksPerStep)); break;
    case 32: d.Reset(AnyEnum<TResetMode>(in)); break;
    case 33:
        if (rig.animator)
            rig.animator->SetCode(Strings(in, 6, 48));
        break;
    case 34:
        if (rig.animator)
            rig.animator->SetCurrentLine(in.ConsumeIntegral<std::int16_t>());
        break;
    case 35:
        // The owner's removal notice must clear the display's link.
        delete rig.animator;
        rig.animator = in.ConsumeBool() ? new TVEDIridozav(&rig.owner) : nullptr;
        BindEvents(rig);
        break;
    case 36:
        rig.reaction = in.ConsumeIntegral<std::uint8_t>();
        break;
    case 37:
        if (rig.animator)
            rig.animator->SetCodeErrorFound(in.ConsumeBool());
        d.SetDesigning(in.ConsumeBool());
        DialogAnswer() = AnyEnum<TModalResult>(in);
        break;
    case 38: {
        TStrings& lines = d.Lines();
        const int i = in.ConsumeIntegralInRange(-1, lines.Count());
        if (in.ConsumeBool()) {
            if (lines.Count() < kMaxRigLines)
                lines.Insert(std::max(0, i), Bytes(in, kMaxLineBytes));
        } else if (i >= 0 && i < lines.Count()) {
            lines.Delete(i);
        }
        break;
    }
    case 39: ManualTimerService().Advance(in.ConsumeIntegralInRange<std::uint64_t>(0, kMaxAdvanceMs)); break;
    default: {
        TStrings& lines = d.Lines();
        const int i = in.ConsumeIntegralInRange(0, lines.Count());
        if (i < lines.Count())
            lines.Put(i, Bytes(in, kMaxLineBytes));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (InstallServices(), true);
    (void)installed;
    DialogAnswer() = mrOk;
    FuzzedDataProvider in(data, size);
    Rig rig;
    BindEvents(rig);
    Expect([&] {
        for (int steps = 0; steps < kMaxSteps && in.remaining_bytes() > 0; ++steps)
            Step(in, rig);
        rig.display->Paint();
        Ticks(4);
    });
    return 0;
}
