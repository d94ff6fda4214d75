// Character LCDs, their LiquidCrystal-style driver and graphic controllers for Python, and
// Display.show, which puts any of them (or a framebuffer) on a display.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "Devices/GraphicSource.h"
#include "Devices/LcdController.h"
#include "Devices/LiquidCrystal.h"
#include "Devices/Trace.h"
#include "Devices/Vcd.h"
#include "Dotlume/Properties.h"
#include "Image/GifWriter.h"
#include "Image/Image.h"
#include "Platform/Services.h"
#include "python/Bindings.h"
#include "python/Board.h"
#include "python/Feeds.h"
#include "python/Values.h"

namespace py = pybind11;
using namespace dotlume;
using namespace dotlume::devices;
using namespace dotlume::python;

namespace dotlume::python {

// Paints the display at once within its own board's shared services. FeedList::Repaint, Shown and
// Show all come through here, so a display fed from outside is painted the same way whichever
// device changed. The services scope has to be open before Paint and closes when the function
// returns.
void RepaintFed(TDotlume& display)
{
    KeepLentFrames();
    const TServicesScope scope(BoardOf(display).SharedServices());
    display.Paint();
}

// The list holds feeds weakly, so a device or framebuffer doesn't keep alive the displays that
// show it. The owning pointer is the one ShowOn stores in the board.
void FeedList::Add(const std::shared_ptr<Feed>& feed)
{
    // Dead entries are swept out on each addition, so showing a device again and again doesn't
    // grow the list without end.
    std::erase_if(feeds_, [](const std::weak_ptr<Feed>& f) { return f.expired(); });
    feeds_.push_back(feed);
}

void FeedList::Repaint()
{
    for (const std::weak_ptr<Feed>& weak : feeds_) {
        const std::shared_ptr<Feed> feed = weak.lock();
        // Feed and tree are both locked into local pointers, which hold them alive through the
        // refresh and the paint. The raw Display pointer may be followed only once the tree lock
        // has succeeded, so the null test on tree has to stay the first operand of the condition
        // below.
        const std::shared_ptr<Board> tree = feed ? feed->Tree.lock() : nullptr;
        // A display that has since been given another source still has its old feed in this list
        // until that feed dies. Comparing the display's current source with this feed's own keeps
        // a device from repainting a display it no longer feeds.
        if (!tree || feed->Display->DotSource() != &feed->Source())
            continue;
        // Refresh comes first, so that the paint reads the device's present dots and not those of
        // the last repaint.
        feed->Refresh();
        RepaintFed(*feed->Display);
    }
}

} // namespace dotlume::python

namespace {

using LcdPtr = std::shared_ptr<TLcdController>;

// Borrowed by RaiseTrace as the exception class. DefineDevices sets it before it registers the
// translator, so it is non-null by the time a trace error can be translated.
PyObject* traceError = nullptr;

// The character LCD that feeds display, if one of its tree does.
TLcdController* FeedingLcd(const TDotlume& display)
{
    // The link is stored on the LCD's side, so the display's whole tree is searched for an LCD
    // that points back at it. The first match is returned.
    for (TComponent* c : BoardOf(display).Components())
        if (auto* lcd = dynamic_cast<TLcdController*>(c); lcd && lcd->Display() == &display)
            return lcd;
    return nullptr;
}

// The display's source from now on: nullptr gives it back its own lines. What fed it before
// (an LCD's link, a feed) ends after the new one is set, so no source it reads goes first.
void ShowOn(TDotlume& d, const std::shared_ptr<Feed>& feed)
{
    // Opened before the source changes and answered by RaisePending at the end, after the services
    // scope has closed. Code that adds a step which can call back into Python should keep it
    // between the two.
    const TPendingScope pending;
    Board& board = BoardOf(d);
    KeepLentFrames();
    {
        const TServicesScope scope(board.SharedServices());
        // An LCD and a feed are two separate ways of driving a display, and both must be ended
        // here. The LCD is unlinked before the new source is set, so its unlinking can't undo the
        // source set just below.
        if (TLcdController* lcd = FeedingLcd(d))
            lcd->SetDisplay(nullptr);
        if (feed) {
            // The feed is filled before the display is pointed at it, so the display doesn't start
            // from a source that was never refreshed.
            feed->Refresh();
            d.SetDotSource(&feed->Source());
        } else {
            d.SetDotSource(nullptr);
        }
    }
    // This entry is what owns the feed. Overwriting or erasing it may destroy the previous feed
    // and the source inside it, so it must come after SetDotSource has turned the display away
    // from that source.
    if (feed)
        board.Feeds[&d] = feed;
    else
        board.Feeds.erase(&d);
    RaisePending();
}

// Nanoseconds from milliseconds given as an int or a float, 0 or more.
TNanoseconds NsOf(py::handle ms, const char* what)
{
    // Python's bool is a subclass of int and would pass PyLong_Check, so True is turned away first
    // rather than being read as 1 ms.
    if (PyBool_Check(ms.ptr()) || !(PyLong_Check(ms.ptr()) || PyFloat_Check(ms.ptr())))
        throw py::type_error(std::string(what) + " is a number of milliseconds, not " +
                             std::string(py::str(py::type::handle_of(ms).attr("__name__"))));
    const double v = PyFloat_AsDouble(ms.ptr()); // an int too large for a double: -1 and an error
    if (PyErr_Occurred())
        PyErr_Clear();
    // The upper bound keeps the result inside 64 bits: 1.8e13 ms is 1.8e19 ns, just below the
    // largest unsigned value of about 1.845e19. NaN and infinity must be stopped here too, since
    // converting them to an integer is undefined. The error PyFloat_AsDouble may have set was
    // cleared above, so that the message below can be built with no exception pending.
    if (!std::isfinite(v) || v < 0 || v > 1.8e13 || (v == -1.0 && PyLong_Check(ms.ptr())))
        throw py::value_error(std::string(what) + " is 0 to 1.8e13 milliseconds, not " + std::string(py::repr(ms)));
    // Rounds to the nearest nanosecond, so fractions of a millisecond count: 1.5 becomes 1,500,000
    // ns.
    return static_cast<TNanoseconds>(std::round(v * 1e6));
}

// A time moved on by a wait, held at the clock's end rather than wrapping round.
TNanoseconds Later(TNanoseconds now, TNanoseconds wait) { return wait > UINT64_MAX - now ? UINT64_MAX : now + wait; }

// A trace or VCD reader's error as dotlume.TraceError, its place as attributes.
void RaiseTrace(const std::string& text, const std::string& source, py::object line, py::object column, py::object time)
{
    // Calling the class makes an instance, so the place can be set as attributes on that one
    // error. PyErr_SetObject then raises this very instance; raising by class and text would lose
    // the attributes.
    py::object error = py::reinterpret_borrow<py::object>(traceError)(text);
    error.attr("source") = source;
    error.attr("line") = line;
    error.attr("column") = column;
    error.attr("time_ns") = time;
    PyErr_SetObject(traceError, error.ptr());
}

void TranslateTraceErrors()
{
    // pybind11 hands each escaping C++ exception to its translators. Only the two reader errors
    // are caught here; any other type leaves the lambda again and goes on to the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const ETraceError& e) {
            // A line or column of 0 means the place is unknown and becomes None in Python, so a
            // caller can tell it from a real position. This reader's errors carry no time, so
            // time_ns is None.
            RaiseTrace(e.what(), e.Source(), e.Line() ? py::object(py::int_(e.Line())) : py::object(py::none()),
                       e.Column() ? py::object(py::int_(e.Column())) : py::object(py::none()), py::none());
        } catch (const EVcdError& e) {
            // A VCD error has a line and perhaps a time stamp, but no column. Stamp says whether
            // TimeNs counts, because a time of 0 is itself a valid stamp and can't stand for none.
            const TVcdPlace& at = e.Place();
            RaiseTrace(e.what(), e.Source(), at.Line ? py::object(py::int_(at.Line)) : py::object(py::none()),
                       py::none(), at.Stamp ? py::object(py::int_(at.TimeNs)) : py::object(py::none()));
        }
    });
}

// ---- the character LCD ------------------------------------------------------------------------

std::string FreeName(const Board& board, const char* stem)
{
    // Tries stem1, stem2 and so on and takes the first name not in the tree, so gaps are filled:
    // with Lcd1 and Lcd3 present the result is Lcd2.
    for (int i = 1;; ++i)
        if (const std::string name = stem + std::to_string(i); !board.Find(name))
            return name;
}

void SetLcdDisplay(TLcdController& lcd, py::handle value);
void CheckFits(const TDotlume& d, TDotSize dots, const std::string& what);

// An LCD made for a display joins that display's tree, which SetLcdDisplay requires of a link.
// Without a display it gets a new tree of its own, so it can't later be linked to a display from
// another one.
LcdPtr MakeLcd(py::handle shown)
{
    if (!shown.is_none() && !py::isinstance<TDotlume>(shown))
        throw py::type_error("CharacterLcd takes the Display it shows on, or None, not " +
                             std::string(py::str(py::type::handle_of(shown).attr("__name__"))) +
                             "; a panel is panel='16x2'");
    const std::optional<std::shared_ptr<TDotlume>> display =
        shown.is_none() ? std::nullopt : std::optional(shown.cast<std::shared_ptr<TDotlume>>());
    const std::shared_ptr<Board> board = display ? SharedBoardOf(**display) : Board::Make();
    const TPendingScope pending;
    KeepLentFrames();
    TLcdController* lcd = nullptr;
    {
        const TServicesScope scope(board->SharedServices());
        // The tree's root is given as the owner, so this raw pointer is not to be deleted in
        // normal use. The one exception is the failure path below.
        lcd = new TLcdController(&board->Root());
        lcd->SetName(FreeName(*board, "Lcd"));
    }
    RaisePending();
    if (display) {
        // Linking can be refused, for instance when the panel is too large for the display. The
        // LCD is already in the tree by then, so it is deleted before the error goes on, under the
        // board's services just as it was made.
        try {
            SetLcdDisplay(*lcd, py::cast(*display));
        } catch (...) {
            const TServicesScope scope(board->SharedServices());
            delete lcd; // nothing half made stays in the display's tree
            throw;
        }
    }
    // The aliasing constructor shares ownership of the board while pointing at the LCD. The Python
    // object thus keeps the whole tree alive, and dropping it releases the board rather than
    // deleting the LCD on its own.
    return LcdPtr(board, lcd);
}

// A count kept per LCD in its board, raised by MayRebuild when the panel object is replaced.
// Sketch and Backpack each note the value they were made under and compare it later to find out
// whether the panel they are wired to is still the LCD's.
std::uint64_t GenerationOf(const TLcdController& lcd) { return BoardOf(lcd).Generations[&lcd]; }

// Runs f, which may make the LCD's panel anew; then a driver of the old one knows it.
template <typename F>
void MayRebuild(TLcdController& lcd, F&& f)
{
    // The address of the panel object is compared before and after f. It serves only for
    // comparison and must not be followed afterwards, since f may have destroyed that panel.
    const TCharacterLcd* before = &lcd.Lcd();
    try {
        f();
    } catch (...) {
        // A failing f may already have replaced the panel before it threw. The count must rise in
        // that case as well, or drivers of the old panel would go on using it.
        if (&lcd.Lcd() != before)
            ++BoardOf(lcd).Generations[&lcd];
        throw;
    }
    if (&lcd.Lcd() != before)
        ++BoardOf(lcd).Generations[&lcd];
}

// After anything that moves the panel: the display it feeds shows it.
void Shown(TLcdController& lcd)
{
    // An LCD with no display is a normal state: its clock and controllers work on, and there is
    // nothing to paint.
    if (TDotlume* d = lcd.Display())
        RepaintFed(*d);
}

void SetLcdDisplay(TLcdController& lcd, py::handle value)
{
    if (value.is_none()) {
        // Going through ShowOn unlinks this LCD, which it finds by FeedingLcd, and also gives the
        // display back its own lines. An LCD that shows nowhere is left as it is.
        if (TDotlume* d = lcd.Display())
            ShowOn(*d, nullptr);
        return;
    }
    if (!py::isinstance<TDotlume>(value))
        throw py::type_error(lcd.Name() + ".display takes a Display or None, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    TDotlume& d = value.cast<TDotlume&>();
    // FeedingLcd searches only the display's own tree, so a link across trees could never be found
    // and ended again. It is refused before anything changes.
    if (&BoardOf(d) != &BoardOf(lcd))
        throw py::value_error(lcd.Name() + ".display: " + d.Name() + " is of another tree; make the LCD for it "
                              "with dotlume.CharacterLcd(display), or load both from one description");
    // Checked before the display is cleared, so a panel that doesn't fit leaves what the display
    // showed before untouched.
    CheckFits(d, lcd.Source().Size(), lcd.Name() + ".display: the panel " + std::string(lcd.Panel()));
    // Whatever feeds the display now, another LCD or a feed, is ended first, so that the link
    // below is the only source.
    ShowOn(d, nullptr);
    const TPendingScope pending;
    KeepLentFrames();
    {
        const TServicesScope scope(BoardOf(lcd).SharedServices());
        lcd.SetDisplay(&d);
    }
    RaisePending();
}

THd44780& ControllerOf(TLcdController& lcd, int index)
{
    // The message gives the valid range for this panel: with two controllers, index 2 is refused
    // with "controllers 0 to 1", and a panel with one says "one controller, 0".
    const int n = lcd.Lcd().ControllerCount();
    if (index < 0 || index >= n)
        throw py::index_error(lcd.Name() + ": the panel " + std::string(lcd.Panel()) + " has " +
                              (n == 1 ? std::string("one controller, 0") : "controllers 0 to " + std::to_string(n - 1)) +
                              ", not " + std::to_string(index));
    return lcd.Lcd().Controller(index);
}

// A write or read once the controller is ready, as firmware that polls the busy flag sends it.
TNanoseconds ReadyTime(TLcdController& lcd, THd44780& c) { return std::max(lcd.Time(), c.ReadyAt()); }

void Send(TLcdController& lcd, py::handle bytes, THd44780Register reg, int index, const char* what)
{
    // The controller is looked up and the whole argument converted before the first write, so a
    // bad index or value sends nothing at all.
    THd44780& c = ControllerOf(lcd, index);
    for (std::uint8_t b : BytesOf(bytes, lcd.Name() + "." + what)) {
        // The ready time is taken anew for each byte, because the write before it may have made
        // the controller busy. The byte goes out at the later of the LCD's clock and that time,
        // and the clock then follows. If the clock is at 10,000 ns and the controller is ready at
        // 47,000, the byte is written at 47,000 and the clock ends there.
        const TNanoseconds t = ReadyTime(lcd, c);
        c.Write(reg, b, t);
        lcd.AdvanceTo(t);
    }
    Shown(lcd);
}

std::uint8_t Receive(TLcdController& lcd, THd44780Register reg, int index)
{
    THd44780& c = ControllerOf(lcd, index);
    // A status read waits as well, so it is made once the controller is ready and not in the
    // middle of the last instruction.
    const TNanoseconds t = ReadyTime(lcd, c);
    const std::uint8_t v = c.Read(reg, t);
    lcd.AdvanceTo(t);
    // A read can change the picture too: on an HD44780, reading data moves the address counter,
    // and a visible cursor moves with it.
    Shown(lcd);
    return v;
}

std::vector<std::string> Warnings(TLcdController& lcd)
{
    std::vector<std::string> out;
    // Warnings are grouped by controller: all of controller 0's come before controller 1's, even
    // where the latter arose earlier.
    for (int i = 0; i < lcd.Lcd().ControllerCount(); ++i)
        for (const THd44780Warning& w : lcd.Lcd().Controller(i).Warnings())
            out.push_back(w.Message());
    return out;
}

// The PCF8574 backpack of an LCD, kept by its tree while the panel is the same.
struct Backpack {
    // Wired to controller 0 of the panel as it is at this moment. A rebuilt panel has another
    // controller, so I2cWrite makes a new Backpack instead of reusing this one.
    Backpack(TLcdController& lcd, const TPcf8574Map& map, std::uint8_t address)
        : Generation(GenerationOf(lcd)), Expander(lcd.Lcd().Controller(0), map, address)
    {
    }
    std::uint64_t Generation;
    TPcf8574Backpack Expander;
};

void I2cWrite(TLcdController& lcd, py::handle bytes, int address)
{
    // I2C addresses have seven bits here and are given without the read/write bit, so 0x27 is
    // passed as it is and not shifted.
    if (address < 0 || address > 0x7F)
        throw py::value_error(lcd.Name() + ".i2c_write: an I2C address is 0 to 0x7F, not " + std::to_string(address));
    const std::vector<std::uint8_t> port = BytesOf(bytes, lcd.Name() + ".i2c_write");
    Board& board = BoardOf(lcd);
    // Indexing gives an empty pointer when the LCD has had no backpack yet, which the test below
    // handles. The cast is unchecked, so nothing but a Backpack may ever be stored in Drivers for
    // an LCD.
    auto kept = std::static_pointer_cast<Backpack>(board.Drivers[&lcd]);
    // One expander is kept across calls, so its state carries over when a sequence of port bytes
    // is split over several calls. It is made anew on the first use, after a rebuild of the panel,
    // or when another address is given.
    if (!kept || kept->Generation != GenerationOf(lcd) || kept->Expander.Address() != address) {
        // When the LCD's backpack text doesn't parse as a map, the default map is used.
        const TPcf8574Map map = TPcf8574Map::Parse(lcd.Backpack()).value_or(TPcf8574Map{});
        kept = std::make_shared<Backpack>(lcd, map, static_cast<std::uint8_t>(address));
        board.Drivers[&lcd] = kept;
    }
    // A byte on the wire at 100 kHz: nine clocks.
    constexpr TNanoseconds kByteNs = 90'000;
    // Each byte takes effect at the end of its 90 µs on the wire. From a clock of 1,000,000 ns,
    // three bytes land at 1,090,000, 1,180,000 and 1,270,000, and the LCD is then moved to the
    // last. Unlike Send, nothing here waits for the controller to be ready: the pace of the bus
    // alone sets the times.
    TNanoseconds t = lcd.Time();
    for (std::uint8_t b : port) {
        t += kByteNs;
        kept->Expander.WriteByte(b, t);
    }
    lcd.AdvanceTo(t);
    // The panel is lit only when the backpack's light bit and the LCD's own Backlight property are
    // both on. This is set even after an empty write.
    lcd.Source().SetLightPercent(kept->Expander.Backlight() && lcd.Backlight() ? 100 : TLcdController::kUnlitPercent);
    Shown(lcd);
}

void PlayTraceText(TLcdController& lcd, const std::string& text, const std::string& source)
{
    // The text is parsed before the LCD is touched, so a TraceError from the reader leaves the
    // trace it already has in place.
    std::vector<TTraceEvent> events = ReadTrace(text, source);
    const TServicesScope scope(BoardOf(lcd).SharedServices());
    KeepLentFrames();
    MayRebuild(lcd, [&] { lcd.PlayEvents(std::move(events)); });
}

// ---- a trace's frames, as dotlume-render makes them ---------------------------------------------

constexpr TNanoseconds kTraceMergeNs = 10'000'000; // events closer than this share a frame
// Bounds the frames of one recording, and so its running time and the size of the GIF. RecordTrace
// simply stops when it gets there and returns this number.
constexpr int kMaxTraceFrames = 100000;

// The next time the panel may look different after time: an event not yet merged into the
// frame at time, or an edge of a blinking cursor while the trace lasts and one period after.
TNanoseconds NextChange(TLcdController& lcd, const std::vector<TNanoseconds>& events, std::size_t& next, TNanoseconds time)
{
    // Steps past the events that the frame at time already includes; next is kept by the caller,
    // so each event is passed once. With events at 0, 4 and 30 ms, the frame at 0 takes in the
    // first two and the next change is at 30 ms.
    while (next < events.size() && events[next] < time + kTraceMergeNs)
        ++next;
    TNanoseconds at = next < events.size() ? events[next] : UINT64_MAX;
    // The last nanosecond the frame covers, the same instant RecordTrace advances the LCD to
    // before painting. Blink edges are looked for from there, since earlier ones fall inside the
    // frame already made.
    const TNanoseconds shown = time + kTraceMergeNs - 1;
    for (int i = 0; i < lcd.Lcd().ControllerCount(); ++i) {
        const THd44780& c = lcd.Lcd().Controller(i);
        const TNanoseconds edge = c.BlinkOn() && c.DisplayOn() ? c.NextBlinkEdge(shown) : UINT64_MAX;
        // Without this limit a blinking cursor would give edges for ever and the recording would
        // run on to the frame cap. One blink period after the last event lets the cursor be seen
        // through a cycle. It reads events.back(), so events must not be empty; RecordTrace checks
        // that.
        if (edge <= events.back() + c.BlinkPeriod())
            at = std::min(at, edge);
    }
    return at;
}

// Plays the trace from time 0 (on from the LCD's clock, where that is later) to its end: a frame
// at the start and at each change, each shown until the next, the last for a second.
int RecordTrace(TLcdController& lcd, const std::optional<std::filesystem::path>& gifPath)
{
    TDotlume* d = lcd.Display();
    if (!d)
        throw py::value_error(lcd.Name() + ": no display shows the LCD; link one first");
    const std::vector<TNanoseconds> events = lcd.EventTimes();
    if (events.empty())
        throw py::value_error(lcd.Name() + ": no trace to play; give it one with play_trace or trace");
    const TPendingScope pending;
    KeepLentFrames();
    const TServicesScope scope(BoardOf(lcd).SharedServices());
    std::optional<image::GifWriter> gif;
    if (gifPath)
        gif.emplace(gifPath->string());
    std::size_t next = 0;
    int frames = 0;
    for (TNanoseconds time = 0;;) {
        // The LCD is advanced to the end of the merge window, not its start, so events less than
        // 10 ms after the frame's time are already in the picture. The paint must come after this,
        // and NextChange after both, as it reads the controllers' blink state at this clock.
        lcd.AdvanceTo(time + kTraceMergeNs - 1);
        d->Paint();
        const TNanoseconds after = NextChange(lcd, events, next, time);
        // The frame lasts until the next change, in whole milliseconds with the rest cut off: a
        // gap of 12.7 ms gives 12. UINT64_MAX means that nothing more will change, and that last
        // frame is held for 1000 ms.
        const TNanoseconds delayMs = after == UINT64_MAX ? 1000 : (after - time) / 1'000'000;
        if (gif)
            gif->AddFrame(RgbImage::Of(d->Surface()), static_cast<std::uint32_t>(std::min<TNanoseconds>(delayMs, UINT32_MAX)));
        if (++frames >= kMaxTraceFrames || after == UINT64_MAX)
            break;
        // The loop stays in C++ for a long time, so Python's signals are polled once per frame.
        // This lets Ctrl-C end a recording with KeyboardInterrupt.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        time = after;
    }
    // An error held back during the paints is raised here, before the GIF is closed as complete
    // and the count returned.
    RaisePending();
    if (gif)
        gif->Close();
    return frames;
}

void DefineCharacterLcd(py::module_& m)
{
    // LcdPtr as the holder means that each Python CharacterLcd shares ownership of its tree, as
    // MakeLcd sets it up.
    py::class_<TLcdController, LcdPtr> lcd(m, "CharacterLcd",
        "A character LCD panel with its HD44780 controllers, on a clock of its own in nanoseconds.",
        py::custom_type_setup(HoldTreesForTheCollector));
    lcd.def(py::init(&MakeLcd), py::arg("display") = py::none())
        .def("_adopt", [](py::handle self) { Adopt(self, BoardOf(self.cast<TLcdController&>())); })
        .def("_get", [](const TLcdController& l, const std::string& name) { return GetComponentValue(l, name); })
        .def("_set", [](TLcdController& l, const std::string& name, py::handle v) {
            // Some properties make the panel anew, and any of them can arrive here by name, so
            // every set goes through MayRebuild. Setting one directly would leave drivers bound to
            // a panel that is gone.
            MayRebuild(l, [&] { SetComponentValue(l, name, v); });
        })
        .def_property("name", [](const TLcdController& l) { return l.Name(); },
                      [](TLcdController& l, const std::string& name) { SetComponentName(l, name); })
        .def_property("display", [](const TLcdController& l) { return WrapComponent(l.Display()); }, &SetLcdDisplay,
                      "The Display the panel shows on, of the same tree, or None.")
        .def("text", &TLcdController::Text, "The rows the panel shows; a custom character reads [c0] to [c7].")
        .def_property_readonly("time_ns", &TLcdController::Time, "The panel's clock, in nanoseconds.")
        .def_property_readonly("controllers", [](TLcdController& l) { return l.Lcd().ControllerCount(); })
        .def("advance_to", [](TLcdController& l, py::handle ms) {
            l.AdvanceTo(NsOf(ms, "the time"));
            Shown(l);
        }, py::arg("ms"), "Moves the clock on to ms milliseconds, playing the trace's events due by then.")
        .def("advance", [](TLcdController& l, py::handle ms) {
            // Here ms is a wait added to the present clock, whereas advance_to takes a time
            // counted from 0. Later holds the sum at the end of the clock, so a huge wait can't
            // wrap round to an earlier time.
            l.AdvanceTo(Later(l.Time(), NsOf(ms, "the wait")));
            Shown(l);
        }, py::arg("ms"), "Moves the clock on by ms milliseconds.")
        .def("instruction", [](TLcdController& l, py::handle b, int c) { Send(l, b, rsInstruction, c, "instruction"); },
             py::arg("codes"), py::arg("controller") = 0,
             "Writes instruction bytes (an int or a bytes-like), each once the controller is ready.")
        .def("data", [](TLcdController& l, py::handle b, int c) { Send(l, b, rsData, c, "data"); },
             py::arg("values"), py::arg("controller") = 0, "Writes data bytes into DDRAM or CGRAM.")
        .def("read_status", [](TLcdController& l, int c) { return Receive(l, rsInstruction, c); },
             py::arg("controller") = 0, "The busy flag (bit 7) and the address counter.")
        .def("read_data", [](TLcdController& l, int c) { return Receive(l, rsData, c); }, py::arg("controller") = 0)
        .def("i2c_write", &I2cWrite, py::arg("port"), py::arg("address") = 0x27,
             "Port bytes of the PCF8574 backpack (its bits as backpack maps them), 90 us apart.")
        .def("warnings", &Warnings, "The controllers' warnings, in order, as text.")
        .def("play_trace", [](TLcdController& l, const std::filesystem::path& path) {
            const TServicesScope scope(BoardOf(l).SharedServices());
            KeepLentFrames();
            MayRebuild(l, [&] { l.PlayTraceFile(path.string()); });
        }, py::arg("path"), "Plays a trace or (.vcd, with pin_map) a VCD file from time 0.")
        .def("play_trace_text", &PlayTraceText, py::arg("text"), py::arg("source") = "trace",
             "Plays the trace text from time 0; source names it in errors.")
        .def("event_times", &TLcdController::EventTimes, "The times of the trace's events, in nanoseconds.")
        .def("record_trace", &RecordTrace, py::arg("gif") = py::none(),
             "Plays the trace to its end on the display, a frame at each change as dotlume-render makes them, "
             "into a GIF with the trace's own timing when one is named; returns the frames.")
        .def_property_readonly("components", [](const TLcdController& l) { return ComponentsOf(l); });
}

// ---- the LiquidCrystal driver ------------------------------------------------------------------

// A sketch's LiquidCrystal over an LCD of the module. A change of the panel's properties
// makes a new panel: the driver then refuses, as its wiring would reach the old one.
class Sketch {
public:
    // The initialisers rely on the order in which the members are declared: lcd_ is filled first,
    // and the other two read *lcd_ because the parameter lcd has been moved from. The driver's
    // clock starts at the LCD's present time.
    Sketch(LcdPtr lcd, TBusWiring wiring)
        : lcd_(std::move(lcd)), generation_(GenerationOf(*lcd_)),
          driver_(std::make_unique<arduino::LiquidCrystal>(lcd_->Lcd(), wiring, lcd_->Time()))
    {
    }

    // Each call of the driver goes through here, which keeps two clocks in step and the display up
    // to date. The result is stored in a variable while the LCD catches up, so f must return a
    // value; callers that wrap a void call end with ", 0" for that reason.
    template <typename F>
    auto Run(F&& f)
    {
        // Tested before the driver is touched, since it is bound to the panel that was current
        // when it was made.
        if (GenerationOf(*lcd_) != generation_)
            throw py::value_error("LiquidCrystal: " + lcd_->Name() + " was rebuilt by a change of its properties; "
                                  "make a new LiquidCrystal for it and call begin()");
        // The LCD's clock may have moved without the driver, through advance, instruction or a
        // trace. The driver is brought up first: with the LCD at 5 ms and the driver at 3 ms it
        // advances by 2 ms. It is only ever moved forward.
        if (driver_->Now() < lcd_->Time())
            driver_->Advance(lcd_->Time() - driver_->Now());
        auto result = f(*driver_);
        // The driver's call has moved its own clock by the library's delays, and the LCD is
        // brought to the same time before it is painted. If f throws, neither step happens.
        lcd_->AdvanceTo(driver_->Now());
        Shown(*lcd_);
        return result;
    }
    TLcdController& Lcd() const { return *lcd_; }

private:
    // Holds the LCD's tree alive for as long as the sketch exists. Members are destroyed in
    // reverse order, so driver_ goes before the panel it is wired to can be released.
    LcdPtr lcd_;
    std::uint64_t generation_;
    std::unique_ptr<arduino::LiquidCrystal> driver_;
};

TBusWiring WiringOf(const std::string& name)
{
    if (name == "4bit")
        return bw4Bit;
    if (name == "8bit")
        return bw8Bit;
    throw py::value_error("a LiquidCrystal's wiring is '4bit' or '8bit', not " + std::string(py::repr(py::str(name))));
}

// A str as the bytes a sketch prints: each character a byte, the ROM's code.
std::string Latin1(const std::string& what, py::handle text)
{
    // The caller must have checked that text is a str, since the borrow doesn't convert.
    // Characters are counted as code points: "é" (U+00E9) becomes the single byte 0xE9, where
    // UTF-8 would give two bytes and so two characters on the panel. "€" (U+20AC) is refused, with
    // its position counted from 0.
    const py::str s = py::reinterpret_borrow<py::str>(text);
    std::string out;
    const Py_ssize_t n = PyUnicode_GetLength(s.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        const Py_UCS4 c = PyUnicode_ReadChar(s.ptr(), i);
        if (c > 0xFF)
            throw py::value_error(what + ": character " + std::to_string(i) + " (U+" + py::str("{:04X}").format(c).cast<std::string>() +
                                  ") is no byte: print takes U+0000 to U+00FF, each the ROM's code; write(code) any other");
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The type of the Python value picks the overload of the driver's print. The second argument has
// two meanings, as in Arduino's own print: the base for an int and the number of decimals for a
// float. Range checks come before Run, so a refused value neither prints nor moves the clock.
std::size_t Print(Sketch& s, py::handle value, std::optional<int> base)
{
    if (PyUnicode_Check(value.ptr())) {
        if (base)
            throw py::type_error("LiquidCrystal.print: a str takes no base");
        const std::string text = Latin1("LiquidCrystal.print", value);
        return s.Run([&](arduino::LiquidCrystal& lc) { return lc.print(text); });
    }
    if (PyFloat_Check(value.ptr())) {
        const int digits = base.value_or(2);
        if (digits < 0 || digits > 20)
            throw py::value_error("LiquidCrystal.print: a float's digits are 0 to 20, not " + std::to_string(digits));
        const double v = value.cast<double>();
        return s.Run([&](arduino::LiquidCrystal& lc) { return lc.print(v, digits); });
    }
    // Bools are left out although they are ints to Python, and fall through to the TypeError
    // below.
    if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
        const int b = base.value_or(arduino::DEC);
        if (b < 2 || b > 36)
            throw py::value_error("LiquidCrystal.print: a base is 2 to 36 (DEC, HEX, OCT, BIN), not " + std::to_string(b));
        int overflow = 0;
        // This call reports an integer out of range through overflow rather than by raising. The
        // value has to fit a signed 64-bit integer, so 9223372036854775807 is the largest that
        // prints.
        const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow)
            throw py::value_error("LiquidCrystal.print: the integer is beyond 64 bits");
        return s.Run([&](arduino::LiquidCrystal& lc) { return lc.print(v, b); });
    }
    throw py::type_error("LiquidCrystal.print takes a str, an int or a float, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

std::size_t Write(Sketch& s, py::handle value)
{
    std::string bytes;
    if (PyUnicode_Check(value.ptr()))
        bytes = Latin1("LiquidCrystal.write", value);
    else
        for (std::uint8_t b : BytesOf(value, "LiquidCrystal.write"))
            bytes.push_back(static_cast<char>(b));
    // The length is passed along with the pointer, so a byte of 0 is sent like any other. That
    // matters because code 0 is the first custom character.
    return s.Run([&](arduino::LiquidCrystal& lc) {
        return lc.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    });
}

void CreateChar(Sketch& s, int location, py::handle rows)
{
    if (location < 0 || location > 7)
        throw py::value_error("LiquidCrystal.createChar: a custom character is 0 to 7, not " + std::to_string(location));
    std::vector<std::uint8_t> map = BytesOf(rows, "LiquidCrystal.createChar");
    // The driver gets only a bare pointer to the rows, so the count of eight has to be made sure
    // of here.
    if (map.size() != 8)
        throw py::value_error("LiquidCrystal.createChar: a character is 8 rows, not " + std::to_string(map.size()));
    s.Run([&](arduino::LiquidCrystal& lc) { return lc.createChar(static_cast<std::uint8_t>(location), map.data()), 0; });
}

std::uint8_t Byte(int v, const char* what)
{
    // Refuses rather than narrows: a plain cast would turn 256 into 0 and send a different value
    // without a word.
    if (v < 0 || v > 255)
        throw py::value_error(std::string("LiquidCrystal.") + what + ": " + std::to_string(v) + " is not 0 to 255");
    return static_cast<std::uint8_t>(v);
}

// Binds a driver method that takes and returns nothing. The method is a template argument, so the
// lambda needs no capture, and each use below is a single line that still goes through
// Sketch::Run.
template <void (arduino::LiquidCrystal::*F)()>
void Call(py::class_<Sketch>& c, const char* name)
{
    c.def(name, [](Sketch& s) { s.Run([](arduino::LiquidCrystal& lc) { return (lc.*F)(), 0; }); });
}

void DefineLiquidCrystal(py::module_& m)
{
    py::class_<Sketch> lc(m, "LiquidCrystal",
        "The Arduino LiquidCrystal calls on a CharacterLcd, through its parallel pins; each call "
        "moves the LCD's clock as the library's delays would on the board.");
    // The Sketch is returned by value and moved into the Python object; it can't be copied, as it
    // owns its driver through a unique_ptr.
    lc.def(py::init([](LcdPtr lcd, const std::string& wiring) { return Sketch(std::move(lcd), WiringOf(wiring)); }),
           py::arg("lcd"), py::arg("wiring") = "4bit")
        .def_property_readonly("lcd", [](const Sketch& s) { return WrapComponent(&s.Lcd()); })
        .def("begin", [](Sketch& s, int cols, int rows, int charsize) {
            s.Run([&](arduino::LiquidCrystal& l) {
                return l.begin(Byte(cols, "begin"), Byte(rows, "begin"), Byte(charsize, "begin")), 0;
            });
        }, py::arg("cols"), py::arg("rows"), py::arg("charsize") = 0)
        .def("setCursor", [](Sketch& s, int col, int row) {
            s.Run([&](arduino::LiquidCrystal& l) { return l.setCursor(Byte(col, "setCursor"), Byte(row, "setCursor")), 0; });
        }, py::arg("col"), py::arg("row"))
        .def("setRowOffsets", [](Sketch& s, int a, int b, int c, int d) {
            s.Run([&](arduino::LiquidCrystal& l) { return l.setRowOffsets(a, b, c, d), 0; });
        })
        .def("command", [](Sketch& s, int v) {
            s.Run([&](arduino::LiquidCrystal& l) { return l.command(Byte(v, "command")), 0; });
        }, py::arg("value"))
        .def("print", &Print, py::arg("value"), py::arg("base") = py::none(),
             "Prints a str (each character a byte), an int in base (DEC) or a float with digits (2).")
        .def("println", [](Sketch& s, py::handle v, std::optional<int> base) {
            // The value and the line end are two separate runs, each painting the display, and the
            // result is the sum of their counts. None stands for no value, so println() sends only
            // the line end; to print the word it must be passed as a str.
            const std::size_t n = v.is_none() ? 0 : Print(s, v, base);
            return n + s.Run([](arduino::LiquidCrystal& l) { return l.println(); });
        }, py::arg("value") = py::none(), py::arg("base") = py::none())
        .def("write", &Write, py::arg("value"), "Writes a byte, bytes or a str as they are.")
        .def("createChar", &CreateChar, py::arg("location"), py::arg("charmap"))
        .def("delay", [](Sketch& s, py::handle ms) {
            const TNanoseconds ns = NsOf(ms, "the delay");
            // Later caps the sum, and taking Now away again gives the wait that still fits. For a
            // usual delay that is ns itself; near the end of the clock it is only what remains.
            s.Run([&](arduino::LiquidCrystal& l) { return l.Advance(Later(l.Now(), ns) - l.Now()), 0; });
        }, py::arg("ms"), "Waits ms milliseconds, as the sketch's delay(): a blinking cursor blinks on.")
        .def_property_readonly("now_ns", [](Sketch& s) { return s.Lcd().Time(); });
    Call<&arduino::LiquidCrystal::clear>(lc, "clear");
    Call<&arduino::LiquidCrystal::home>(lc, "home");
    Call<&arduino::LiquidCrystal::noDisplay>(lc, "noDisplay");
    Call<&arduino::LiquidCrystal::display>(lc, "display");
    Call<&arduino::LiquidCrystal::noCursor>(lc, "noCursor");
    Call<&arduino::LiquidCrystal::cursor>(lc, "cursor");
    Call<&arduino::LiquidCrystal::noBlink>(lc, "noBlink");
    Call<&arduino::LiquidCrystal::blink>(lc, "blink");
    Call<&arduino::LiquidCrystal::scrollDisplayLeft>(lc, "scrollDisplayLeft");
    Call<&arduino::LiquidCrystal::scrollDisplayRight>(lc, "scrollDisplayRight");
    Call<&arduino::LiquidCrystal::leftToRight>(lc, "leftToRight");
    Call<&arduino::LiquidCrystal::rightToLeft>(lc, "rightToLeft");
    Call<&arduino::LiquidCrystal::autoscroll>(lc, "autoscroll");
    Call<&arduino::LiquidCrystal::noAutoscroll>(lc, "noAutoscroll");
    // The driver's own base values are exported, so that print(value, HEX) reads in Python as it
    // does in a sketch.
    m.attr("DEC") = arduino::DEC;
    m.attr("HEX") = arduino::HEX;
    m.attr("OCT") = arduino::OCT;
    m.attr("BIN") = arduino::BIN;
}

// ---- graphic controllers -----------------------------------------------------------------------

using DevicePtr = std::shared_ptr<GraphicDevice>;

DevicePtr MakeDevice(const std::string& name)
{
    // An unknown name is answered with the list of all known ones, so the caller can correct it
    // without looking further.
    const TGraphicPanel* panel = FindGraphicPanel(name);
    if (!panel) {
        std::string names;
        for (std::string_view n : GraphicPanelNames())
            names += (names.empty() ? "" : ", ") + std::string(n);
        throw py::value_error("no graphic panel " + std::string(py::repr(py::str(name))) + " (one of " + names + ")");
    }
    return std::make_shared<GraphicDevice>(*panel);
}

void Spi(GraphicDevice& g, py::handle bytes, TDataCommand dc, const char* what)
{
    // All bytes of a call carry the same time, because the bus takes no time on this clock; only
    // advance moves it. The displays are repainted once, after the last byte, and not for each
    // one.
    for (std::uint8_t b : BytesOf(bytes, std::string("GraphicPanel.") + what))
        g.Model.SpiWrite(dc, b, g.NowNs);
    g.Feeds.Repaint();
}

bool I2c(GraphicDevice& g, int address, py::handle bytes)
{
    if (address < 0 || address > 0x7F)
        throw py::value_error("GraphicPanel.i2c: an I2C address is 0 to 0x7F, not " + std::to_string(address));
    const std::vector<std::uint8_t> data = BytesOf(bytes, "GraphicPanel.i2c");
    g.Model.I2cStart(g.NowNs);
    // The first byte of a transfer is the 7-bit address moved up by one, with the low bit 0 for a
    // write: 0x3C is sent as 0x78.
    bool acked = g.Model.I2cWrite(static_cast<std::uint8_t>(address << 1), g.NowNs);
    // The call must stand to the left of &&. The other way round, one unacknowledged byte would
    // short-circuit the rest and they would not be sent. As written, every byte reaches the model,
    // and acked stays false once any of them was refused.
    for (std::uint8_t b : data)
        acked = g.Model.I2cWrite(b, g.NowNs) && acked;
    g.Model.I2cStop(g.NowNs);
    g.Feeds.Repaint();
    return acked;
}

void Words(GraphicDevice& g, const std::vector<long long>& words)
{
    // All words are checked before the first is shifted out, so a bad one in the middle doesn't
    // leave half a chain's data in the registers.
    for (long long w : words)
        if (w < 0 || w > 0xFFFF)
            throw py::value_error("GraphicPanel.words: a register word is 0 to 0xFFFF, not " + std::to_string(w));
    for (long long w : words) {
        // Each 16-bit word goes out high byte first: 0x0A0F is sent as 0x0A, then 0x0F.
        g.Model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(w >> 8), g.NowNs);
        g.Model.SpiWrite(TDataCommand::Data, static_cast<std::uint8_t>(w), g.NowNs);
    }
    // The rising edge of the select line latches, so it is pulsed once after all the words. The
    // chips of a chain thus take over their new registers together.
    g.Model.SetChipSelect(false, g.NowNs);
    g.Model.SetChipSelect(true, g.NowNs);
    g.Feeds.Repaint();
}

py::array_t<std::uint8_t> Picture(const GraphicDevice& g)
{
    TDotPicture p;
    g.Model.Visible(g.NowNs, p);
    // The shape is rows first, then columns, and the levels are copied in one run, which needs
    // them to be stored row by row. The array has its own memory, so later bus bytes don't change
    // a picture already taken.
    py::array_t<std::uint8_t> out({p.Height, p.Width});
    std::copy(p.Levels.begin(), p.Levels.end(), out.mutable_data());
    return out;
}

std::vector<std::string> DeviceWarnings(const GraphicDevice& g)
{
    std::vector<std::string> out;
    for (const TDeviceWarning& w : g.Model.Warnings().Kept())
        out.push_back(w.Message());
    return out;
}

void DefineGraphicPanel(py::module_& m)
{
    py::class_<GraphicDevice, DevicePtr> g(m, "GraphicPanel",
        "A graphic panel's controller (an OLED's, a MAX7219 chain) fed with bus bytes, on a clock of its own.");
    g.def(py::init(&MakeDevice), py::arg("name") = "ssd1306-128x64")
        .def_property_readonly("name", [](const GraphicDevice& d) { return std::string(d.Preset->Name); })
        .def_property_readonly("controller", [](const GraphicDevice& d) { return std::string(ControllerName(d.Model.Controller())); })
        .def_property_readonly("columns", [](const GraphicDevice& d) { return d.Preset->Columns; })
        .def_property_readonly("rows", [](const GraphicDevice& d) { return d.Preset->Rows; })
        .def_property_readonly("time_ns", [](const GraphicDevice& d) { return d.NowNs; })
        .def("advance", [](GraphicDevice& d, py::handle ms) {
            // A scroll follows the clock, so the displays are repainted even though no byte was
            // sent.
            d.NowNs = Later(d.NowNs, NsOf(ms, "the wait"));
            d.Feeds.Repaint();
        }, py::arg("ms"), "Moves the clock on by ms milliseconds (a running scroll moves with it).")
        .def("command", [](GraphicDevice& d, py::handle b) { Spi(d, b, TDataCommand::Command, "command"); },
             py::arg("bytes"), "Command bytes, D/C# low (SPI or a parallel bus).")
        .def("data", [](GraphicDevice& d, py::handle b) { Spi(d, b, TDataCommand::Data, "data"); },
             py::arg("bytes"), "Data bytes, D/C# high; a MAX7219 shifts them in.")
        .def("i2c", &I2c, py::arg("address"), py::arg("bytes"),
             "One I2C write transfer to address: control bytes and what follows them. True when all was acknowledged.")
        .def("words", &Words, py::arg("words"), "MAX7219 register words shifted out, then LOAD latched.")
        .def("load", [](GraphicDevice& d) {
            d.Model.SetChipSelect(false, d.NowNs);
            d.Model.SetChipSelect(true, d.NowNs);
            d.Feeds.Repaint();
        }, "CS# (LOAD) pulsed low, then high: a MAX7219 chain latches what was shifted in.")
        .def("end_of_stream", [](GraphicDevice& d) { d.Model.EndOfStream(d.NowNs); },
             "The end of the bytes: a command still waiting for its arguments is warned of.")
        .def("reset", [](GraphicDevice& d) {
            d.Model.Reset(d.NowNs);
            d.Feeds.Repaint();
        }, "The RES# pin pulsed.")
        .def("picture", &Picture, "The visible dots as a (rows, columns) uint8 array, 0 unlit to max_level.")
        .def_property_readonly("max_level", [](const GraphicDevice& d) {
            TDotPicture p;
            d.Model.Visible(d.NowNs, p);
            return p.MaxLevel;
        })
        .def("ascii", [](const GraphicDevice& d) {
            TDotPicture p;
            d.Model.Visible(d.NowNs, p);
            return p.Ascii();
        }, "The visible dots as rows of '#' (lit) and '.'.")
        .def("warnings", &DeviceWarnings, "The controller's warnings, in order, as text.");
    m.def("graphic_panels", [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TGraphicPanel& p : GraphicPanels())
            out.emplace_back(std::string(p.Name), std::string(p.Summary));
        return out;
    }, "Every graphic panel as (name, summary).");
    m.def("_trace_lcd", [](const TDotlume& d) {
        // Gives the LCD only if it has trace events to play; an LCD driven by hand counts the same
        // as none.
        TLcdController* lcd = FeedingLcd(d);
        return lcd && !lcd->EventTimes().empty() ? WrapComponent(lcd) : py::none();
    });
    m.def("character_panels", [] {
        std::vector<std::string> out;
        for (const TCharacterPanel& p : CharacterPanels())
            out.emplace_back(p.Name);
        return out;
    }, "The names of the character LCD panels.");
}

// ---- Display.show ------------------------------------------------------------------------------

// The display's size in pixels for the dots at its own dot size, spacing and border.
std::pair<long long, long long> SpanOf(const TDotlume& d, TDotSize dots)
{
    // For the sizes other than pixCustom the enum's numeric value is itself the side of a square
    // dot in pixels. Sums are made in long long, so a very large source gives a true size for
    // CheckFits to refuse.
    const bool custom = d.PixelSize() == pixCustom;
    const long long pw = custom ? d.PixelWidth() : static_cast<int>(d.PixelSize());
    const long long ph = custom ? d.PixelHeight() : static_cast<int>(d.PixelSize());
    const long long spacing = d.PixelSpacing(), border = d.BorderSpace();
    // Spacing lies only between dots, and the border is added on both sides. For 128 dots of 3
    // pixels with spacing 1 and border 2 that is 384 + 127 + 4 = 515. With no dots, only the two
    // borders remain.
    const auto span = [&](long long n, long long dot) { return n <= 0 ? 2 * border : n * dot + (n - 1) * spacing + 2 * border; };
    return {span(dots.Columns, pw), span(dots.Rows, ph)};
}

// A display holds at most what its Width and Height take; a source that needs more is refused.
void CheckFits(const TDotlume& d, TDotSize dots, const std::string& what)
{
    // The limit is read from the declared range of the Width property and used for the height as
    // well, with 8192 in its place if the property isn't found. A size exactly at the limit is
    // accepted.
    const TClassInfo* k = ClassOf(d);
    const TPropertyInfo* width = k ? FindProperty(*k, "Width") : nullptr;
    const long long most = width ? width->Max : 8192;
    const auto [w, h] = SpanOf(d, dots);
    if (w > most || h > most)
        throw py::value_error(what + " of " + std::to_string(dots.Columns) + "x" + std::to_string(dots.Rows) +
                              " dots needs " + std::to_string(w) + "x" + std::to_string(h) + " pixels at " + d.Name() +
                              "'s dot size, more than a display's " + std::to_string(most) + " a side");
}

void FitToDots(TDotlume& d, TDotSize dots)
{
    const auto [w, h] = SpanOf(d, dots);
    // The position is kept and only the size changes. The casts to int count on the size having
    // passed CheckFits before.
    d.SetBounds(d.Left(), d.Top(), static_cast<int>(w), static_cast<int>(h));
}

void Show(py::handle self, py::handle source, bool look)
{
    TDotlume& d = self.cast<TDotlume&>();
    if (source.is_none())
        return ShowOn(d, nullptr);
    // A character LCD is a component with a link of its own and needs no feed, so showing one is
    // the same as setting its display property. That path does its own size check.
    if (py::isinstance<TLcdController>(source))
        return SetLcdDisplay(source.cast<TLcdController&>(), self);
    std::shared_ptr<Feed> feed;
    FeedList* list = nullptr;
    if (py::isinstance<GraphicDevice>(source)) {
        const DevicePtr device = source.cast<DevicePtr>();
        feed = std::make_shared<GraphicFeed>(d, device);
        list = &device->Feeds;
    } else if (py::isinstance<FrameBufferData>(source)) {
        const auto data = source.cast<std::shared_ptr<FrameBufferData>>();
        feed = std::make_shared<FrameBufferFeed>(d, data);
        list = &data->Feeds;
    } else {
        throw py::type_error("show takes a CharacterLcd, a GraphicPanel, a FrameBuffer or None, not " +
                             std::string(py::str(py::type::handle_of(source).attr("__name__"))));
    }
    // With look set, a graphic panel brings its own dot size, so measuring it at the display's
    // present one would prove nothing. In the other cases the check runs before ShowOn, and a
    // refusal leaves the display's old source in place.
    if (!(py::isinstance<GraphicDevice>(source) && look))
        CheckFits(d, feed->Source().Size(), py::isinstance<GraphicDevice>(source) ? "show: the panel" : "show: the framebuffer");
    // ShowOn gives the board its owning pointer to the feed. Only then is the feed added to the
    // device's weak list, so a failure in between leaves no entry for a feed that isn't shown.
    ShowOn(d, feed);
    list->Add(feed);
    {
        KeepLentFrames();
        const TServicesScope scope(BoardOf(d).SharedServices());
        if (auto* graphic = dynamic_cast<GraphicFeed*>(feed.get()); graphic && look)
            ApplyGraphicPanel(d, *graphic->Device->Preset);
        else
            FitToDots(d, feed->Source().Size());
    }
    // The whole frame at its new size.
    RepaintFed(d);
}

} // namespace

namespace dotlume::python {

void DefineDevices(py::module_& m)
{
    // The exception class has to exist before the translator that raises it. CharacterLcd is
    // registered ahead of LiquidCrystal, whose constructor takes one, so that pybind11 can name
    // the type in its signature.
    traceError = NewError(m, "TraceError", PyExc_ValueError, "A trace or VCD file that cannot be read.");
    TranslateTraceErrors();
    DefineCharacterLcd(m);
    DefineLiquidCrystal(m);
    DefineGraphicPanel(m);
    // The Display class must already be in the module when this runs. show is added to it from
    // here because it needs the device types defined in this file; is_method makes it bind self
    // like a method defined with the class.
    auto display = py::reinterpret_borrow<py::object>(m.attr("Display"));
    display.attr("show") = py::cpp_function(
        [](py::handle self, py::handle source, bool look) { Show(self, source, look); }, py::is_method(display),
        py::name("show"), py::arg("source"), py::arg("look") = true,
        "Shows a CharacterLcd, a GraphicPanel or a FrameBuffer on the display, sized to its dots; None gives "
        "the display back its own lines. look: a GraphicPanel's dot size and colours too.");
}

} // namespace dotlume::python
