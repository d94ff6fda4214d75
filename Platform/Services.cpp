#include "Platform/Services.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace dotlume {

struct TServicesScope::Link {
    std::shared_ptr<TServices> Services;
    std::shared_ptr<Link> Outer;
    std::thread::id Thread = std::this_thread::get_id();
    std::atomic<bool> Ended{false}; // set by whichever thread ends the scope
};

namespace {

// This thread's innermost scope. The link of a scope that ended on another thread stays in the
// chain until this thread changes scope, so that a reference SharedCurrentServices gave stays good.
thread_local std::shared_ptr<TServicesScope::Link> t_innermost;

// Scopes that ended on top of the chain leave it.
void DropEnded()
{
    while (t_innermost && t_innermost->Ended.load())
        t_innermost = t_innermost->Outer;
}

} // namespace

TServices::TServices() : clock_(std::make_shared<TManualTimerService>()), scheme_(ClassicColorScheme()) {}

TServices::~TServices() = default;

IFontEngine& TServices::FontEngine()
{
    if (!fontEngine_)
        fontEngine_ = MakeSystemFontEngine();
    return *fontEngine_;
}

const std::shared_ptr<TServices>& DefaultServices()
{
    static const std::shared_ptr<TServices> services = std::make_shared<TServices>();
    return services;
}

const std::shared_ptr<TServices>& SharedCurrentServices()
{
    const TServicesScope::Link* link = t_innermost.get();
    while (link && link->Ended.load()) // ended out of order, or on another thread
        link = link->Outer.get();
    return link ? link->Services : DefaultServices();
}

TServicesScope::TServicesScope(std::shared_ptr<TServices> services) : link_(std::make_shared<Link>())
{
    if (!services)
        throw std::invalid_argument("TServicesScope: no services");
    link_->Services = std::move(services);
    DropEnded();
    link_->Outer = t_innermost;
    t_innermost = link_;
}

// Held on the heap, a scope may end out of order: the scopes inside it then fall back to what was
// in force before it. On another thread it cannot touch its own thread's chain, so it only marks
// its link: its services are in force there no more, and the link goes at the next change of scope.
TServicesScope::~TServicesScope()
{
    link_->Ended.store(true);
    if (link_->Thread == std::this_thread::get_id()) {
        DropEnded();
        return;
    }
    link_->Services->Application().HandleException(
        std::logic_error("TServicesScope: ended on another thread than the one it began on"));
}

} // namespace dotlume
