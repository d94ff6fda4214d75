#include "Platform/Services.h"

#include <stdexcept>

namespace dotlume {

namespace {
thread_local TServicesScope* t_innermost = nullptr;
}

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
    return t_innermost ? t_innermost->services_ : DefaultServices();
}

TServicesScope::TServicesScope(std::shared_ptr<TServices> services) : services_(std::move(services)), outer_(t_innermost)
{
    if (!services_)
        throw std::invalid_argument("TServicesScope: no services");
    t_innermost = this;
}

TServicesScope::~TServicesScope()
{
    if (t_innermost == this) {
        t_innermost = outer_;
        return;
    }
    // Ended out of order (held on the heap): unlink it so that the scopes inside it go back
    // to what was in force before it.
    for (TServicesScope* s = t_innermost; s; s = s->outer_)
        if (s->outer_ == this) {
            s->outer_ = outer_;
            return;
        }
}

} // namespace dotlume
