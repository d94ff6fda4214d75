// dotlume._dotlume: the display and the animator for Python. The package's __init__ gives them
// their table properties under Python names; this part holds everything that touches the core.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Dotlume/Description.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyRows.h"
#include "Dotlume/PropertyValues.h"
#include "Dotlume/Themes.h"
#include "Devices/LcdController.h"
#include "Image/GifWriter.h"
#include "Image/Image.h"
#include "Image/Import.h"
#include "Platform/Services.h"
#include "python/Bindings.h"
#include "python/Board.h"
#include "python/Values.h"

namespace py = pybind11;
using namespace dotlume;
using namespace dotlume::python;

namespace {

using DisplayPtr = std::shared_ptr<TDotlume>;
using AnimatorPtr = std::shared_ptr<TVEDIridozav>;
using LcdPtr = std::shared_ptr<devices::TLcdController>;

PyObject* errorBase = nullptr;
PyObject* propertyError = nullptr;
PyObject* descriptionError = nullptr;
PyObject* convertError = nullptr;
PyObject* imageError = nullptr;

// The Python object of a component: the one that exists, else a new one holding the tree.
py::object Wrap(const std::shared_ptr<Board>& board, TComponent* c)
{
    py::object o = py::none();
    if (auto* d = dynamic_cast<TDotlume*>(c))
        o = py::cast(DisplayPtr(board, d));
    else if (auto* a = dynamic_cast<TVEDIridozav*>(c))
        o = py::cast(AnimatorPtr(board, a));
    else if (auto* l = dynamic_cast<devices::TLcdController*>(c))
        o = py::cast(LcdPtr(board, l));
    if (!o.is_none())
        Adopt(o, *board);
    return o;
}

py::int_ Key(const void* p) { return py::int_(reinterpret_cast<std::uintptr_t>(p)); }

py::object Wrap(TComponent* c) { return c ? Wrap(SharedBoardOf(*c), c) : py::none(); }

const TPropertyInfo& PropertyOf(const TComponent& c, const std::string& name)
{
    const TClassInfo* k = ClassOf(c);
    const TPropertyInfo* p = k ? FindProperty(*k, name) : nullptr;
    if (!p)
        throw py::attribute_error("no property " + name);
    return *p;
}

py::object GetValue(const TComponent& c, const std::string& name)
{
    const TPropertyInfo& p = PropertyOf(c, name);
    return PythonPropertyOf(p, GetProperty(c, p), c);
}

// An error of type with the description error's place as attributes: component and property
// ("" for none), pointer (None when the error is of no value), line and column (None when not
// in the text).
void RaiseWithPlace(PyObject* type, const EDescriptionError& e)
{
    const TDescriptionPlace& place = e.Place();
    py::object error = py::reinterpret_borrow<py::object>(type)(e.what());
    error.attr("component") = place.Component;
    error.attr("property") = place.Property;
    error.attr("pointer") = place.HasPointer ? py::object(py::str(place.Pointer)) : py::none();
    error.attr("line") = place.Line > 0 ? py::object(py::int_(place.Line)) : py::none();
    error.attr("column") = place.Line > 0 ? py::object(py::int_(place.Column)) : py::none();
    PyErr_SetObject(type, error.ptr());
}

// Through the description's own setter: the value is tried on a stand-in first, so a refused
// one changes nothing, and the message names the component, the property and the place.
void SetValue(TComponent& c, const std::string& name, py::handle value)
{
    const TPendingScope pending;
    const TPropertyInfo& p = PropertyOf(c, name);
    std::string json;
    const std::string place = c.Name() + "." + name + ": ";
    if (p.Name == "About") {
        PyErr_SetString(PyExc_AttributeError, (place + "the property is read-only").c_str());
        throw py::error_already_set();
    }
    try {
        json = PropertyJsonOf(p, value).dump();
    } catch (const py::value_error& e) {
        PyErr_SetString(propertyError, (place + e.what()).c_str());
        throw py::error_already_set();
    } catch (const py::type_error& e) {
        PyErr_SetString(PyExc_TypeError, (place + e.what()).c_str());
        throw py::error_already_set();
    }
    const std::shared_ptr<Board> keep = SharedBoardOf(c);
    KeepLentFrames();
    try {
        const TServicesScope scope(keep->SharedServices());
        if (p.Stored)
            SetDescribedProperty(c, name, json);
        else
            SetProperty(c, p, TJson::parse(json));
    } catch (const EDescriptionError& e) {
        RaiseWithPlace(propertyError, e);
        throw py::error_already_set();
    }
    RaisePending();
}

// Marks a display as ticking for the length of a call, so that a callback cannot tick it again.
class TickGuard {
public:
    explicit TickGuard(TDotlume& d) : board_(SharedBoardOf(d)), display_(&d)
    {
        if (!board_->Ticking.insert(display_).second)
            throw py::value_error("the display is ticking already: a callback cannot tick it");
    }
    ~TickGuard() { board_->Ticking.erase(display_); }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;
    Board& Tree() const { return *board_; }

private:
    std::shared_ptr<Board> board_; // a callback may drop every other reference
    const TDotlume* display_;
};

void CheckTicks(long long ticks)
{
    if (ticks < 0)
        throw py::value_error("the number of ticks is 0 or more, not " + std::to_string(ticks));
}

// Ticks as dotlume-render does: the clock moves to the display's next due tick, up to ticks
// times, and stops when the timer is not running, when the animation stopped by itself, or
// after a tick that left an error. after runs after each tick. Returns the ticks that ran.
template <typename After>
long long RunTicks(const TickGuard& guard, TDotlume& d, long long ticks, After after)
{
    KeepLentFrames();
    const TServicesScope scope(guard.Tree().SharedServices());
    long long ran = 0;
    while (ran < ticks) {
        if (!guard.Tree().StepDisplay(d))
            break;
        ++ran;
        if (TickFailed())
            break;
        after();
        if (!d.AnimationEnabled())
            break;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    return ran;
}

// The callables of an animator's events, looked up at each call, so that no core object holds
// a Python object. An exception is kept and raised once the tick is over. line < 0: the end.
void CallHandler(const std::weak_ptr<Board>& weak, const TVEDIridozav* animator, int line)
{
    const std::shared_ptr<Board> board = weak.lock();
    if (!board)
        return;
    py::object tree = LiveTree(*board);
    if (tree.is_none())
        return;
    py::object fn = tree.attr(line < 0 ? "end" : "line").attr("get")(Key(animator), py::none());
    if (fn.is_none())
        return;
    // Raw references from here: when the interpreter ends this thread as it exits, the call
    // unwinds without the interpreter's lock, and no reference may be touched on the way out.
    PyObject* callable = fn.release().ptr();
    PyObject* sender = Wrap(board, const_cast<TVEDIridozav*>(animator)).release().ptr();
    PyObject* keep = tree.release().ptr();
    PyObject* result = line < 0 ? PyObject_CallOneArg(callable, sender)
                                : PyObject_CallFunction(callable, "Oi", sender, line);
    Py_DECREF(sender);
    Py_DECREF(callable);
    Py_DECREF(keep);
    if (result)
        Py_DECREF(result);
    else
        NoteCallbackError(py::error_already_set());
    // The tick paints on after the callback: a frame it took keeps what it saw.
    KeepLentFrames();
}

void SetHandler(py::handle self, bool end, py::object fn)
{
    if (!fn.is_none() && !PyCallable_Check(fn.ptr()))
        throw py::type_error("an event handler is a callable or None");
    TVEDIridozav& a = self.cast<TVEDIridozav&>();
    Board& board = BoardOf(a);
    Adopt(self, board);
    const py::dict handlers = TreeOf(board).attr(end ? "end" : "line");
    if (fn.is_none())
    {
        if (PyDict_DelItem(handlers.ptr(), Key(&a).ptr()) != 0)
            PyErr_Clear(); // none was set
    }
    else
        handlers[Key(&a)] = fn;
    const std::weak_ptr<Board> weak = board.shared_from_this();
    const TVEDIridozav* me = &a;
    if (end)
        a.SetOnEndCode([weak, me](TVEDIridozav*) { CallHandler(weak, me, -1); });
    else
        a.SetOnLineExecuted([weak, me](TVEDIridozav*, std::uint16_t line) { CallHandler(weak, me, line); });
}

py::object Handler(const TVEDIridozav& a, bool end)
{
    const py::object tree = LiveTree(BoardOf(a));
    if (tree.is_none())
        return py::none();
    return tree.attr(end ? "end" : "line").attr("get")(Key(&a), py::none());
}

// The surface's pixels as a (height, width, channels) array over the bytes R, G, B, 255, strides
// all positive: the display paints in those bytes from its first frame() on. Three channels
// leave out the alpha byte.
py::object FrameOf(TDotlume& d, py::ssize_t channels)
{
    const TBitmap& s = d.Surface();
    if (s.Empty() || s.PixelFormat() != pf32bit)
        return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(s.Height()), static_cast<py::ssize_t>(s.Width()), channels})
            .attr("copy")();
    // Converted in place: no frame of d is lent before its first frame().
    d.SetSurfaceFormat(sfRgba8);
    // The array's base holds the lent frame, so that the pixels outlive the view's last user.
    auto* lent = new std::shared_ptr<LentFrame>(LendFrame(d));
    const py::capsule base(lent, [](void* p) { delete static_cast<std::shared_ptr<LentFrame>*>(p); });
    const TBitmap& b = (*lent)->Pixels();
    auto* first = const_cast<std::uint8_t*>(b.ScanLine(0));
    const std::array<py::ssize_t, 3> shape{b.Height(), b.Width(), channels};
    const std::array<py::ssize_t, 3> strides{b.Pitch(), 4, 1};
    py::array a(py::dtype::of<std::uint8_t>(), shape, strides, first, base);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

py::object Frame(TDotlume& d) { return FrameOf(d, 3); }
py::object Rgba(TDotlume& d) { return FrameOf(d, 4); }

std::string Dumps(TDotlume& d)
{
    std::vector<const TComponent*> components;
    const Board& board = BoardOf(d);
    for (const TComponent* c : board.Components())
        components.push_back(c);
    const TVEDIridozav* a = d.VEDIridozav();
    if (a && a->Owner() != &board.Root())
        components.push_back(a);
    return SaveDescription(components);
}

void SetAnimator(py::handle self, std::optional<AnimatorPtr> a)
{
    const TPendingScope pending;
    TDotlume& d = self.cast<TDotlume&>();
    TVEDIridozav* target = a ? a->get() : nullptr;
    Board& board = BoardOf(d);
    KeepLentFrames();
    {
        const TServicesScope scope(board.SharedServices());
        d.SetVEDIridozav(target);
    }
    if (d.VEDIridozav() == target) {
        // The linked tree's Python side, with its handlers, lives while this one does.
        Adopt(self, board);
        const py::dict linked = TreeOf(board).attr("linked");
        if (target && &BoardOf(*target) != &board) {
            board.Linked[&d] = SharedBoardOf(*target);
            linked[Key(&d)] = TreeOf(BoardOf(*target));
        } else {
            board.Linked.erase(&d);
            if (PyDict_DelItem(linked.ptr(), Key(&d).ptr()) != 0)
                PyErr_Clear();
        }
    }
    RaisePending();
}

// Anything but an Animator or None is refused with the way to write what was likely meant.
void SetAnimatorOf(py::handle self, py::handle value)
{
    if (value.is_none())
        return SetAnimator(self, std::nullopt);
    if (py::isinstance<TVEDIridozav>(value))
        return SetAnimator(self, value.cast<AnimatorPtr>());
    const std::string type = py::str(py::type::handle_of(value).attr("__name__"));
    std::string hint;
    if (PyUnicode_Check(value.ptr()))
        hint = "; for the one named " + std::string(py::repr(value)) + ", write display.components[" +
               std::string(py::repr(value)) + "]";
    throw py::type_error("animator takes an Animator or None, not " + type + hint);
}

py::dict Components(const TComponent& c)
{
    const std::shared_ptr<Board> board = SharedBoardOf(c);
    py::dict out;
    for (TComponent* k : board->Components())
        out[py::str(k->Name())] = Wrap(board, k);
    return out;
}

// A component's name as the description takes it; a name a save cannot write is refused here.
template <typename C>
void SetName(C& c, const std::string& name)
{
    if (!IsIdentifier(name)) {
        const std::string shown = py::repr(py::str(name.data(), name.size()));
        PyErr_SetString(propertyError, (c.Name() + ".Name: " + shown +
            " is not a name: 1 to 255 ASCII letters, digits and _, not starting with a digit").c_str());
        throw py::error_already_set();
    }
    c.SetName(name);
}

// A description's text: bytes as they are, a str in UTF-8, which a lone surrogate has not.
std::string DescriptionText(py::handle text)
{
    if (PyBytes_Check(text.ptr()))
        return py::cast<std::string>(text);
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error("a description is a str or bytes");
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size))
        return {utf8, static_cast<std::size_t>(size)};
    PyErr_Clear();
    Py_ssize_t at = 0;
    const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
    while (at < length && !Py_UNICODE_IS_SURROGATE(PyUnicode_ReadChar(text.ptr(), at)))
        ++at;
    throw EDescriptionError("the text holds a lone surrogate at character " + std::to_string(at) +
                            ", which no UTF-8 text can");
}

void CheckPath(const std::filesystem::path& path)
{
    if (path.empty()) {
        PyErr_SetString(imageError, "cannot write: the path is empty");
        throw py::error_already_set();
    }
}

py::object Load(py::handle source, const std::optional<std::string>& name, const std::string& path)
{
    const TPendingScope pending;
    const std::string text = DescriptionText(source);
    const std::shared_ptr<Board> board = Board::Make(path);
    const std::vector<TComponent*> loaded = board->Load(text);
    const TServicesScope scope(board->SharedServices());
    TDotlume* chosen = nullptr;
    for (TComponent* c : loaded)
        if (auto* d = dynamic_cast<TDotlume*>(c)) {
            // Every display shows its first frame, as the renderer's does before its first tick.
            d->Paint();
            if (!chosen && (!name || d->Name() == *name))
                chosen = d;
        }
    if (!chosen)
        throw EDescriptionError(name ? "the description holds no TDotlume named '" + *name + "'"
                                     : "the description holds no TDotlume");
    RaisePending();
    return Wrap(board, chosen);
}

template <typename C>
std::shared_ptr<C> Make(const char* name)
{
    const std::shared_ptr<Board> board = Board::Make();
    const TServicesScope scope(board->SharedServices());
    auto* c = new C(&board->Root());
    c->SetName(name);
    if constexpr (std::is_same_v<C, TDotlume>)
        c->Paint();
    return std::shared_ptr<C>(board, c);
}

PyObject* MakeError(py::module_& m, const char* name, PyObject* other, const char* doc)
{
    const std::string full = std::string("dotlume.") + name;
    PyObject* bases = other ? PyTuple_Pack(2, errorBase, other) : PyTuple_Pack(1, PyExc_Exception);
    PyObject* e = PyErr_NewExceptionWithDoc(full.c_str(), doc, bases, nullptr);
    Py_DECREF(bases);
    if (!e)
        throw py::error_already_set();
    m.add_object(name, py::handle(e));
    return e;
}

// A tick runs the animation whatever AnimationEnabled holds, as dotlume-render --ticks and the
// viewer's play do, so that a description animates alike in every host.
long long Tick(TDotlume& d, long long n)
{
    const TPendingScope pending;
    CheckTicks(n);
    const TickGuard guard(d);
    if (n > 0) {
        KeepLentFrames();
        const TServicesScope scope(guard.Tree().SharedServices());
        d.SetAnimationEnabled(true);
    }
    const long long ran = RunTicks(guard, d, n, [] {});
    RaisePending();
    return ran;
}

void PaintNow(TDotlume& d)
{
    const TPendingScope pending;
    KeepLentFrames();
    const TServicesScope scope(d);
    d.Paint();
    RaisePending();
}

void ResetDisplay(TDotlume& d, const std::string& mode)
{
    const TPendingScope pending;
    const TJson value = mode;
    const auto reset = static_cast<TResetMode>(values::ReadName(value, {}, EnumNames(TResetMode{})));
    KeepLentFrames();
    const TServicesScope scope(d);
    d.Reset(reset);
    RaisePending();
}

// Paints, then ticks into a GIF as dotlume-render does.
int SaveGif(TDotlume& d, const std::filesystem::path& path, long long ticks)
{
    const TPendingScope pending;
    CheckTicks(ticks);
    CheckPath(path);
    const TickGuard guard(d);
    image::GifWriter gif(path.string());
    {
        KeepLentFrames();
        const TServicesScope scope(d);
        d.Paint();
        gif.AddFrame(RgbImage::Of(d.Surface()), d.AnimationDelay());
        if (ticks > 0)
            d.SetAnimationEnabled(true);
    }
    RunTicks(guard, d, ticks, [&] { gif.AddFrame(RgbImage::Of(d.Surface()), d.AnimationDelay()); });
    // An error leaves the target as it was: the file is made only when complete.
    RaisePending();
    gif.Close();
    if (const int reduced = gif.ReducedFrames()) {
        const std::string text = path.string() + ": " + std::to_string(reduced) + " of " +
                                 std::to_string(gif.FrameCount()) + " frames have more than the 256 colours a GIF "
                                 "frame holds and show on a cube of 252; save_png keeps every colour";
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0)
            throw py::error_already_set();
    }
    return gif.FrameCount();
}

// A script's error in English with its place ("Board: Scroll line 0: 'x' is not an integer"),
// of the kind the core raised, the place also as attributes display, animator and line.
void RaiseTickFailure(const TickFailure& f)
{
    PyObject* type = errorBase;
    try {
        std::rethrow_exception(f.Error.Error);
    } catch (const EConvertError&) {
        type = convertError;
    } catch (...) {
    }
    const TScriptPlace none;
    const TScriptPlace& place = f.Error.Places.empty() ? none : f.Error.Places.front();
    py::object error = py::reinterpret_borrow<py::object>(type)(f.Error.Text());
    error.attr("display") = place.Display;
    error.attr("animator") = place.Animator.empty() ? py::object(py::none()) : py::object(py::str(place.Animator));
    error.attr("line") = place.Line >= 0 ? py::object(py::int_(place.Line)) : py::object(py::none());
    PyErr_SetObject(type, error.ptr());
}

void DefineErrors(py::module_& m)
{
    errorBase = MakeError(m, "Error", nullptr, "Any error of Dotlume.");
    propertyError = MakeError(m, "PropertyError", PyExc_ValueError, "A value a property cannot take.");
    descriptionError = MakeError(m, "DescriptionError", PyExc_ValueError, "A description that cannot be loaded or saved.");
    convertError = MakeError(m, "ConvertError", PyExc_ValueError, "A text that is no number, or an unknown name.");
    imageError = MakeError(m, "ImageError", PyExc_OSError, "A picture that could not be written.");
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const TickFailure& f) {
            RaiseTickFailure(f);
        } catch (const EPropertyValue& e) {
            PyErr_SetString(propertyError, e.what());
        } catch (const EDescriptionError& e) {
            RaiseWithPlace(descriptionError, e);
        } catch (const EConvertError& e) {
            PyErr_SetString(convertError, e.what());
        } catch (const EImageError& e) {
            PyErr_SetString(imageError, e.what());
        } catch (const EOutOfResources& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        } catch (const dotlume::Exception& e) {
            PyErr_SetString(errorBase, e.what());
        }
    });
}

void DefineAnimator(py::module_& m)
{
    py::class_<TVEDIridozav, AnimatorPtr> animator(m, "Animator", "A script of command lines that a linked display runs, one line a tick.",
                                                  py::custom_type_setup(HoldTreesForTheCollector));
    animator.def(py::init([] { return Make<TVEDIridozav>("VEDIridozav1"); }))
        .def("_adopt", [](py::handle self) { Adopt(self, BoardOf(self.cast<TVEDIridozav&>())); })
        .def("_get", [](const TVEDIridozav& a, const std::string& name) { return GetValue(a, name); })
        .def("_set", [](TVEDIridozav& a, const std::string& name, py::handle v) { SetValue(a, name, v); })
        .def_property("name", [](const TVEDIridozav& a) { return a.Name(); },
                      &SetName<TVEDIridozav>)
        .def_property("on_line_executed", [](const TVEDIridozav& a) { return Handler(a, false); },
                      [](py::handle a, py::object fn) { SetHandler(a, false, std::move(fn)); },
                      "Called as f(animator, line) after each line that ran.")
        .def_property("on_end_code", [](const TVEDIridozav& a) { return Handler(a, true); },
                      [](py::handle a, py::object fn) { SetHandler(a, true, std::move(fn)); },
                      "Called as f(animator) after the script's last line.")
        .def_property_readonly("components", [](const TVEDIridozav& a) { return Components(a); });
}

void DefineDisplay(py::module_& m)
{
    py::class_<TDotlume, DisplayPtr> display(m, "Display", "The dot-matrix display, on a manual clock of its own.",
                                            py::custom_type_setup(HoldTreesForTheCollector));
    display.def(py::init([] { return Make<TDotlume>("Dotlume1"); }))
        .def("_adopt", [](py::handle self) { Adopt(self, BoardOf(self.cast<TDotlume&>())); })
        .def("_get", [](const TDotlume& d, const std::string& name) { return GetValue(d, name); })
        .def("_set", [](TDotlume& d, const std::string& name, py::handle v) { SetValue(d, name, v); })
        .def_property("name", [](const TDotlume& d) { return d.Name(); },
                      &SetName<TDotlume>)
        .def_property("animator", [](const TDotlume& d) { return Wrap(d.VEDIridozav()); }, &SetAnimatorOf,
                      "The linked Animator, or None.")
        .def(
            "tick",
            &Tick,
            py::arg("n") = 1, "Runs n animation ticks on the display's clock; returns how many ran.")
        .def("frame", &Frame,
             "The surface as a read-only (height, width, 3) uint8 RGB array, without a copy; its strides "
             "are positive (4 bytes a pixel).")
        .def("rgba", &Rgba,
             "The surface as a read-only (height, width, 4) uint8 RGBA array (alpha 255), C-ordered, "
             "without a copy: for an ImageData, a texture or Image.fromarray(f, 'RGBA').")
        .def(
            "paint",
            &PaintNow,
            "Fits the size to the dots and paints the whole frame now.")
        .def(
            "reset",
            &ResetDisplay,
            py::arg("mode"))
        .def(
            "save_png", [](const TDotlume& d, const std::filesystem::path& path) {
                CheckPath(path);
                SavePng(d.Surface(), path.string());
            },
            py::arg("path"), "Writes the surface as an RGB PNG.")
        .def(
            "save_gif",
            &SaveGif,
            py::arg("path"), py::arg("ticks"),
            "Paints, then runs ticks as dotlume-render does, into a looping GIF; returns its frames.")
        .def("_set_json", [](TDotlume& d, const std::string& name, const std::string& json) {
            // A value in description syntax, as dotlume-render --set gives it.
            KeepLentFrames();
            {
                const TServicesScope scope(SharedBoardOf(d)->SharedServices());
                SetDescribedProperty(d, name, json);
            }
            RaisePending();
        })
        .def("dumps", &Dumps, "The description of the display's tree and its animator.")
        .def_property_readonly("components", [](const TDotlume& d) { return Components(d); })
        .def_property_readonly("dot_columns", &TDotlume::DotColumns)
        .def_property_readonly("dot_rows", &TDotlume::DotRows)
        .def_property_readonly("scroll_x", &TDotlume::ScrollX)
        .def_property_readonly("scroll_y", &TDotlume::ScrollY)
        .def_property_readonly("blink_phase", &TDotlume::BlinkPhase)
        .def_property_readonly("present_count", &TGraphicControl::PresentCount);
}

void DefineFunctions(py::module_& m)
{
    m.attr("_max_description_size") = kMaxDescriptionSize;
    m.def("_load", &Load, py::arg("text"), py::arg("display") = py::none(), py::arg("path") = "");
    m.def("_property_table", [](const std::string& cls) {
        const TClassInfo* k = FindClass(cls);
        if (!k)
            throw py::key_error(cls);
        return PythonOf(PropertyRows(*k));
    });
    m.def("_check_png", [](const TDotlume& d, const std::string& path) {
        // The surface against a reference PNG, as dotlume-render --check compares them.
        const Comparison c = Compare(RgbImage::Of(d.Surface()), ReadPng(path));
        return py::make_tuple(c.SizesDiffer, c.Compared, c.Differing);
    });
    m.def("_reset_modes", [] {
        std::vector<std::string> names;
        for (std::string_view n : EnumNames(TResetMode{}))
            names.emplace_back(n);
        return names;
    });
    m.def("themes", [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TTheme& t : Themes())
            out.emplace_back(std::string(t.Name), std::string(t.Summary));
        return out;
    }, "Every theme as (name, summary), classic first.");
}

} // namespace

namespace dotlume::python {

py::object WrapComponent(TComponent* component) { return Wrap(component); }
py::object GetComponentValue(const TComponent& c, const std::string& name) { return GetValue(c, name); }
void SetComponentValue(TComponent& c, const std::string& name, py::handle v) { SetValue(c, name, v); }
void SetComponentName(TComponent& c, const std::string& name) { SetName(c, name); }
py::dict ComponentsOf(const TComponent& c) { return Components(c); }

PyObject* NewError(py::module_& m, const char* name, PyObject* other, const char* doc)
{
    return MakeError(m, name, other, doc);
}

PyObject* ErrorBase() { return errorBase; }

void RecordTicks(TDotlume& d, long long ticks, const std::function<void(const TBitmap&, std::uint32_t)>& add)
{
    CheckTicks(ticks);
    const TickGuard guard(d);
    {
        KeepLentFrames();
        const TServicesScope scope(d);
        d.Paint();
        add(d.Surface(), d.AnimationDelay());
        if (ticks > 0)
            d.SetAnimationEnabled(true);
    }
    RunTicks(guard, d, ticks, [&] { add(d.Surface(), d.AnimationDelay()); });
}

} // namespace dotlume::python

PYBIND11_MODULE(_dotlume, m)
{
    m.doc() = "The Dotlume display and animator; import dotlume, not this module.";
    DefineErrors(m);
    DefineAnimator(m);
    DefineDisplay(m);
    DefineFunctions(m);
    // Descriptions may hold character LCDs and name picture files, as for dotlume-render.
    devices::RegisterDeviceClasses();
    InstallImageLoader();
    DefineDevices(m);
    DefineFrames(m);
}
