#include "Platform/Timer.h"

#include <algorithm>
#include <chrono>

#include "Platform/Services.h"

namespace dotlume {

ITimerService::~ITimerService()
{
    for (TTimer* t : bound_)
        t->service_ = nullptr;
}

std::uint64_t ITimerService::Now(const TTimer&) const
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

TManualTimerService& ManualTimerService() { return CurrentServices().ManualClock(); }

ITimerService& TimerService() { return CurrentServices().TimerService(); }

TTimer::TTimer(TComponent* owner) : TComponent(owner), service_(&Services().TimerService())
{
    service_->bound_.insert(this);
}

TTimer::~TTimer()
{
    if (!service_)
        return;
    service_->Disarm(*this);
    service_->bound_.erase(this);
}

void TTimer::Update()
{
    if (!service_)
        return;
    if (Armed())
        service_->Arm(*this, interval_);
    else
        service_->Disarm(*this);
}

void TTimer::SetInterval(std::uint32_t ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    onTimer_ = std::move(handler);
    Update();
}

void TTimer::Fire()
{
    if (!service_ || !Armed())
        return;
    // Copy, so a handler that rebinds the timer cannot destroy the callable it runs in; the
    // scope keeps the services alive should the handler destroy the timer's whole tree.
    TNotifyEvent handler = onTimer_;
    const TServicesScope scope(*this);
    Application().Guard([&] { handler(this); });
}

void TManualTimerService::Arm(TTimer& timer, std::uint32_t intervalMs)
{
    Disarm(timer);
    entries_.push_back({&timer, now_ + intervalMs, seq_++});
}

void TManualTimerService::Disarm(TTimer& timer)
{
    std::erase_if(entries_, [&](const Entry& e) { return e.Timer == &timer; });
}

TManualTimerService::Entry* TManualTimerService::Earliest()
{
    Entry* best = nullptr;
    for (Entry& e : entries_)
        if (!best || e.Due < best->Due || (e.Due == best->Due && e.Seq < best->Seq))
            best = &e;
    return best;
}

void TManualTimerService::Advance(std::uint64_t ms)
{
    // A tick may destroy the last holder of the clock (the tree whose services hold it).
    const std::shared_ptr<TManualTimerService> keep = weak_from_this().lock();
    const std::uint64_t end = now_ + ms;
    for (;;) {
        Entry* e = Earliest();
        if (!e || e->Due > end)
            break;
        now_ = e->Due;
        TTimer* t = e->Timer;
        e->Due = now_ + t->Interval();
        e->Seq = seq_++;
        t->Fire();
    }
    now_ = end;
}

bool TManualTimerService::AdvanceToNextTick()
{
    Entry* e = Earliest();
    if (!e)
        return false;
    Advance(e->Due - now_);
    return true;
}

bool TManualTimerService::NextDue(const TTimer& timer, std::uint64_t& due) const
{
    for (const Entry& e : entries_)
        if (e.Timer == &timer) {
            due = e.Due;
            return true;
        }
    return false;
}

void TChosenTimerService::Arm(TTimer& timer, std::uint32_t intervalMs)
{
    if (IsChosen(timer)) {
        clock_->Arm(timer, intervalMs);
    } else if (chosen_.empty()) {
        std::erase(armed_, &timer);
        armed_.push_back(&timer);
    }
}

void TChosenTimerService::Disarm(TTimer& timer)
{
    std::erase(armed_, &timer);
    if (IsChosen(timer))
        clock_->Disarm(timer);
}

void TChosenTimerService::Choose(const TTimer& timer)
{
    chosen_.push_back(&timer);
    for (TTimer* t : armed_)
        if (t == &timer)
            clock_->Arm(*t, t->Interval());
}

bool TChosenTimerService::IsChosen(const TTimer& timer) const
{
    return std::find(chosen_.begin(), chosen_.end(), &timer) != chosen_.end();
}

} // namespace dotlume
