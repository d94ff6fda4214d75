#pragma once
// What the module's parts share beyond the trees (Board.h) and the values (Values.h): the
// objects of components, the module's errors, a run of ticks recorded frame by frame, and the
// definitions each part adds to the module.

#include <cstdint>
#include <functional>
#include <string>

#include <pybind11/pybind11.h>

#include "Dotlume/Dotlume.h"

namespace dotlume::python {

namespace py = pybind11;

// The Python object of a component of one of the module's trees; None for nullptr.
py::object WrapComponent(TComponent* component);

// A component's table property by its table name, read and set as Display's are; its name; the
// components of its tree by name.
py::object GetComponentValue(const TComponent& component, const std::string& name);
void SetComponentValue(TComponent& component, const std::string& name, py::handle value);
void SetComponentName(TComponent& component, const std::string& name);
py::dict ComponentsOf(const TComponent& component);

// A new exception class dotlume.NAME, under dotlume.Error and other (when not null).
PyObject* NewError(py::module_& m, const char* name, PyObject* other, const char* doc);
PyObject* ErrorBase();

// Paints, hands the frame over, then runs up to ticks ticks as save_gif does, handing over each
// frame with its delay. The caller holds a TPendingScope and raises what is pending afterwards.
void RecordTicks(TDotlume& display, long long ticks, const std::function<void(const TBitmap&, std::uint32_t)>& add);

// Repaints display, if its tree still stands, after a source changed what it shows.
void RepaintFed(TDotlume& display);

void DefineDevices(py::module_& m);
void DefineFrames(py::module_& m);

} // namespace dotlume::python
