#pragma once
// TTimer over a timer service; a manual service with a virtual clock.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Platform/Classes.h"

namespace dotlume {

class TTimer;

// Delivers ticks of armed timers. A timer re-arms itself whenever its interval, enabled state or
// handler changes, which restarts its countdown.
class ITimerService {
public:
    ITimerService() = default;
    ITimerService(const ITimerService&) = delete;
    ITimerService& operator=(const ITimerService&) = delete;
    // Every timer bound to the service forgets it, so that none calls it once it is gone.
    virtual ~ITimerService();
    // Starts (or restarts) the countdown of one interval.
    virtual void Arm(TTimer& timer, std::uint32_t intervalMs) = 0;
    virtual void Disarm(TTimer& timer) = 0;
    // Milliseconds on the clock that timer's ticks follow, for what is drawn as a function of
    // time. The default is the process's steady clock, from the first call on.
    virtual std::uint64_t Now(const TTimer& timer) const;

private:
    friend class TTimer;
    std::unordered_set<TTimer*> bound_; // a set: a tree of many timers goes in linear time
};

// The timer service of the services in force (Platform/Services.h).
ITimerService& TimerService();

// A timer binds to the timer service of its component tree when it is made. It ticks inside a
// scope of its tree's services.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    // Binding a handler, even the same one again, restarts the countdown.
    void SetOnTimer(TNotifyEvent handler);

    // Armed: enabled, a non-zero interval and a handler.
    bool Armed() const { return enabled_ && interval_ != 0 && static_cast<bool>(onTimer_); }
    // Called by the service: runs the handler through the application's guard. Does nothing
    // once the service is gone.
    void Fire();
    // Null once the service is gone.
    ITimerService* Service() const { return service_; }
    // The time of the clock the timer ticks on; 0 once the service is gone.
    std::uint64_t Now() const { return service_ ? service_->Now(*this) : 0; }

private:
    friend class ITimerService; // forgets itself in the timers bound to it
    void Update();

    ITimerService* service_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
};

// A virtual clock: Advance moves it on and fires every due tick in time order. Held by a
// shared_ptr, it lives on through a tick that drops its last holder.
class TManualTimerService : public ITimerService, public std::enable_shared_from_this<TManualTimerService> {
public:
    void Arm(TTimer& timer, std::uint32_t intervalMs) override;
    void Disarm(TTimer& timer) override;
    std::uint64_t Now(const TTimer&) const override { return now_; }

    std::uint64_t Now() const { return now_; }
    // Moves the clock forward by ms, firing due ticks in order (a timer whose countdown is
    // restarted inside a tick counts from the moment of that tick).
    void Advance(std::uint64_t ms);
    // Moves the clock to the next due tick and fires it; false when no timer is armed.
    bool AdvanceToNextTick();
    // Time of the next due tick of timer, if it is armed.
    bool NextDue(const TTimer& timer, std::uint64_t& due) const;

private:
    struct Entry {
        TTimer* Timer;
        std::uint64_t Due;
        std::uint64_t Seq;
    };
    Entry* Earliest();

    std::uint64_t now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<Entry> entries_;
};

// Hands the chosen timers to a clock and holds every other one still, so that a tool showing
// some displays of a description runs only theirs. Before the choices, armed timers are
// remembered, so that a chosen one runs from its choice on; Chosen ends the choosing.
class TChosenTimerService final : public ITimerService {
public:
    explicit TChosenTimerService(std::shared_ptr<TManualTimerService> clock) : clock_(std::move(clock)) {}

    void Arm(TTimer& timer, std::uint32_t intervalMs) override;
    void Disarm(TTimer& timer) override;
    std::uint64_t Now(const TTimer&) const override { return clock_->Now(); }
    void Choose(const TTimer& timer);
    // Once every choice is made: the others are held still for good.
    void Chosen() { armed_.clear(); }

private:
    bool IsChosen(const TTimer& timer) const;

    std::shared_ptr<TManualTimerService> clock_;
    std::vector<const TTimer*> chosen_;
    std::vector<TTimer*> armed_;
};

// The manual clock of the services in force.
TManualTimerService& ManualTimerService();

} // namespace dotlume
