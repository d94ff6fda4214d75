// TDotlume: running the linked animator's script, one line per tick.

#include "Dotlume/DotlumeImpl.h"
#include "Dotlume/Script.h"

#include <algorithm>
#include <limits>

namespace dotlume {

namespace {

// CurrentLine is 16 bits wide: lines from 32768 on cannot be reached.
constexpr int kAddressableLines = 32768;

std::int32_t SaturatedAdd(std::int32_t a, std::int8_t b)
{
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int8_t LowByte(std::int32_t v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)); }

// A line runs its first 255 commands at most; the count stops there.
std::size_t CommandsToRead(std::string_view line)
{
    std::size_t n = 0;
    for (std::size_t p = line.find(';'); p != std::string_view::npos && n < 255; p = line.find(';', p + 1))
        ++n;
    return n;
}

// The index of the last line the script position can reach, -1 for an empty script.
int LastLine(const TVEDIridozav& a) { return std::min(a.Code().Count(), kAddressableLines) - 1; }

} // namespace

namespace {

// The commands of the line at the script position. A position outside the script (below 0
// after a jump, or behind the end of a shortened script) restarts it at line 0.
std::vector<TAnimCommand> ReadLine(TDotlume& d, TVEDIridozav& animator)
{
    const TStrings& code = animator.Code();
    int index = animator.CurrentLine();
    if (index < 0 || index > LastLine(animator))
        index = 0;
    static const std::string kNoLine;
    // Not copied: nothing changes the script before the line is parsed.
    const std::string& line = code.Count() > 0 ? code.Strings(index) : kNoLine;

    std::vector<TAnimCommand> commands(CommandsToRead(line));
    try {
        ParseCodeLine(line, commands.data(), static_cast<std::uint8_t>(commands.size()));
    } catch (const EConvertError&) {
        // The line stays where it is; running on would report the same error at every tick.
        d.SetAnimationEnabled(false);
        throw;
    }
    if (index != animator.CurrentLine())
        animator.SetCurrentLine(static_cast<std::int16_t>(index));
    return commands;
}

void RunCommands(TDotlume& d, TVEDIridozav& animator, const std::vector<TAnimCommand>& commands)
{
    TScroll& scroll = TDotlume::TImpl::Of(d).Scroll;
    for (const TAnimCommand& c : commands) {
        if (c.Name == "horzscroll") {
            scroll.X = SaturatedAdd(scroll.X, LowByte(c.Arg));
        } else if (c.Name == "vertscroll") {
            scroll.Y = SaturatedAdd(scroll.Y, LowByte(c.Arg));
        } else if (c.Name == "setintensity") {
            d.SetIntensity(LowByte(c.Arg));
        } else if (c.Name == "animationdelay") {
            d.SetAnimationDelay(static_cast<std::uint32_t>(c.Arg));
        } else if (c.Name == "gotoline") {
            const std::int64_t target = std::min<std::int64_t>(c.Arg, animator.Code().Count());
            animator.SetCurrentLine(static_cast<std::int16_t>(std::clamp<std::int64_t>(
                target, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())));
        } else if (c.Name == "resetdisplay") {
            d.Reset(rmDisplay);
        }
    }
}

// The next line, or the end of the script: back to line 0, the animation stopped unless it
// repeats, and the end's handler. False when a handler destroyed the display.
bool MoveOn(TDotlume& d, TVEDIridozav& animator, const std::shared_ptr<const bool>& alive)
{
    if (animator.Code().Count() == 0 || animator.CurrentLine() != LastLine(animator)) {
        animator.SetCurrentLine(static_cast<std::int16_t>(std::min(animator.CurrentLine() + 1, 32767)));
        return true;
    }
    animator.SetCurrentLine(0);
    if (!d.AnimationRepeating())
        d.SetAnimationEnabled(false);
    if (const TEndCodeEvent onEnd = animator.OnEndCode()) {
        onEnd(&animator);
        return *alive;
    }
    return true;
}

} // namespace

void RunAnimationTick(TDotlume& d)
{
    TDotlume::TImpl& s = TDotlume::TImpl::Of(d);
    TVEDIridozav* const animator = s.VEDIridozav;
    if (!animator)
        return;
    RunCommands(d, *animator, ReadLine(d, *animator));

    // Handlers run from copies: one that destroys the animator must not destroy itself. One
    // that destroys the display (or its owner) ends the tick.
    const std::shared_ptr<const bool> alive = s.Alive;
    if (const TLineExecutedEvent onLine = animator->OnLineExecuted()) {
        onLine(animator, static_cast<std::uint16_t>(animator->CurrentLine()));
        if (!*alive)
            return;
    }
    // A handler that unlinked, replaced or destroyed the animator ends its part of the tick;
    // the next tick starts with whatever is linked then.
    if (s.VEDIridozav == animator && !MoveOn(d, *animator, alive))
        return;

    s.BlinkPhase = !s.BlinkPhase;
    if (s.SpecialEffects.contains(spBlink) && s.DisplayMode != dmBitmap)
        TurnBlinkImage(d);
    WrapScroll(d);
    d.Paint();
}

void TDotlume::Reset(TResetMode mode)
{
    if (mode == rmDisplay || mode == rmDisplayAndCode) {
        d_->Scroll = {};
        LinesChanged(*this);
    }
    if ((mode == rmCode || mode == rmDisplayAndCode) && d_->VEDIridozav)
        d_->VEDIridozav->SetCurrentLine(0);
}

} // namespace dotlume
