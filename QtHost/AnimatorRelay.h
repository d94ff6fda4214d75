#pragma once
// Internal: the events of the animator that a display links to, handed to a host's signals
// beside the animator's own handlers.

#include <functional>
#include <memory>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// Wraps the linked animator's OnLineExecuted and OnEndCode: the handler set before runs first,
// then the host's. A handler set later replaces the wrap; Follow wraps it again.
class TAnimatorRelay {
public:
    TAnimatorRelay(std::function<TDotlume*()> display, std::function<void(int line)> onLine,
                   std::function<void()> onEnd);
    ~TAnimatorRelay();
    TAnimatorRelay(const TAnimatorRelay&) = delete;
    TAnimatorRelay& operator=(const TAnimatorRelay&) = delete;

    // Wraps the handlers of the animator linked now, unless they already hold this relay.
    void Follow();

    struct Token;

private:
    std::shared_ptr<Token> token_;
};

} // namespace dotlume
