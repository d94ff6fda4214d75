#include "python/Board.h"

#include "Platform/Services.h"

namespace dotlume::python {

namespace {

// Python runs one thread at a time here, under its lock, but threads take turns inside a tick
// (a callback runs Python code): what a tick leaves belongs to the call that ran it.
thread_local TPendingScope* current = nullptr;

struct Shared {
    std::unordered_map<const TDotlume*, std::weak_ptr<LentFrame>> Lent;
};

Shared& State()
{
    // Never destroyed: it may hold Python objects, which must not go after the interpreter.
    static Shared* shared = new Shared;
    return *shared;
}

// Outside every call (a tick that no call of the module started), an error has no one to go to.
void Unraisable(const char* what)
{
    PyErr_SetString(PyExc_RuntimeError, what);
    PyErr_WriteUnraisable(nullptr);
}

} // namespace

Board::Board(std::string source) : TBoard(tcOwnClocks, std::move(source))
{
    // A tick runs under the application's guard, which hands its error here, inside its catch.
    SetOnTickError([](const TTickError& e) {
        if (!current)
            return Unraisable("a tick failed outside any call of the module");
        if (!current->TickError)
            current->TickError = std::make_exception_ptr(TickFailure{e});
    });
    SetOnMessage([](const std::string& text) {
        if (current)
            current->Messages.push_back(text);
    });
}

Board::~Board()
{
    // The components first: a display unlinks from an animator of another tree while it stands.
    Drivers.clear();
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

namespace {

// What Adopt holds: each Python object of a component, one reference to its tree's Python side.
std::unordered_map<PyObject*, py::object>& Held()
{
    static auto* held = new std::unordered_map<PyObject*, py::object>;
    return *held;
}

void ReleaseAndDealloc(PyObject* self)
{
    PyObject_GC_UnTrack(self);
    const auto it = Held().find(self);
    if (it != Held().end()) {
        const py::object tree = std::move(it->second); // released after the entry goes
        Held().erase(it);
    }
    py::detail::pybind11_object_dealloc(self);
}

int Traverse(PyObject* self, visitproc visit, void* arg)
{
    Py_VISIT(Py_TYPE(self));
    const auto it = Held().find(self);
    if (it != Held().end())
        Py_VISIT(it->second.ptr());
    return 0;
}

int Clear(PyObject* self)
{
    const auto it = Held().find(self);
    if (it != Held().end()) {
        const py::object tree = std::move(it->second);
        Held().erase(it);
    }
    return 0;
}

} // namespace

py::object TreeOf(Board& board)
{
    if (py::object live = LiveTree(board); !live.is_none())
        return live;
    static auto* kind = new py::object(py::module_::import("types").attr("new_class")("_Tree"));
    py::object tree = (*kind)();
    tree.attr("line") = py::dict();
    tree.attr("end") = py::dict();
    tree.attr("linked") = py::dict();
    board.Tree = py::weakref(tree);
    return tree;
}

py::object LiveTree(const Board& board)
{
    if (board.Tree.is_none())
        return py::none();
    return py::reinterpret_borrow<py::object>(PyWeakref_GetObject(board.Tree.ptr()));
}

void Adopt(py::handle instance, Board& board)
{
    auto& held = Held();
    if (!held.contains(instance.ptr()))
        held.emplace(instance.ptr(), TreeOf(board));
}

void HoldTreesForTheCollector(PyHeapTypeObject* heap)
{
    PyTypeObject* type = &heap->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = Traverse;
    type->tp_clear = Clear;
    type->tp_dealloc = ReleaseAndDealloc;
}

TPendingScope::TPendingScope() : outer_(current) { current = this; }

TPendingScope::~TPendingScope() { current = outer_; }

void NoteCallbackError(py::error_already_set&& error)
{
    if (!current) {
        error.restore();
        PyErr_WriteUnraisable(nullptr);
        return;
    }
    if (!current->CallbackError)
        current->CallbackError = std::move(error);
}

bool TickFailed() { return current && (current->CallbackError || current->TickError); }

void RaisePending()
{
    if (!current)
        return;
    TPendingScope& p = *current;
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
