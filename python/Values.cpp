#include "python/Values.h"

#include <cmath>
#include <string>

#include "Dotlume/PropertyValues.h"
#include "Platform/Services.h"

namespace dotlume::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

bool IsEnumMember(py::handle value)
{
    static py::object* enumType = new py::object(py::module_::import("enum").attr("Enum"));
    return py::isinstance(value, *enumType);
}

// A lone surrogate has no UTF-8 form: Python's UnicodeEncodeError says so.
std::string Utf8(py::handle str)
{
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(str.ptr(), &size);
    if (!text)
        throw py::error_already_set();
    return {text, static_cast<std::size_t>(size)};
}

TJson IntJson(py::handle value)
{
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred())
        throw py::error_already_set();
    if (overflow != 0)
        throw py::value_error("the integer " + std::string(py::str(value)) + " is beyond 64 bits");
    return v;
}

int Channel(py::handle value)
{
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error("a colour channel is an int, not " + TypeName(value));
    const TJson v = IntJson(value);
    if (v.get<long long>() < 0 || v.get<long long>() > 255)
        throw py::value_error("a colour channel is 0 to 255, not " + std::string(py::str(value)));
    return static_cast<int>(v.get<long long>());
}

} // namespace

TJson JsonOf(py::handle value, int depth)
{
    if (depth > kMaxDepth)
        throw py::value_error("the value nests more than " + std::to_string(kMaxDepth) + " levels deep");
    if (value.is_none())
        return nullptr;
    if (PyBool_Check(value.ptr()))
        return value.ptr() == Py_True;
    if (PyLong_Check(value.ptr()))
        return IntJson(value);
    if (PyFloat_Check(value.ptr())) {
        const double v = PyFloat_AsDouble(value.ptr());
        if (!std::isfinite(v))
            throw py::value_error("expected a finite number, got " + std::string(py::repr(value)));
        return v;
    }
    if (PyUnicode_Check(value.ptr()))
        return Utf8(value);
    if (IsEnumMember(value))
        return JsonOf(value.attr("value"), depth + 1);
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()) || PyAnySet_Check(value.ptr())) {
        TJson a = TJson::array();
        for (py::handle item : value)
            a.push_back(JsonOf(item, depth + 1));
        return a;
    }
    if (PyDict_Check(value.ptr())) {
        TJson o = TJson::object();
        for (auto [key, item] : py::reinterpret_borrow<py::dict>(value)) {
            if (!PyUnicode_Check(key.ptr()))
                throw py::type_error("a key of a value is a str, not " + TypeName(key));
            o[Utf8(key)] = JsonOf(item, depth + 1);
        }
        return o;
    }
    throw py::type_error("a " + TypeName(value) + " is no property value");
}

py::object PythonOf(const TJson& value)
{
    switch (value.type()) {
    case TJson::value_t::null: return py::none();
    case TJson::value_t::boolean: return py::bool_(value.get<bool>());
    case TJson::value_t::number_integer: return py::int_(value.get<long long>());
    case TJson::value_t::number_unsigned: return py::int_(value.get<unsigned long long>());
    case TJson::value_t::number_float: return py::float_(value.get<double>());
    case TJson::value_t::string: return py::str(value.get_ref<const std::string&>());
    case TJson::value_t::array: {
        py::list l;
        for (const TJson& item : value)
            l.append(PythonOf(item));
        return l;
    }
    case TJson::value_t::object: {
        py::dict d;
        for (const auto& [key, item] : value.items())
            d[py::str(key)] = PythonOf(item);
        return d;
    }
    default: return py::none();
    }
}

TJson ColorJsonOf(py::handle value)
{
    // Read by the core as every front end reads it: a name, "#RRGGBB" or "0x00BBGGRR".
    if (PyUnicode_Check(value.ptr()))
        return Utf8(value);
    // An int has two byte orders in users' habits (0xRRGGBB, 0x00BBGGRR): neither is guessed.
    if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()))
        throw py::type_error("a colour is not an int: write it as (r, g, b), '#RRGGBB' or a name such as 'clRed', "
                             "not " + std::string(py::str(value)));
    if (PyTuple_Check(value.ptr()) || PyList_Check(value.ptr())) {
        const py::sequence rgb = py::reinterpret_borrow<py::sequence>(value);
        if (rgb.size() != 3)
            throw py::value_error("a colour is (r, g, b), not " + std::to_string(rgb.size()) + " values");
        return static_cast<long long>(RGB(Channel(rgb[0]), Channel(rgb[1]), Channel(rgb[2])));
    }
    throw py::type_error("a colour is (r, g, b), '#RRGGBB' or a name such as 'clRed', not " + TypeName(value));
}

py::object PythonColorOf(const TJson& value, const TComponent& component)
{
    if (value == "clNone")
        return py::none();
    const TServicesScope scope(component);
    const TColor c = ColorToRGB(values::ReadColor(value, {}));
    return py::make_tuple(GetRValue(c), GetGValue(c), GetBValue(c));
}

TJson PropertyJsonOf(const TPropertyInfo& property, py::handle value)
{
    switch (property.Kind) {
    case TPropertyKind::Color:
        return value.is_none() ? TJson("clNone") : ColorJsonOf(value);
    case TPropertyKind::Font: {
        TJson font = JsonOf(value);
        if (font.is_object() && font.contains("Color"))
            font["Color"] = ColorJsonOf(py::reinterpret_borrow<py::dict>(value)["Color"]);
        return font;
    }
    case TPropertyKind::Bitmap:
        if (value.is_none())
            return {{"Rows", TJson::array()}};
        if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()))
            return {{"Rows", JsonOf(value)}};
        return JsonOf(value);
    case TPropertyKind::Set:
    case TPropertyKind::Strings:
        // A str is a sequence too, but never meant as one here.
        if (PyUnicode_Check(value.ptr()))
            throw py::type_error(std::string(property.Name) + " is a list, not a str");
        // A set's order changes from run to run; lines and a script are in order.
        if (property.Kind == TPropertyKind::Strings && PyAnySet_Check(value.ptr()))
            throw py::type_error(std::string(property.Name) + " is a list in order, not a " + TypeName(value));
        return JsonOf(value);
    default:
        return JsonOf(value);
    }
}

py::object PythonPropertyOf(const TPropertyInfo& property, const TJson& value, const TComponent& component)
{
    switch (property.Kind) {
    case TPropertyKind::Color:
        return PythonColorOf(value, component);
    case TPropertyKind::Font: {
        py::object font = PythonOf(value);
        if (value.contains("Color"))
            font["Color"] = PythonColorOf(value["Color"], component);
        return font;
    }
    case TPropertyKind::Bitmap:
        return PythonOf(value.value("Rows", TJson::array()));
    default:
        return PythonOf(value);
    }
}

std::vector<std::uint8_t> BytesOf(py::handle value, const std::string& what)
{
    // The most bytes one call takes: a trace's event holds no more.
    constexpr std::size_t kMaxBytes = 1u << 24;
    std::vector<std::uint8_t> out;
    if (PyObject_CheckBuffer(value.ptr())) {
        Py_buffer view;
        if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
            PyErr_Clear();
            throw py::value_error(what + ": the bytes are not one contiguous block");
        }
        const auto* first = static_cast<const std::uint8_t*>(view.buf);
        const std::size_t size = static_cast<std::size_t>(view.len);
        if (size <= kMaxBytes)
            out.assign(first, first + size);
        PyBuffer_Release(&view);
        if (size > kMaxBytes)
            throw py::value_error(what + ": " + std::to_string(size) + " bytes are more than one call takes (" +
                                  std::to_string(kMaxBytes) + ")");
        return out;
    }
    const auto byte = [&](py::handle item, std::size_t index) {
        if (!PyLong_Check(item.ptr()) || PyBool_Check(item.ptr()))
            throw py::type_error(what + ": a byte is an int, not " + TypeName(item) +
                                 (index == SIZE_MAX ? std::string() : " (item " + std::to_string(index) + ")"));
        const long long v = IntJson(item).get<long long>();
        if (v < 0 || v > 255)
            throw py::value_error(what + ": a byte is 0 to 255, not " + std::to_string(v) +
                                  (index == SIZE_MAX ? std::string() : " (item " + std::to_string(index) + ")"));
        return static_cast<std::uint8_t>(v);
    };
    if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()))
        return {byte(value, SIZE_MAX)};
    if (PyUnicode_Check(value.ptr()) || !py::isinstance<py::iterable>(value))
        throw py::type_error(what + " takes an int, a bytes-like object or ints, not " + TypeName(value));
    for (py::handle item : value) {
        if (out.size() >= kMaxBytes)
            throw py::value_error(what + ": more bytes than one call takes (" + std::to_string(kMaxBytes) + ")");
        out.push_back(byte(item, out.size()));
    }
    return out;
}

} // namespace dotlume::python
