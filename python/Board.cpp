#include "python/Board.h"

#include "Platform/Services.h"

namespace dotlume::python {

namespace {

// Python runs one thread at a time here, under its lock; ticks nest only through callbacks.
struct Pending {
    std::optional<py::error_already_set> CallbackError;
    std::exception_ptr TickError;
    std::vector<std::string> Messages;
    std::unordered_map<const TDotlume*, std::weak_ptr<LentFrame>> Lent;
};

Pending& State()
{
    // Never destroyed: it may hold Python objects, which must not go after the interpreter.
    static Pending* pending = new Pending;
    return *pending;
}

} // namespace

Board::Board() : TBoard(tcOwnClocks)
{
    // A tick runs under the application's guard, which hands its error here, inside its catch.
    SetOnTickError([](const TTickError& e) {
        if (!State().TickError)
            State().TickError = std::make_exception_ptr(TickFailure{e});
    });
    SetOnMessage([](const std::string& text) { State().Messages.push_back(text); });
}

Board::~Board()
{
    // The components first: a display unlinks from an animator of another tree while it stands.
    Clear();
}

Board& BoardOf(const TComponent& component)
{
    // The module hands out components of its own trees only.
    return static_cast<Board&>(*TBoard::Of(component));
}

std::shared_ptr<Board> SharedBoardOf(const TComponent& component) { return BoardOf(component).shared_from_this(); }

std::shared_ptr<LentFrame> LendFrame(TDotlume& display)
{
    std::weak_ptr<LentFrame>& slot = State().Lent[&display];
    std::shared_ptr<LentFrame> frame = slot.lock();
    if (!frame) {
        frame = std::make_shared<LentFrame>();
        frame->Display = std::shared_ptr<TDotlume>(SharedBoardOf(display), &display);
        slot = frame;
    }
    return frame;
}

void KeepLentFrames()
{
    auto& lent = State().Lent;
    if (lent.empty())
        return;
    // Released after the loop: a frame may hold the last reference to a tree.
    std::vector<std::shared_ptr<TDotlume>> released;
    for (auto& [display, weak] : lent) {
        const std::shared_ptr<LentFrame> frame = weak.lock();
        if (!frame || frame->Frozen)
            continue;
        // The surface's storage moves to the frame, where Python's view of it points, and the
        // display paints on in a copy. No display is a const object, so the cast is sound.
        auto& surface = const_cast<TBitmap&>(display->Surface());
        frame->Frozen = std::make_unique<TBitmap>();
        frame->Frozen->Swap(surface);
        surface = *frame->Frozen;
        released.push_back(std::move(frame->Display));
    }
    lent.clear();
}

void NoteCallbackError(py::error_already_set&& error)
{
    if (!State().CallbackError)
        State().CallbackError = std::move(error);
}

bool TickFailed() { return State().CallbackError || State().TickError; }

void RaisePending()
{
    Pending& p = State();
    if (p.CallbackError) {
        py::error_already_set e = std::move(*p.CallbackError);
        p.CallbackError.reset();
        p.TickError = nullptr;
        p.Messages.clear();
        throw e;
    }
    if (p.TickError) {
        const std::exception_ptr e = std::exchange(p.TickError, nullptr);
        p.Messages.clear();
        std::rethrow_exception(e);
    }
    std::vector<std::string> messages;
    messages.swap(p.Messages);
    for (const std::string& m : messages)
        if (PyErr_WarnEx(PyExc_UserWarning, m.c_str(), 1) < 0)
            throw py::error_already_set();
}

} // namespace dotlume::python
