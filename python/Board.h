#pragma once
// The trees of components the Python module makes, each on services of its own; the frames it
// lends out without a copy; what a tick leaves to raise once it is over.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "Dotlume/Board.h"
#include "Dotlume/Dotlume.h"

namespace dotlume::python {

namespace py = pybind11;

// One tree: a board whose root owns the components of a Display(), an Animator() or a loaded
// description. No Python object is held here: what Python gives a tree (its animators' event
// handlers, the trees its displays link) is held by its Python side, TreeOf, so that the
// garbage collector sees a cycle through a handler that refers to its display. Every timer ticks on a clock of its own, so each display of a tree ticks alone,
// as the renderer's sole display does. Every Python object of a component holds its tree, so no
// component goes while Python can reach it.
struct Board : TBoard, std::enable_shared_from_this<Board> {
    // source: the description's file, against whose folder the files it names are found.
    explicit Board(std::string source = {});
    ~Board();

    static std::shared_ptr<Board> Make(std::string source = {}) { return std::make_shared<Board>(std::move(source)); }

    // Animators of other trees that displays of this one link, kept while linked.
    std::unordered_map<const TDotlume*, std::shared_ptr<Board>> Linked;
    std::unordered_set<const TDotlume*> Ticking;
    // What feeds a display's dots from outside its tree (a framebuffer, a graphic panel), kept
    // while the display shows it; and the drivers of a character LCD (a sketch, a backpack),
    // which go before the components they drive. C++ objects only: none holds a Python one.
    std::unordered_map<const TDotlume*, std::shared_ptr<void>> Feeds;
    std::unordered_map<const TComponent*, std::shared_ptr<void>> Drivers;
    // How often a component made its parts anew (an LCD's panel): a driver of older parts stops.
    std::unordered_map<const TComponent*, std::uint64_t> Generations;
    // A weak reference to the Python side, or None.
    py::object Tree = py::none();
};

// The Python side of a tree, made when it has none: an object whose attributes "line" and "end"
// map an animator's address to the callable of its event, and "linked" a display's address to
// the Python side of the tree it links. Every Python object of the tree holds it (Adopt), so it
// lives while any of them does, and the garbage collector sees through it.
py::object TreeOf(Board& board);
// The Python side while it lives, else None: no Python object of the tree, no handler left.
py::object LiveTree(const Board& board);
// Makes the Python object of a component of board hold the tree's Python side.
void Adopt(py::handle instance, Board& board);
// For the types of the components' Python objects: the collector's traverse and clear of what
// Adopt holds, and its release when the object goes.
void HoldTreesForTheCollector(PyHeapTypeObject* type);

// The tree of a component the module made.
Board& BoardOf(const TComponent& component);
std::shared_ptr<Board> SharedBoardOf(const TComponent& component);

// A frame lent to Python: the display's surface itself until the display is about to change it,
// then the pixels as they were, moved out of the surface (the surface keeps a copy).
struct LentFrame {
    std::shared_ptr<TDotlume> Display; // while live; also keeps the tree
    std::unique_ptr<TBitmap> Frozen;
    const TBitmap& Pixels() const { return Frozen ? *Frozen : Display->Surface(); }
};

// The frame of display as lent now: the same one until the display changes.
std::shared_ptr<LentFrame> LendFrame(TDotlume& display);
// Before anything that may paint: every frame lent keeps its pixels.
void KeepLentFrames();

// A tick's error as Python raises it: said as the tools say it, with its place.
struct TickFailure {
    TTickError Error;
};

// What a tick or a setter leaves behind, raised once the call into the core is over: the first
// exception of a callback, the first error of a tick, and message boxes as warnings. Each call of
// the module that reaches the core holds a scope; a nested call (a callback's own tick) has its
// own, and each thread its own stack of them, so an error goes to the call that caused it.
class TPendingScope {
public:
    TPendingScope();
    ~TPendingScope();
    TPendingScope(const TPendingScope&) = delete;
    TPendingScope& operator=(const TPendingScope&) = delete;

    std::optional<py::error_already_set> CallbackError;
    std::exception_ptr TickError;
    std::vector<std::string> Messages;

private:
    TPendingScope* outer_;
};

void NoteCallbackError(py::error_already_set&& error);
bool TickFailed();
void RaisePending();

} // namespace dotlume::python
