#pragma once
// The services a tree of components runs on, installed for a scope, with a process default.

#include <memory>

#include "Platform/Application.h"
#include "Platform/Color.h"
#include "Platform/FontEngine.h"
#include "Platform/Timer.h"

namespace dotlume {

// The timer service, the font engine, the colour scheme and the application of one tree of
// components. A component takes its owner's services, or those in force when it has no owner,
// and keeps them alive; FontEngine(), ColorToRGB, Application(), MessageDlg and TimerService()
// reach the services in force. Not copyable: timers hold on to the clock inside.
class TServices {
public:
    // A manual clock of its own, the system font engine (made on first use), the classic
    // scheme and a headless application.
    TServices();
    ~TServices();
    TServices(const TServices&) = delete;
    TServices& operator=(const TServices&) = delete;

    // The service that new timers of this tree bind to; timers built earlier keep theirs.
    ITimerService& TimerService() { return timerService_ ? *timerService_ : *clock_; }
    // Null goes back to the manual clock.
    void SetTimerService(std::shared_ptr<ITimerService> service) { timerService_ = std::move(service); }
    // The clock these services start with; it runs only when moved on.
    TManualTimerService& ManualClock() { return *clock_; }

    IFontEngine& FontEngine();
    // Null goes back to the system engine.
    void SetFontEngine(std::shared_ptr<IFontEngine> engine) { fontEngine_ = std::move(engine); }

    const TColorScheme& ColorScheme() const { return scheme_; }
    void SetColorScheme(const TColorScheme& scheme) { scheme_ = scheme; }

    TApplication& Application() { return application_; }
    const TApplication& Application() const { return application_; }

private:
    std::shared_ptr<TManualTimerService> clock_;
    std::shared_ptr<ITimerService> timerService_;
    std::shared_ptr<IFontEngine> fontEngine_;
    TColorScheme scheme_;
    TApplication application_;
};

// What code outside every scope runs on.
const std::shared_ptr<TServices>& DefaultServices();
// The services of the innermost scope of this thread, else the process default.
const std::shared_ptr<TServices>& SharedCurrentServices();
inline TServices& CurrentServices() { return *SharedCurrentServices(); }

// Puts services in force until it goes, then what was in force before. Scopes nest. A scope
// belongs to the thread it began on: ended on another thread, it is a logic error, reported to
// its services' application, and made safe: on its own thread what was in force before it is in
// force again.
class TServicesScope {
public:
    explicit TServicesScope(std::shared_ptr<TServices> services);
    // The services of component's tree.
    explicit TServicesScope(const TComponent& component) : TServicesScope(component.SharedServices()) {}
    ~TServicesScope();
    TServicesScope(const TServicesScope&) = delete;
    TServicesScope& operator=(const TServicesScope&) = delete;

    // A link of its thread's chain of scopes, shared with the scope so that the chain never
    // holds a scope that went.
    struct Link;

private:
    std::shared_ptr<Link> link_;
};

} // namespace dotlume
