// Pictures for Python: framebuffers shown on a display, one-bit and grey pictures drawn on and
// imported from files, WebP and video of a display's ticks, and every display of a tree in one
// picture (python3 -m dotlume render --all).

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Dotlume/Draw.h"
#include "Dotlume/FrameBuffer.h"
#include "Image/GifWriter.h"
#include "Image/Image.h"
#include "Image/Import.h"
#include "Image/Video.h"
#include "Image/Webp.h"
#include "Platform/Services.h"
#include "python/Bindings.h"
#include "python/Board.h"
#include "python/Feeds.h"
#include "python/Values.h"

namespace py = pybind11;
using namespace dotlume;
using namespace dotlume::python;

namespace {

// The Python exception class CheckFits raises. It is null until DefineFrameBuffer creates it, so
// that function has to run before a FrameBuffer can be made from Python.
PyObject* frameBufferError = nullptr;

// Python's own repr of the string, quotes and escapes included, so an error message shows a bad
// name just as the caller would write it, stray spaces and control characters visible.
std::string Quoted(const std::string& s) { return py::repr(py::str(s)); }

// ---- framebuffers ------------------------------------------------------------------------------

TFrameBufferLayout LayoutOf(const std::string& name)
{
    // Tries each enumerator from 0 up to Grey8, which relies on the values being contiguous and
    // Grey8 being the last. A layout added after Grey8 would not be found by name until this bound
    // moves.
    for (int i = 0; i <= static_cast<int>(TFrameBufferLayout::Grey8); ++i)
        if (LayoutName(static_cast<TFrameBufferLayout>(i)) == name)
            return static_cast<TFrameBufferLayout>(i);
    // The names here are written by hand and not taken from LayoutName, so a new layout needs
    // adding to this text as well.
    throw py::value_error("no framebuffer layout " + Quoted(name) +
                          " (one of mono1-msb, mono1-lsb, mono1-pages, grey2, grey4, grey8)");
}

// The bytes of a buffer as they lie: a NumPy array of any item size counts by its bytes.
std::vector<std::uint8_t> BufferBytes(py::handle data)
{
    // Tested before the buffer is asked for, so that an object with no buffer at all gets a
    // TypeError naming its type, while one whose bytes are merely scattered gets the ValueError
    // below.
    if (!PyObject_CheckBuffer(data.ptr()))
        throw py::type_error("a framebuffer is a bytes-like object or a NumPy array, not " +
                             std::string(py::str(py::type::handle_of(data).attr("__name__"))));
    Py_buffer view;
    // Asking for C-contiguous bytes makes the request fail for a stepped slice such as a[:, ::2]
    // or a Fortran-ordered array, whose memory order is not its row order.
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
        // The failed request left a BufferError pending in Python; it is cleared so that the
        // ValueError, which tells the caller what to pass, takes its place.
        PyErr_Clear();
        throw py::value_error("a framebuffer's bytes are one block in row order: pass numpy.ascontiguousarray(a)");
    }
    const auto* first = static_cast<const std::uint8_t*>(view.buf);
    // view.len counts bytes, not items: an array of four uint16 values gives 8 bytes here. The
    // copy has to be made before the release, since view.buf may be used only while the buffer is
    // held.
    std::vector<std::uint8_t> out(first, first + view.len);
    PyBuffer_Release(&view);
    return out;
}

// Builds a reader over the bytes and throws it away: its constructor checks the size, layout and
// stride together, so the rule lives in one place and the reader a FrameBufferFeed builds later
// from the same fields meets the same test.
void CheckFits(FrameBufferData& fb)
{
    try {
        const TFrameBufferSource check(fb.Bytes.data(), fb.Bytes.size(), fb.Width, fb.Height, fb.Layout, fb.Stride);
    } catch (const EFrameBufferError& e) {
        // error_already_set picks up the Python error that is pending, so the error has to be set
        // first and thrown second.
        PyErr_SetString(frameBufferError, e.what());
        throw py::error_already_set();
    }
}

// Turns Python's arguments into shared data. The cheap checks of layout and stride come before the
// bytes are copied, and CheckFits comes last because it needs every field filled in.
std::shared_ptr<FrameBufferData> MakeFrameBuffer(py::handle data, int width, int height, const std::string& layout,
                                                 long long stride)
{
    auto fb = std::make_shared<FrameBufferData>();
    fb->Width = width;
    fb->Height = height;
    fb->Layout = LayoutOf(layout);
    // The stride arrives as a long long so that a value beyond int gets this message. 0 is kept as
    // 0 and stands for the least stride the width and layout allow; the stride property turns it
    // into a number when read.
    if (stride < 0 || stride > INT_MAX)
        throw py::value_error("a framebuffer's stride is 0 (the least) or more bytes, not " + std::to_string(stride));
    fb->Stride = static_cast<std::ptrdiff_t>(stride);
    fb->Bytes = BufferBytes(data);
    CheckFits(*fb);
    return fb;
}

// New contents of the same size; the displays it is on show them.
void Update(FrameBufferData& fb, py::handle data)
{
    // Read into a vector of its own first: if data is of a wrong type, not contiguous or of
    // another length, the exception leaves the old contents as they were.
    std::vector<std::uint8_t> bytes = BufferBytes(data);
    if (bytes.size() != fb.Bytes.size())
        throw py::value_error("FrameBuffer.update takes " + std::to_string(fb.Bytes.size()) + " bytes, as the buffer "
                              "was made with, not " + std::to_string(bytes.size()) + "; make a new FrameBuffer for another size");
    // Copied into the existing storage and not moved or assigned over it, because each
    // FrameBufferFeed's Reader was given Bytes.data() when it was built. Replacing the vector's
    // storage would leave those readers pointing at freed memory. The equal length checked above
    // is what makes the copy fit.
    std::copy(bytes.begin(), bytes.end(), fb.Bytes.begin());
    // Comes after the copy, since a repaint reads the bytes through the feeds.
    fb.Feeds.Repaint();
}

void DefineFrameBuffer(py::module_& m)
{
    frameBufferError = NewError(m, "FrameBufferError", PyExc_ValueError, "A framebuffer too small for its size and layout.");
    // Held by shared_ptr because a FrameBufferFeed shares ownership of the data: a display can go
    // on showing the buffer after the Python object that made it is gone.
    py::class_<FrameBufferData, std::shared_ptr<FrameBufferData>>(m, "FrameBuffer",
        "A copy of a framebuffer as its drawing code lays it out, for Display.show; update() replaces it.")
        .def(py::init(&MakeFrameBuffer), py::arg("data"), py::arg("width"), py::arg("height"),
             py::arg("layout") = "mono1-msb", py::arg("stride") = 0)
        .def("update", &Update, py::arg("data"), "New contents, as many bytes as before; the displays showing it repaint.")
        .def_property_readonly("width", [](const FrameBufferData& f) { return f.Width; })
        .def_property_readonly("height", [](const FrameBufferData& f) { return f.Height; })
        .def_property_readonly("layout", [](const FrameBufferData& f) { return std::string(LayoutName(f.Layout)); })
        .def_property_readonly("stride", [](const FrameBufferData& f) {
            // Gives the stride in force: a stored 0 is replaced by the minimum for this width and
            // layout, so a caller can step through rows without knowing that the default was used.
            return f.Stride ? f.Stride : MinimumStride(f.Width, f.Layout);
        })
        .def("__len__", [](const FrameBufferData& f) { return f.Bytes.size(); });
    m.def("framebuffer_size", [](int width, int height, const std::string& layout, long long stride) {
        // No reader is built on this path to refuse bad numbers, so negatives are turned away here
        // before they enter the size arithmetic. Zeros pass.
        if (width < 0 || height < 0 || stride < 0)
            throw py::value_error("a framebuffer's width, height and stride are 0 or more");
        return FrameBufferBytes(width, height, LayoutOf(layout), static_cast<std::ptrdiff_t>(stride));
    }, py::arg("width"), py::arg("height"), py::arg("layout") = "mono1-msb", py::arg("stride") = 0,
       "The bytes a framebuffer of the layout holds.");
}

// ---- pictures and drawing ----------------------------------------------------------------------

constexpr int kMaxSide = 16384;

// A one-bit picture (a 0 bit lit, what the display's bitmap takes) or one of levels.
struct Picture {
    // Says which of Bits and Levels holds the dots; the other stays default-constructed. Code that
    // touches the dots has to branch on it, as Width, Height, Lit and Draw do.
    bool Grey = false;
    TBitmap Bits;
    TLevelImage Levels;
    // Ink and Level belong to the picture and not to a drawing, so that a value set from Python
    // lasts from one call to the next; Draw hands both to every drawing it makes.
    TInk Ink = inkLit;
    std::uint8_t Level = 255;

    int Width() const { return Grey ? Levels.Width : Bits.Width(); }
    int Height() const { return Grey ? Levels.Height : Bits.Height(); }
    // A grey dot counts as lit from the middle of the range up: level 127 is unlit, level 128 is
    // lit. x and y have to lie inside the picture; Rows keeps to that by looping over Width and
    // Height.
    bool Lit(int x, int y) const { return Grey ? Levels.At(x, y) >= 128 : IsLit(Bits, x, y); }
};

void CheckSize(long long width, long long height)
{
    // The order of the tests matters: the product is reached only when both sides are 0 to 16384,
    // so it is at most 268435456 and cannot overflow. A picture with a side of 0 is allowed.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxReadPixels)
        throw py::value_error("a picture is 0 to " + std::to_string(kMaxSide) + " dots a side and at most " +
                              std::to_string(kMaxReadPixels) + " in all, not " + std::to_string(width) + "x" +
                              std::to_string(height));
}

// Makes a picture with every dot unlit, with the default ink (lit) and level (255). The sizes are
// narrowed to int only after CheckSize has bounded them.
Picture MakePicture(long long width, long long height, bool grey)
{
    CheckSize(width, height);
    Picture p;
    p.Grey = grey;
    if (grey) {
        p.Levels = TLevelImage::Unlit(static_cast<int>(width), static_cast<int>(height));
    } else {
        p.Bits = TBitmap(static_cast<int>(width), static_cast<int>(height), pf1bit);
        TDrawing draw(p.Bits);
        // In a one-bit picture a 0 bit is a lit dot, so cleared memory would be a fully lit
        // picture. The bitmap is therefore painted unlit over its whole area instead of relying on
        // what a new one holds.
        draw.SetInk(inkUnlit);
        draw.FillRect({0, 0, static_cast<int>(width), static_cast<int>(height)});
    }
    return p;
}

// Runs one drawing step on whichever storage the picture uses. Each call makes a new TDrawing,
// which knows nothing of earlier calls, so ink and level are set again before f gets it. The
// callers convert coordinates inside f as arguments of the drawing call, so one that is out of
// range throws before that call starts and the dots stay untouched.
template <typename F>
void Draw(Picture& p, F&& f)
{
    TDrawing draw = p.Grey ? TDrawing(p.Levels) : TDrawing(p.Bits);
    draw.SetInk(p.Ink);
    draw.SetLevel(p.Level);
    f(draw);
}

// The drawing calls take int while Python's integers arrive as long long. A value such as
// 3000000000 raises here instead of wrapping round to a negative coordinate; -5 passes, as a place
// left of or above the picture.
int Coord(long long v)
{
    if (v < INT_MIN || v > INT_MAX)
        throw py::value_error("a coordinate is " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ", not " +
                              std::to_string(v));
    return static_cast<int>(v);
}

// x, y, w, h as a rectangle, right and bottom exclusive, an edge beyond int's range at its end.
TRect RectOf(long long x, long long y, long long w, long long h)
{
    // Right and bottom are sums of two checked ints, which may pass int's range though each part
    // fits, so these edges are cut off at the limit instead of raising.
    const auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    // With x 10 and w 5 the right edge is 15; with w -3 the width counts as 0, the right edge is
    // 10 and the rectangle is empty. With x 2147483640 and w 100 the sum 2147483740 is cut to
    // 2147483647. Braces evaluate from left to right, so Coord has already bounded x and y before
    // they are added to, and the long long sums cannot overflow.
    return {Coord(x), Coord(y), clamp(x + std::max(0LL, Coord(w) + 0LL)), clamp(y + std::max(0LL, Coord(h) + 0LL))};
}

// The inverse of InkOf: a name read from the ink property can be assigned back. An ink that is
// neither lit nor unlit reads as 'invert'.
std::string InkName(TInk ink) { return ink == inkLit ? "lit" : ink == inkUnlit ? "unlit" : "invert"; }

// Names match exactly, so 'Lit' raises.
TInk InkOf(const std::string& name)
{
    if (name == "lit")
        return inkLit;
    if (name == "unlit")
        return inkUnlit;
    if (name == "invert")
        return inkInvert;
    throw py::value_error("an ink is 'lit', 'unlit' or 'invert', not " + Quoted(name));
}

// Copies source onto p with p's ink and level in force. What transparent may be depends on the
// kind of source and not on p: a level for a grey source, 'lit' or 'unlit' for a one-bit one. It
// stays a raw Python object until that kind is known.
void Blit(Picture& p, long long x, long long y, const Picture& source, py::handle transparent)
{
    // Compares addresses, so it catches just the same object: with overlapping areas, dots would
    // be read after they had been overwritten. An equal but separate picture, such as copy()
    // gives, passes.
    if (&p == &source)
        throw py::value_error("Picture.blit: a picture cannot be blitted onto itself; blit a copy()");
    Draw(p, [&](TDrawing& d) {
        if (source.Grey) {
            // -1 is no possible level, so it stands for leaving nothing out.
            int skip = -1;
            if (!transparent.is_none()) {
                // In Python bool is a kind of int, so without the second test True would pass as
                // level 1.
                if (!PyLong_Check(transparent.ptr()) || PyBool_Check(transparent.ptr()))
                    throw py::type_error("Picture.blit: a grey picture's transparent level is an int 0 to 255 or None");
                skip = transparent.cast<int>();
                if (skip < 0 || skip > 255)
                    throw py::value_error("Picture.blit: a transparent level is 0 to 255, not " + std::to_string(skip));
            }
            d.Blit(Coord(x), Coord(y), source.Levels, skip);
            return;
        }
        TTransparent t = transparentNone;
        if (!transparent.is_none()) {
            // Anything that is not a str ends in the same error as an unknown name, an int meant
            // for a grey source included.
            const std::string name = PyUnicode_Check(transparent.ptr()) ? transparent.cast<std::string>() : "";
            if (name == "lit")
                t = transparentLit;
            else if (name == "unlit")
                t = transparentUnlit;
            else
                throw py::value_error("Picture.blit: a one-bit picture's transparent dots are 'lit', 'unlit' or None");
        }
        d.Blit(Coord(x), Coord(y), source.Bits, t);
    });
}

// Draws text with its top-left position given in dots. The string is turned into the fonts' 8-bit
// text, a height is chosen, and both are checked before Draw is entered, so a bad argument leaves
// the picture as it was.
void Text(Picture& p, long long x, long long y, py::str text, const std::string& font, std::optional<int> height)
{
    std::string bytes;
    const Py_ssize_t n = PyUnicode_GetLength(text.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        // One byte for each code point, not UTF-8: U+00E9 becomes the single byte E9. The euro
        // sign, U+20AC, is above FF and raises with its index, counted in characters from 0.
        const Py_UCS4 c = PyUnicode_ReadChar(text.ptr(), i);
        if (c > 0xFF)
            throw py::value_error("Picture.text: character " + std::to_string(i) + " is beyond U+00FF, which the fonts' "
                                  "8-bit text cannot hold");
        bytes.push_back(static_cast<char>(c));
    }
    // A height the caller gives is used as it is, for dot fonts too. -11 is what remains when none
    // is given and the name is not a dot font's.
    int h = height.value_or(-11);
    if (!height) {
        // A dot font's own height: "Dotlume 5x7" is 7 dots high.
        const std::size_t cross = font.rfind('x');
        // rfind with position 0 tests for a prefix. For "Dotlume 5x7" the last x is at index 9,
        // atoi reads the "7" after it and h becomes -7.
        if (font.rfind("Dotlume ", 0) == 0 && cross != std::string::npos)
            h = -std::atoi(font.c_str() + cross + 1);
    }
    // Also catches a name with no digits after its last x, for which atoi returns 0.
    if (h == 0 || h < -1000 || h > 1000)
        throw py::value_error("Picture.text: a font height is -1000 to 1000 and not 0, not " + std::to_string(h));
    TFont f;
    f.SetName(font);
    f.SetHeight(h);
    Draw(p, [&](TDrawing& d) { d.Text(Coord(x), Coord(y), bytes, f); });
}

// Goes through Lit, so a grey picture comes out as if cut at level 128. A picture 3 wide and 2
// high gives two strings of three characters; one of width 0 gives empty strings, one for each
// row.
std::vector<std::string> Rows(const Picture& p)
{
    std::vector<std::string> rows(static_cast<std::size_t>(p.Height()));
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            rows[static_cast<std::size_t>(y)].push_back(p.Lit(x, y) ? '#' : '.');
    return rows;
}

py::array_t<std::uint8_t> ToArray(const Picture& p)
{
    // The shape is height first, NumPy's order for rows and columns. The new array is one
    // contiguous block in row order, which is why the single running pointer below lands on the
    // right element without index arithmetic.
    py::array_t<std::uint8_t> out({p.Height(), p.Width()});
    std::uint8_t* o = out.mutable_data();
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            *o++ = p.Grey ? p.Levels.At(x, y) : static_cast<std::uint8_t>(IsLit(p.Bits, x, y));
    return out;
}

void DefinePicture(py::module_& m)
{
    py::class_<Picture> pic(m, "Picture",
        "Dots to draw on: one bit (for Display.bitmap) or, with grey=True, levels 0 to 255. "
        "Coordinates are dots from the top-left; what falls outside is left out.");
    // The drawing methods take long long so that a number too large for int reaches Coord and its
    // message. Ink and level are not arguments of these methods: a caller sets the properties
    // first and they hold for the calls that follow.
    pic.def(py::init(&MakePicture), py::arg("width"), py::arg("height"), py::arg("grey") = false)
        .def_property_readonly("width", &Picture::Width)
        .def_property_readonly("height", &Picture::Height)
        .def_property_readonly("grey", [](const Picture& p) { return p.Grey; })
        .def_property("ink", [](const Picture& p) { return InkName(p.Ink); },
                      [](Picture& p, const std::string& ink) { p.Ink = InkOf(ink); }, "'lit', 'unlit' or 'invert'.")
        .def_property("level", [](const Picture& p) { return p.Level; },
                      [](Picture& p, int level) {
                          // Taken as an int and checked before it is narrowed, since 256 put
                          // straight into a uint8_t would become 0.
                          if (level < 0 || level > 255)
                              throw py::value_error("a level is 0 to 255, not " + std::to_string(level));
                          p.Level = static_cast<std::uint8_t>(level);
                      }, "The level lit ink gives on a grey picture.")
        .def("pixel", [](Picture& p, long long x, long long y) { Draw(p, [&](TDrawing& d) { d.Pixel(Coord(x), Coord(y)); }); },
             py::arg("x"), py::arg("y"))
        .def("hline", [](Picture& p, long long x, long long y, long long w) {
            // The length goes on as given: a negative w is not raised to 0 here, as RectOf does
            // for rectangles.
            Draw(p, [&](TDrawing& d) { d.HLine(Coord(x), Coord(y), Coord(w)); });
        }, py::arg("x"), py::arg("y"), py::arg("w"))
        .def("vline", [](Picture& p, long long x, long long y, long long h) {
            Draw(p, [&](TDrawing& d) { d.VLine(Coord(x), Coord(y), Coord(h)); });
        }, py::arg("x"), py::arg("y"), py::arg("h"))
        .def("line", [](Picture& p, long long x0, long long y0, long long x1, long long y1) {
            Draw(p, [&](TDrawing& d) { d.Line(Coord(x0), Coord(y0), Coord(x1), Coord(y1)); });
        }, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"))
        .def("rect", [](Picture& p, long long x, long long y, long long w, long long h) {
            Draw(p, [&](TDrawing& d) { d.Rectangle(RectOf(x, y, w, h)); });
        }, py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"))
        .def("fill_rect", [](Picture& p, long long x, long long y, long long w, long long h) {
            Draw(p, [&](TDrawing& d) { d.FillRect(RectOf(x, y, w, h)); });
        }, py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"))
        .def("round_rect", [](Picture& p, long long x, long long y, long long w, long long h, long long r) {
            Draw(p, [&](TDrawing& d) { d.RoundRect(RectOf(x, y, w, h), Coord(r)); });
        }, py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"), py::arg("r"))
        .def("fill_round_rect", [](Picture& p, long long x, long long y, long long w, long long h, long long r) {
            Draw(p, [&](TDrawing& d) { d.FillRoundRect(RectOf(x, y, w, h), Coord(r)); });
        }, py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"), py::arg("r"))
        .def("circle", [](Picture& p, long long x, long long y, long long r) {
            Draw(p, [&](TDrawing& d) { d.Circle(Coord(x), Coord(y), Coord(r)); });
        }, py::arg("cx"), py::arg("cy"), py::arg("r"))
        .def("fill_circle", [](Picture& p, long long x, long long y, long long r) {
            Draw(p, [&](TDrawing& d) { d.FillCircle(Coord(x), Coord(y), Coord(r)); });
        }, py::arg("cx"), py::arg("cy"), py::arg("r"))
        .def("triangle", [](Picture& p, long long x0, long long y0, long long x1, long long y1, long long x2, long long y2) {
            Draw(p, [&](TDrawing& d) { d.Triangle({Coord(x0), Coord(y0)}, {Coord(x1), Coord(y1)}, {Coord(x2), Coord(y2)}); });
        }, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"))
        .def("fill_triangle", [](Picture& p, long long x0, long long y0, long long x1, long long y1, long long x2, long long y2) {
            Draw(p, [&](TDrawing& d) { d.FillTriangle({Coord(x0), Coord(y0)}, {Coord(x1), Coord(y1)}, {Coord(x2), Coord(y2)}); });
        }, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"))
        .def("blit", &Blit, py::arg("x"), py::arg("y"), py::arg("source"), py::arg("transparent") = py::none(),
             "Copies source's dots with its top-left at (x, y); transparent: 'lit' or 'unlit' dots (one bit) "
             "or a level (grey) left out.")
        .def("text", &Text, py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font") = "Dotlume 5x7",
             py::arg("height") = py::none(), "Text in a dot font (its own height) or a system font (height -11).")
        .def("rows", &Rows, "The rows as '#' (lit) and '.', as Display.bitmap takes them.")
        .def("to_array", &ToArray, "A (height, width) uint8 copy: 1 lit, 0 unlit, or the levels.")
        .def("copy", [](const Picture& p) { return Picture(p); });
}

// ---- image import ------------------------------------------------------------------------------

TImportOptions ImportOptions(const std::string& dither, int threshold, int bayer, const std::string& lit,
                             std::optional<int> levels, int columns, int rows, const std::string& aspect)
{
    // Turns Python's keywords into import options and checks each of them, whether or not the
    // chosen dither uses it: bayer=5 raises even with 'threshold'. Import calls this before
    // decoding, so a mistyped option costs no file reading.
    TImportOptions o;
    if (dither == "floyd-steinberg")
        o.Dither = ditherFloydSteinberg;
    else if (dither == "ordered")
        o.Dither = ditherOrdered;
    else if (dither == "threshold")
        o.Dither = ditherThreshold;
    else
        throw py::value_error("a dither is 'floyd-steinberg', 'ordered' or 'threshold', not " + Quoted(dither));
    // 256 is allowed though a grey goes no higher than 255, so the threshold can lie above every
    // pixel as well as, with 0, below none.
    if (threshold < 0 || threshold > 256)
        throw py::value_error("a threshold is 0 to 256, not " + std::to_string(threshold));
    o.Threshold = threshold;
    if (bayer != 4 && bayer != 8)
        throw py::value_error("an ordered dither's pattern is 4 (4x4) or 8 (8x8), not " + std::to_string(bayer));
    o.Bayer = bayer == 4 ? bayer4x4 : bayer8x8;
    if (lit != "dark" && lit != "bright")
        throw py::value_error("lit is 'dark' (dark pixels lit) or 'bright', not " + Quoted(lit));
    o.LitFrom = lit == "dark" ? litDark : litBright;
    if (levels && (*levels < 2 || *levels > 256))
        throw py::value_error("levels are 2 to 256, not " + std::to_string(*levels));
    // With no levels asked for, the option is 2. That alone cannot tell one-bit from grey, because
    // levels=2 is a valid grey request, so Import passes has_value() to PictureOf separately.
    o.Levels = levels.value_or(2);
    // Comparing the two tests with each other refuses a fit with only one side given: 100 columns
    // and 0 rows raises, while 0 and 0 means no fitting.
    if (columns < 0 || rows < 0 || columns > kMaxSide || rows > kMaxSide || (columns > 0) != (rows > 0) ||
        static_cast<long long>(columns) * rows > kMaxReadPixels)
        throw py::value_error("a fit is columns and rows both 1 to " + std::to_string(kMaxSide) + " (at most " +
                              std::to_string(kMaxReadPixels) + " dots), or both 0 for none");
    o.Columns = columns;
    o.Rows = rows;
    if (aspect != "keep" && aspect != "stretch")
        throw py::value_error("aspect is 'keep' or 'stretch', not " + Quoted(aspect));
    o.Aspect = aspect == "keep" ? aspectKeep : aspectStretch;
    return o;
}

std::vector<TImportedFrame> Decode(py::handle source, const TImportOptions& o, TFrames frames)
{
    // Bytes are looked for first because os.fspath accepts a bytes object as a path; here bytes
    // are the image itself. The "image" passed below stands where a file's name would.
    if (PyBytes_Check(source.ptr()) || PyByteArray_Check(source.ptr()) || PyMemoryView_Check(source.ptr())) {
        const std::vector<std::uint8_t> bytes = BytesOf(source, "import_image");
        return DecodeImport(bytes.data(), bytes.size(), "image", o, frames);
    }
    // os.fspath takes a str or any path object and raises Python's usual TypeError for everything
    // else, so no type check is needed here.
    const std::string path = py::str(py::module_::import("os").attr("fspath")(source));
    return ReadImport(path, o, frames);
}

// levels decides the kind of picture, not the number in o.Levels, so that asking for two levels
// still gives a grey picture. The result has the default ink and level for further drawing.
Picture PictureOf(const TGreyImage& grey, const TImportOptions& o, bool levels)
{
    Picture p;
    p.Grey = levels;
    if (levels)
        p.Levels = ToLevels(grey, o);
    else
        p.Bits = ToBitmap(grey, o);
    return p;
}

py::object Import(py::handle source, bool all, int columns, int rows, const std::string& dither, int threshold,
                  int bayer, const std::string& lit, std::optional<int> levels, const std::string& aspect)
{
    const TImportOptions o = ImportOptions(dither, threshold, bayer, lit, levels, columns, rows, aspect);
    // For a single image only the first frame is asked for, which spares decoding the rest of an
    // animation.
    const std::vector<TImportedFrame> frames = Decode(source, o, all ? framesAll : framesFirst);
    // at() makes an empty result raise an exception, where [] would read past the end.
    if (!all)
        return py::cast(PictureOf(frames.at(0).Grey, o, levels.has_value()));
    // Each frame is converted by itself with the same options and paired with its own delay, in
    // file order. A still image gives a list of one.
    py::list out;
    for (const TImportedFrame& f : frames)
        out.append(py::make_tuple(PictureOf(f.Grey, o, levels.has_value()), f.DelayMs));
    return out;
}

void DefineImport(py::module_& m)
{
    // Registers one function under a name, so both imports share their keywords and defaults and
    // differ in the all flag. The inner lambda copies all because it lives on in the module after
    // this function returns.
    const auto import = [&](const char* name, bool all, const char* doc) {
        m.def(name, [all](py::handle source, int columns, int rows, const std::string& dither, int threshold, int bayer,
                          const std::string& lit, std::optional<int> levels, const std::string& aspect) {
            return Import(source, all, columns, rows, dither, threshold, bayer, lit, levels, aspect);
        }, py::arg("source"), py::kw_only(), py::arg("columns") = 0, py::arg("rows") = 0,
           py::arg("dither") = "floyd-steinberg", py::arg("threshold") = 128, py::arg("bayer") = 8,
           py::arg("lit") = "dark", py::arg("levels") = py::none(), py::arg("aspect") = "keep", doc);
    };
    import("import_image", false,
           "A PNG or GIF (a path, or its bytes) as a Picture: one bit, or grey with levels=N; fitted to columns "
           "by rows dots when both are given.");
    import("import_animation", true, "Every frame of a GIF (or a PNG's one) as a list of (Picture, delay_ms).");
}

// ---- WebP and video ----------------------------------------------------------------------------

void CheckPath(const std::filesystem::path& path)
{
    // Called before a writer is made, so that the error names the cause instead of coming from a
    // failed open.
    if (path.empty())
        throw EImageError("cannot write: the path is empty");
}

// Checks the path, the build and the options first, and only then runs ticks: ticking moves the
// display on, so a call that cannot succeed should fail before it. The frames go to the writer as
// they are made, and the target is written at Close.
int SaveWebp(TDotlume& d, const std::filesystem::path& path, long long ticks, bool lossless, float quality, int method)
{
    const TPendingScope pending;
    CheckPath(path);
    if (!WebpSupported())
        throw EImageError(path.string() + ": this build of Dotlume has no WebP output (it was built without libwebp)");
    // The quality test is written as a negated range because comparisons with NaN are false:
    // quality < 0 || quality > 100 would let NaN through.
    if (!(quality >= 0 && quality <= 100) || method < 0 || method > 6)
        throw py::value_error("save_webp: quality is 0 to 100 and method 0 to 6");
    TWebpOptions o;
    o.Compression = lossless ? wcLossless : wcLossy;
    o.Quality = quality;
    o.Method = method;
    TWebpAnimation webp(path.string(), o);
    RecordTicks(d, ticks, [&](const TBitmap& frame, std::uint32_t delay) { webp.AddFrame(frame, delay); });
    RaisePending(); // an error leaves the target as it was
    webp.Close();
    return webp.FrameCount();
}

// None leaves the choice to the container. Whether a named codec suits the container is not
// checked here.
TVideoCodec CodecOf(const std::optional<std::string>& name)
{
    if (!name)
        return cdDefault;
    if (*name == "vp9")
        return cdVp9;
    if (*name == "h264")
        return cdH264;
    throw py::value_error("a video codec is 'vp9', 'h264' or None for the container's, not " + Quoted(*name));
}

// Follows the same order as SaveWebp: path, build and numbers are checked before the writer is
// made and the first tick runs, and RaisePending comes before Close.
int SaveVideo(TDotlume& d, const std::filesystem::path& path, long long ticks, bool lossless, int quality, int fps,
              const std::optional<std::string>& codec)
{
    const TPendingScope pending;
    CheckPath(path);
    // vcFromPath as a result means that the extension named no known container, so it has to be
    // refused before VideoSupported, where the same value asks about video of any kind.
    const TVideoContainer container = VideoContainerOf(path.string());
    if (container == vcFromPath)
        throw EImageError(path.string() + ": a video's name ends in .webm, .mp4 or .mkv");
    if (!VideoSupported(container))
        throw EImageError(path.string() + ": this build of Dotlume has no video output for it (it was built without "
                          "FFmpeg's libraries or their encoder)");
    if (quality < 0 || quality > 100 || fps < 0 || fps > 1000)
        throw py::value_error("save_video: quality is 0 to 100 and fps 0 (each frame for its delay) to 1000");
    TVideoOptions o;
    o.Codec = CodecOf(codec);
    o.Compression = lossless ? vzLossless : vzLossy;
    o.Quality = quality;
    o.Fps = fps;
    TVideoWriter video(path.string(), o);
    RecordTicks(d, ticks, [&](const TBitmap& frame, std::uint32_t delay) { video.AddFrame(frame, delay); });
    // Raises before Close, so a tick that failed leaves the writer unclosed and it is destroyed as
    // the exception passes.
    RaisePending();
    video.Close();
    return video.FrameCount();
}

// ---- a recording of frames as they come --------------------------------------------------------

// Frames added one by one (a sketch's display between its delays) into the file its name's
// extension asks for; written whole by close(), or not at all.
class Recording {
public:
    // Picks the writer by the path's extension, so that afterwards exactly one of gif_, webp_ and
    // video_ is set; Add and Close rely on that. If the constructor throws, no recording exists
    // and a writer already made is destroyed.
    Recording(const std::filesystem::path& path, bool lossless, int fps) : path_(path.string())
    {
        CheckPath(path);
        std::string ext = path.extension().string();
        // Only this copy is lowered, for comparing: "Demo.GIF" is taken as a GIF and is still
        // written under its own spelling. The cast to unsigned char is needed because tolower is
        // undefined for negative values, which a plain char beyond ASCII may hold.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (fps < 0 || fps > 1000)
            throw py::value_error("Recording: fps is 0 (each frame for its delay) to 1000");
        if (ext == ".gif") {
            gif_ = std::make_unique<image::GifWriter>(path_);
        } else if (ext == ".webp") {
            if (!WebpSupported())
                throw EImageError(path_ + ": this build of Dotlume has no WebP output (it was built without libwebp)");
            webp_ = std::make_unique<TWebpAnimation>(path_, TWebpOptions{lossless ? wcLossless : wcLossy});
        } else if (VideoContainerOf(path_) != vcFromPath) {
            if (!VideoSupported(VideoContainerOf(path_)))
                throw EImageError(path_ + ": this build of Dotlume has no video output for it");
            TVideoOptions o;
            o.Compression = lossless ? vzLossless : vzLossy;
            o.Fps = fps;
            video_ = std::make_unique<TVideoWriter>(path_, o);
        } else {
            throw EImageError(path_ + ": a recording's name ends in .gif, .webp, .webm, .mp4 or .mkv");
        }
        // Refused rather than ignored, because GIF and WebP frames carry delays of their own. It
        // comes after the choice because video_ tells whether the file is a video.
        if (fps && !video_)
            throw py::value_error("Recording: fps is for a video");
    }

    // Takes the display's surface as it stands, without painting or ticking it. The recording
    // keeps no link to the display, so frames of different displays may follow each other.
    void Add(const TDotlume& d, std::optional<long long> delay)
    {
        Open();
        const long long ms = delay.value_or(d.AnimationDelay());
        // The writers take the delay as 32 unsigned bits, so it is checked while still a long
        // long: -1 would otherwise become 4294967295 ms.
        if (ms < 0 || ms > UINT32_MAX)
            throw py::value_error("Recording.add: a delay is 0 to " + std::to_string(UINT32_MAX) + " ms, not " +
                                  std::to_string(ms));
        const auto delayMs = static_cast<std::uint32_t>(ms);
        // The GIF writer takes an RGB picture, so the surface is converted for it; the other two
        // take the bitmap directly.
        if (gif_)
            gif_->AddFrame(RgbImage::Of(d.Surface()), delayMs);
        else if (webp_)
            webp_->AddFrame(d.Surface(), delayMs);
        else
            video_->AddFrame(d.Surface(), delayMs);
        // Counted after the writer has taken the frame, so one whose AddFrame threw is not
        // included.
        ++frames_;
    }

    // Finishes the file and returns the number of frames added. It works once: a second call
    // raises through Open.
    int Close()
    {
        Open();
        // Set before the writer is closed, so a Close that fails leaves the recording closed too
        // and nothing can be added to a half-finished writer.
        closed_ = true;
        if (gif_) {
            gif_->Close();
            // Asked after the GIF is closed, so the warning speaks of a file already written. The
            // count is of frames whose colours had to be reduced.
            if (const int reduced = gif_->ReducedFrames()) {
                const std::string text = path_ + ": " + std::to_string(reduced) + " of " + std::to_string(frames_) +
                                         " frames have more than the 256 colours a GIF frame holds and show on a cube of 252";
                // Returns below 0 when the user's warning filters turn warnings into errors. The
                // exception is then pending in Python and has to be thrown on; the file stays
                // written.
                if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0)
                    throw py::error_already_set();
            }
        } else if (webp_)
            webp_->Close();
        else
            video_->Close();
        return frames_;
    }

    // Without close: the target stays as it was.
    void Discard()
    {
        // Does not pass through Open, so it may follow a Close or another Discard; reset on an
        // empty pointer does nothing. Setting closed_ matters because Add would otherwise reach a
        // null video_.
        closed_ = true;
        gif_.reset();
        webp_.reset();
        video_.reset();
    }
    int Frames() const { return frames_; }

private:
    // Every use of a writer in Add and Close comes after this check, since after Discard none of
    // the three pointers is set.
    void Open() const
    {
        if (closed_)
            throw EImageError(path_ + ": the recording is closed");
    }

    std::string path_;
    // One of these three is set by the constructor and stays set until Discard, after Close as
    // well.
    std::unique_ptr<image::GifWriter> gif_;
    std::unique_ptr<TWebpAnimation> webp_;
    std::unique_ptr<TVideoWriter> video_;
    // Kept here and not asked of the writer, so that the frames property still answers after
    // Discard has destroyed it.
    int frames_ = 0;
    bool closed_ = false;
};

void DefineRecording(py::module_& m)
{
    py::class_<Recording>(m, "Recording",
        "Frames of displays as they stand, added one by one, into a .gif, .webp, .webm, .mp4 or .mkv file "
        "that close() writes whole; as a context manager, closed at the end of the block or, after an "
        "exception, dropped.")
        .def(py::init<const std::filesystem::path&, bool, int>(), py::arg("path"), py::kw_only(),
             py::arg("lossless") = true, py::arg("fps") = 0)
        .def("add", &Recording::Add, py::arg("display"), py::arg("delay_ms") = py::none(),
             "Adds the display's frame as frame() shows it, shown for delay_ms (its animation_delay unless told).")
        .def("close", &Recording::Close, "Writes the file; returns its frames.")
        .def_property_readonly("frames", &Recording::Frames)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Recording& r, py::handle type, py::handle, py::handle) {
            // Python passes None as the type when the block ended normally. Returning false lets
            // an exception from the block go on to the caller after the recording is dropped.
            if (type.is_none())
                r.Close();
            else
                r.Discard();
            return false;
        });
}

// ---- every display in one picture -------------------------------------------------------------

constexpr long long kMaxComposedSide = 65535;

// Every visible display at its Left and Top on the face colour, as large as they reach.
RgbImage Compose(const std::vector<TDotlume*>& displays)
{
    // The picture starts at 0, 0 and reaches the furthest right and bottom edge: displays at Left
    // 10, 100 wide, and Left 120, 50 wide, give a width of 170. Sums are made in long long because
    // a position plus a size may pass int's range.
    long long width = 0, height = 0;
    for (const TDotlume* d : displays)
        if (d->Visible()) {
            width = std::max(width, static_cast<long long>(d->Left()) + d->Surface().Width());
            height = std::max(height, static_cast<long long>(d->Top()) + d->Surface().Height());
        }
    // Reached when no display is visible, and also when those visible lie wholly left of or above
    // the origin or have no size.
    if (width <= 0 || height <= 0)
        throw EImageError("--all: no visible display of any size to show");
    // The sides are tested first, so the product is of two numbers up to 65535 and cannot
    // overflow.
    if (width > kMaxComposedSide || height > kMaxComposedSide || width * height > kMaxReadPixels)
        throw EImageError("--all: the displays span " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels, more than a picture may hold");
    RgbImage out = RgbImage::Filled(static_cast<int>(width), static_cast<int>(height), ColorToRGB(clBtnFace));
    for (const TDotlume* d : displays) // in the order loaded: a later one covers an earlier one
        if (d->Visible())
            out.Place(RgbImage::Of(d->Surface()), d->Left(), d->Top());
    return out;
}

// The earliest time any display is due at on its own clock; due gets those due then.
bool NextDue(Board& board, const std::vector<TDotlume*>& displays, std::uint64_t& at, std::vector<TDotlume*>& due)
{
    // One pass keeps the earliest time so far and who shares it. For times 30, 20, 20 and 50 the
    // first is kept, the second clears the list and starts it anew, the third joins and the fourth
    // is passed over: at is 20 and due holds two displays. An empty due means that no time has
    // been found yet, so at needs no starting value, and it is left unchanged when nothing is due.
    due.clear();
    for (TDotlume* d : displays) {
        std::uint64_t t = 0;
        if (!board.ClockOf(*d).NextDue(d->AnimationTimer(), t) || (!due.empty() && t > at))
            continue;
        if (!due.empty() && t < at)
            due.clear();
        at = t;
        due.push_back(d);
    }
    return !due.empty();
}

// Marks the displays as ticking, as a tick does, so that no callback ticks one of them again.
class Ticking {
public:
    Ticking(Board& board, const std::vector<TDotlume*>& displays) : board_(board)
    {
        // insert's second is false when the display was in the set already, which is how a tick
        // started from inside another tick of the same display is noticed.
        for (TDotlume* d : displays)
            if (!board_.Ticking.insert(d).second)
                throw py::value_error("a display is ticking already: a callback cannot tick it");
            else
                mine_.push_back(d);
    }
    ~Ticking()
    {
        for (TDotlume* d : mine_)
            board_.Ticking.erase(d);
    }
    // Copying is ruled out because two guards holding the same displays would each erase their
    // marks, the first while the second still counts on them.
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;

private:
    Board& board_;
    std::vector<TDotlume*> mine_;
};

// Ticks every display of display's tree on one time line, as dotlume-render --all does: a
// tick goes to the next instant any display is due at. Writes the GIF (when given) and returns
// the last picture as (rgb bytes, width, height) and the ticks that ran.
py::tuple RenderAll(TDotlume& chosen, long long ticks, const std::optional<std::filesystem::path>& gifPath)
{
    const TPendingScope pending;
    if (ticks < 0)
        throw py::value_error("the number of ticks is 0 or more, not " + std::to_string(ticks));
    // The displays below are raw pointers that stand as long as their board does. Holding the
    // board here keeps them valid even if a callback lets go of the last Python reference to it.
    const std::shared_ptr<Board> keep = SharedBoardOf(chosen);
    Board& board = *keep;
    const std::vector<TDotlume*> displays = board.Displays();
    const Ticking guard(board, displays);
    KeepLentFrames();
    const TServicesScope scope(board.SharedServices());
    std::optional<image::GifWriter> gif;
    if (gifPath)
        gif.emplace(gifPath->string());
    // now is the instant the current picture belongs to, at the instant being stepped to. Both
    // start at 0 and count the time of the whole tree, not of one display.
    std::uint64_t now = 0, at = 0;
    std::vector<TDotlume*> due;
    for (TDotlume* d : displays) {
        // Painted before the first frame so that it shows each display's present state. With 0
        // ticks the animation is left as it is and the result is a still picture.
        d->Paint();
        if (ticks > 0)
            d->SetAnimationEnabled(true);
    }
    // Shown until the next display ticks; for the last, the chosen display's delay.
    const auto frame = [&] {
        // Composes the picture and, for a GIF, adds it with the time until the next instant: at
        // 100 with the next display due at 250 it is shown for 150. It looks ahead with its own
        // next and then, so the loop's at and due are not disturbed.
        RgbImage picture = Compose(displays);
        std::uint64_t next = 0;
        std::vector<TDotlume*> then;
        const std::uint64_t delay = NextDue(board, displays, next, then) ? next - now : chosen.AnimationDelay();
        if (gif)
            gif->AddFrame(picture, static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, UINT32_MAX)));
        return picture;
    };
    // The picture before any tick. A GIF of 3 ticks that run to the end therefore holds 4 frames.
    RgbImage last = frame();
    long long ran = 0;
    // A tick is an instant and not a display: two displays due at the same time are both stepped
    // and ran grows by one. The loop also ends when nothing is due any more.
    while (ran < ticks && NextDue(board, displays, at, due)) {
        for (TDotlume* d : due)
            board.StepDisplay(*d);
        // Moved on before frame() is called, since the delay it works out is measured from now.
        now = at;
        ++ran;
        // Leaves without composing: RaisePending below raises the error, so neither the picture
        // nor the GIF would be used.
        if (TickFailed())
            break;
        last = frame();
        // Ends early once every animation has stopped, so the number of ticks returned may be less
        // than was asked for.
        if (std::none_of(displays.begin(), displays.end(), [](const TDotlume* d) { return d->AnimationEnabled(); }))
            break;
        // Python's signal handlers do not run while this loop stays in C++, so it asks for them
        // after each tick; otherwise Ctrl-C would wait until the last one.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    // Comes before the GIF is closed, for the same reason as in SaveWebp.
    RaisePending();
    if (gif)
        gif->Close();
    const py::bytes rgb(reinterpret_cast<const char*>(last.Pixels.data()), last.Pixels.size());
    return py::make_tuple(rgb, last.Width, last.Height, ran);
}

RgbImage RgbOf(const py::bytes& rgb, int width, int height)
{
    RgbImage image;
    image.Width = width;
    image.Height = height;
    const std::string bytes = rgb;
    // The sign tests come first because a negative int cast to size_t becomes huge. The product is
    // taken in size_t so that large sides do not overflow int. A picture of 2 by 3 needs 18 bytes.
    if (width < 0 || height < 0 || bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw py::value_error("the picture's bytes are not width x height x 3");
    image.Pixels.assign(bytes.begin(), bytes.end());
    return image;
}

void DefineOutputs(py::module_& m)
{
    m.def("webp_supported", &WebpSupported, "Whether this build writes animated WebP.");
    m.def("video_supported", [](const std::optional<std::string>& path) {
        // Without a path, vcFromPath asks whether video of any kind can be written. A path with an
        // unknown extension gives the same value and so the same question.
        return VideoSupported(path ? VideoContainerOf(*path) : vcFromPath);
    }, py::arg("path") = py::none(), "Whether this build writes video: any, or the kind a path's extension names.");
    // The Display class has to be in the module by now. Its two saving methods are attached from
    // here, since they belong with the writers in this file; is_method makes Python pass the
    // display itself as the first argument.
    auto display = py::reinterpret_borrow<py::object>(m.attr("Display"));
    display.attr("save_webp") = py::cpp_function(&SaveWebp, py::is_method(display), py::name("save_webp"),
        py::arg("path"), py::arg("ticks") = 0, py::arg("lossless") = true, py::arg("quality") = 75.0f, py::arg("method") = 4,
        "Paints, then runs ticks as save_gif does, into an animated WebP (lossless unless told); returns its frames.");
    display.attr("save_video") = py::cpp_function(&SaveVideo, py::is_method(display), py::name("save_video"),
        py::arg("path"), py::arg("ticks") = 0, py::arg("lossless") = false, py::arg("quality") = 50, py::arg("fps") = 0,
        py::arg("codec") = py::none(),
        "Paints, then runs ticks, into a .webm, .mp4 or .mkv video, each frame shown for its delay unless fps "
        "asks for a constant rate; returns the frames added.");
    m.def("_render_all", &RenderAll, py::arg("display"), py::arg("ticks"), py::arg("gif") = py::none());
    m.def("_save_rgb_png", [](const py::bytes& rgb, int width, int height, const std::filesystem::path& path) {
        CheckPath(path);
        SavePng(RgbOf(rgb, width, height), path.string());
    });
    m.def("_check_rgb_png", [](const py::bytes& rgb, int width, int height, const std::string& path) {
        // Compares in memory against a PNG on disk and writes nothing. Whether the sizes differ is
        // returned beside the two counts, so the caller can tell a size mismatch from differing
        // pixels.
        const Comparison c = Compare(RgbOf(rgb, width, height), ReadPng(path));
        return py::make_tuple(c.SizesDiffer, c.Compared, c.Differing);
    });
}

} // namespace

namespace dotlume::python {

// Adds this file's classes and functions to the module. It has to be called after Display is
// registered, because DefineOutputs reads that class from m.
void DefineFrames(py::module_& m)
{
    DefineFrameBuffer(m);
    DefinePicture(m);
    DefineImport(m);
    DefineOutputs(m);
    DefineRecording(m);
}

} // namespace dotlume::python
