#include "Dotlume/Board.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "Dotlume/Description.h"

namespace dotlume {

// The timer service of a board's tree: it knows its board, so that a component finds it.
class TBoard::TTimers final : public ITimerService {
public:
    TTimers(TBoard& board, TTimerChoice choice, std::shared_ptr<TManualTimerService> clock)
        : board_(board), choice_(choice), clock_(std::move(clock))
    {
        chosen_.emplace(clock_);
    }

    void Arm(TTimer& timer, std::uint32_t intervalMs) override
    {
        switch (choice_) {
        case tcAll: clock_->Arm(timer, intervalMs); break;
        case tcChosen: chosen_->Arm(timer, intervalMs); break;
        case tcOwnClocks: OwnClock(timer).Arm(timer, intervalMs); break;
        }
    }

    void Disarm(TTimer& timer) override
    {
        switch (choice_) {
        case tcAll: clock_->Disarm(timer); break;
        case tcChosen: chosen_->Disarm(timer); break;
        case tcOwnClocks:
            if (const auto it = own_.find(&timer); it != own_.end())
                it->second->Disarm(timer);
            break;
        }
    }

    std::uint64_t Now(const TTimer& timer) const override
    {
        if (choice_ != tcOwnClocks)
            return clock_->Now();
        const auto it = own_.find(&timer);
        return it == own_.end() ? 0 : it->second->Now();
    }

    TManualTimerService& Clock(const TTimer& timer)
    {
        return choice_ == tcOwnClocks ? OwnClock(timer) : *clock_;
    }
    TChosenTimerService& Chosen() { return *chosen_; }
    // Nothing chosen, as at the start; only once the chosen timers are gone.
    void ForgetChoices() { chosen_.emplace(clock_); }
    TBoard& Owner() const { return board_; }

private:
    TManualTimerService& OwnClock(const TTimer& timer)
    {
        std::shared_ptr<TManualTimerService>& clock = own_[&timer];
        if (!clock)
            clock = std::make_shared<TManualTimerService>();
        return *clock;
    }

    TBoard& board_;
    TTimerChoice choice_;
    std::shared_ptr<TManualTimerService> clock_;
    std::optional<TChosenTimerService> chosen_;
    std::unordered_map<const TTimer*, std::shared_ptr<TManualTimerService>> own_;
};

std::string TTickError::Text() const
{
    std::string where = Source.empty() ? "" : Source + ": ";
    for (std::size_t i = 0; i < Places.size(); ++i) {
        where += Places[i].Display;
        if (!Places[i].Animator.empty())
            where += ": " + Places[i].Animator + " line " + std::to_string(Places[i].Line);
        where += i + 1 < Places.size() ? " or " : ": ";
    }
    return where + Message;
}

TBoard::TBoard(TTimerChoice choice, std::string source)
    : choice_(choice), source_(std::move(source)), services_(std::make_shared<TServices>()),
      timers_(std::make_shared<TTimers>(*this, choice, services_->ManualClock().shared_from_this()))
{
    services_->SetTimerService(timers_);
    TApplication& app = services_->Application();
    app.SetMessageDlgHandler([this](const TMessageDlgCall& call) {
        if (onMessage_)
            onMessage_(call.Text);
        return mrOk;
    });
    app.SetOnException([this](const std::exception& error, const std::string&) { TickFailed(error); });
    const TServicesScope scope(services_);
    root_ = std::make_unique<TComponent>(nullptr);
}

TBoard::~TBoard()
{
    const TServicesScope scope(services_);
    root_.reset();
}

void TBoard::Clear()
{
    const TServicesScope scope(services_);
    root_ = std::make_unique<TComponent>(nullptr);
    chosen_.clear();
    dueNow_.clear();
    timers_->ForgetChoices();
}

std::vector<TComponent*> TBoard::Load(std::string_view text)
{
    const TServicesScope scope(services_);
    // Picture files named in the description sit beside it.
    return LoadDescription(text, root_.get(), {}, std::filesystem::path(source_).parent_path().string());
}

std::vector<TComponent*> TBoard::Components() const
{
    std::vector<TComponent*> out;
    out.reserve(static_cast<std::size_t>(root_->ComponentCount()));
    for (int i = 0; i < root_->ComponentCount(); ++i)
        out.push_back(root_->Components(i));
    return out;
}

std::vector<TDotlume*> TBoard::Displays() const
{
    std::vector<TDotlume*> out;
    for (int i = 0; i < root_->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<TDotlume*>(root_->Components(i)))
            out.push_back(d);
    return out;
}

TComponent* TBoard::Find(std::string_view name) const
{
    for (int i = 0; i < root_->ComponentCount(); ++i)
        if (root_->Components(i)->Name() == name)
            return root_->Components(i);
    return nullptr;
}

TDotlume* TBoard::FindDisplay(std::string_view name) const
{
    for (TDotlume* d : Displays())
        if (name.empty() || d->Name() == name)
            return d;
    return nullptr;
}

TBoard* TBoard::Of(const TComponent& component)
{
    auto* timers = dynamic_cast<TTimers*>(&component.Services().TimerService());
    return timers ? &timers->Owner() : nullptr;
}

void TBoard::Choose(TDotlume& display)
{
    if (std::find(chosen_.begin(), chosen_.end(), &display) != chosen_.end())
        return;
    chosen_.push_back(&display);
    timers_->Chosen().Choose(display.AnimationTimer());
}

void TBoard::Chosen() { timers_->Chosen().Chosen(); }

std::uint64_t TBoard::Now() const { return services_->ManualClock().Now(); }

TManualTimerService& TBoard::Clock() { return services_->ManualClock(); }

TManualTimerService& TBoard::ClockOf(const TDotlume& display) { return timers_->Clock(display.AnimationTimer()); }

template <typename F>
void TBoard::ForEachTicking(F&& f) const
{
    if (choice_ == tcChosen) {
        for (TDotlume* d : chosen_)
            f(d);
        return;
    }
    for (int i = 0; i < root_->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<TDotlume*>(root_->Components(i)))
            f(d);
}

bool TBoard::NextDue(std::uint64_t& at, std::vector<TDotlume*>* due) const
{
    if (due)
        due->clear();
    if (choice_ == tcOwnClocks)
        return false;
    const TManualTimerService& clock = services_->ManualClock();
    bool found = false;
    ForEachTicking([&](TDotlume* d) {
        std::uint64_t t = 0;
        if (!clock.NextDue(d->AnimationTimer(), t) || (found && t > at))
            return;
        if (due && found && t < at)
            due->clear();
        found = true;
        at = t;
        if (due)
            due->push_back(d);
    });
    return found;
}

void TBoard::FireAt(std::uint64_t at, TManualTimerService& clock)
{
    // Whatever the ticks do, the next instant starts with no displays named as ticking.
    struct Done {
        std::vector<TDotlume*>& Due;
        ~Done() { Due.clear(); }
    } done{dueNow_};
    const TServicesScope scope(services_);
    clock.Advance(at - clock.Now());
}

std::size_t TBoard::AdvanceTo(std::uint64_t t)
{
    if (choice_ == tcOwnClocks)
        return 0;
    TManualTimerService& clock = services_->ManualClock();
    std::size_t ticks = 0;
    std::uint64_t at = 0;
    while (NextDue(at, &dueNow_) && at <= t) {
        ticks += dueNow_.size();
        FireAt(at, clock);
    }
    dueNow_.clear();
    if (t > clock.Now())
        FireAt(t, clock);
    return ticks;
}

std::size_t TBoard::AdvanceBy(std::uint64_t ms) { return AdvanceTo(Now() + ms); }

bool TBoard::Step()
{
    std::uint64_t at = 0;
    if (!NextDue(at, &dueNow_))
        return false;
    FireAt(at, services_->ManualClock());
    return true;
}

bool TBoard::StepDisplay(TDotlume& display)
{
    TManualTimerService& clock = ClockOf(display);
    std::uint64_t at = 0;
    if (!clock.NextDue(display.AnimationTimer(), at))
        return false;
    dueNow_.assign(1, &display);
    FireAt(at, clock);
    return true;
}

void TBoard::TickFailed(const std::exception& error)
{
    ++tickErrors_;
    TTickError e{source_, {}, EnglishMessage(error), std::current_exception()};
    // A display that an earlier tick of the instant destroyed is no longer named.
    const std::vector<TDotlume*> standing = Displays();
    for (const TDotlume* d : dueNow_) {
        if (std::find(standing.begin(), standing.end(), d) == standing.end())
            continue;
        TScriptPlace place{d->Name(), {}, -1, !d->AnimationEnabled()};
        if (const TVEDIridozav* a = d->VEDIridozav()) {
            // The line that failed stays current; one outside the script ran as line 0.
            place.Animator = a->Name();
            place.Line = a->CurrentLine();
            if (place.Line < 0 || place.Line >= a->Code().Count())
                place.Line = 0;
        }
        e.Places.push_back(std::move(place));
    }
    if (onTickError_)
        onTickError_(e);
}

} // namespace dotlume
