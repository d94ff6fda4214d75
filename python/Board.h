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
// description. Every timer ticks on a clock of its own, so each display of a tree ticks alone,
// as the renderer's sole display does. Every Python object of a component holds its tree, so no
// component goes while Python can reach it.
struct Board : TBoard, std::enable_shared_from_this<Board> {
    Board();
    ~Board();

    static std::shared_ptr<Board> Make() { return std::make_shared<Board>(); }

    // Animators of other trees that displays of this one link, kept while linked.
    std::unordered_map<const TDotlume*, std::shared_ptr<Board>> Linked;
    // The Python callables of the animators' events: line executed, end of code.
    std::unordered_map<const TVEDIridozav*, std::pair<py::object, py::object>> Handlers;
    std::unordered_set<const TDotlume*> Ticking;
};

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
// exception of a callback, the first error of a tick, and message boxes as warnings.
void NoteCallbackError(py::error_already_set&& error);
bool TickFailed();
void RaisePending();

} // namespace dotlume::python
