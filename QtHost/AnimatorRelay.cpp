#include "QtHost/AnimatorRelay.h"

namespace dotlume {

struct TAnimatorRelay::Token {
    std::function<TDotlume*()> Display;
    std::function<void(int)> OnLine;
    std::function<void()> OnEnd;

    // Only for the animator the display runs now: one it left keeps the wrap, silent.
    bool Runs(const TVEDIridozav* animator) const
    {
        const TDotlume* d = Display();
        return d && d->VEDIridozav() == animator;
    }
};

namespace {

struct LineRelay {
    std::weak_ptr<TAnimatorRelay::Token> Host;
    TLineExecutedEvent Next;
    void operator()(TVEDIridozav* sender, std::uint16_t line) const
    {
        // The handlers may destroy the host: the token is held for the call.
        const std::weak_ptr<TAnimatorRelay::Token> host = Host;
        if (const TLineExecutedEvent next = Next)
            next(sender, line);
        if (const auto t = host.lock(); t && t->Runs(sender))
            t->OnLine(line);
    }
};

struct EndRelay {
    std::weak_ptr<TAnimatorRelay::Token> Host;
    TEndCodeEvent Next;
    void operator()(TVEDIridozav* sender) const
    {
        const std::weak_ptr<TAnimatorRelay::Token> host = Host;
        if (const TEndCodeEvent next = Next)
            next(sender);
        if (const auto t = host.lock(); t && t->Runs(sender))
            t->OnEnd();
    }
};

// Whether the chain of wraps of a handler holds token. Wraps of a host that is gone drop out.
template <typename Relay, typename Event>
bool Holds(const Event& handler, const TAnimatorRelay::Token* token)
{
    for (const Event* e = &handler; *e;) {
        const Relay* r = e->template target<Relay>();
        if (!r)
            return false;
        if (r->Host.lock().get() == token)
            return true;
        e = &r->Next;
    }
    return false;
}

} // namespace

TAnimatorRelay::TAnimatorRelay(std::function<TDotlume*()> display, std::function<void(int)> onLine,
                               std::function<void()> onEnd)
    : token_(std::make_shared<Token>(Token{std::move(display), std::move(onLine), std::move(onEnd)}))
{
}

TAnimatorRelay::~TAnimatorRelay() = default;

void TAnimatorRelay::Follow()
{
    TDotlume* d = token_->Display();
    TVEDIridozav* a = d ? d->VEDIridozav() : nullptr;
    if (!a)
        return;
    if (!Holds<LineRelay>(a->OnLineExecuted(), token_.get()))
        a->SetOnLineExecuted(LineRelay{token_, a->OnLineExecuted()});
    if (!Holds<EndRelay>(a->OnEndCode(), token_.get()))
        a->SetOnEndCode(EndRelay{token_, a->OnEndCode()});
}

} // namespace dotlume
