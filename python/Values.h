#pragma once
// Python values and the property table's neutral JSON values, both ways.

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Dotlume/Properties.h"

namespace dotlume::python {

namespace py = pybind11;

// Containers nest at most this deep in a value from Python.
constexpr int kMaxDepth = 32;

// None, bool, int, float, str, lists, tuples, sets, dicts with str keys and enum members (as
// their value). Raises TypeError for any other object and ValueError for a deeper nesting.
TJson JsonOf(py::handle value, int depth = 0);
py::object PythonOf(const TJson& value);

// A colour from Python: (r, g, b), "#RRGGBB", "0x00BBGGRR" or a name ("clLime", "clBtnFace");
// an int is refused, its byte order being a guess.
TJson ColorJsonOf(py::handle value);
// A colour of the table as (r, g, b) in the scheme of component's services.
py::object PythonColorOf(const TJson& value, const TComponent& component);

// A property's value as Python gives it and sees it: colours and a font's colour as above, a
// bitmap as its rows, anything else as JSON.
TJson PropertyJsonOf(const TPropertyInfo& property, py::handle value);
py::object PythonPropertyOf(const TPropertyInfo& property, const TJson& value, const TComponent& component);

// Bytes from Python: an int 0 to 255, a bytes-like object, or an iterable of such ints. what
// names the call in errors ("GraphicPanel.data: a byte is 0 to 255, not 256 (item 3)").
std::vector<std::uint8_t> BytesOf(py::handle value, const std::string& what);

} // namespace dotlume::python
