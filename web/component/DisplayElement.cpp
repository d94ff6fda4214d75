// The core behind <dotlume-display>: one board per element, with its own services and clock,
// its first display ticking when the page says so, and what happened in its ticks (script
// lines, the script's end, errors) kept as events for the element to dispatch. Values cross as
// JSON text, errors as {"message", "place"}; no exception crosses, and a call that fails
// changes nothing.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dotlume/Board.h"
#include "Dotlume/Description.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyRows.h"
#include "Dotlume/ShownText.h"
#include "web/WebBoard.h"

namespace dotlume::web {

namespace {

constexpr std::size_t kMaxQueuedEvents = 1000; // a page that never reads them holds no more
constexpr std::uint64_t kMaxAdvanceMs = 60'000;

// A message may echo bytes the page handed in that are not UTF-8 (a lone surrogate arrives so):
// they are replaced rather than thrown over.
std::string Dumped(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

TJson ErrorOf(const std::exception& e)
{
    TJson place = TJson::object();
    if (const auto* d = dynamic_cast<const EDescriptionError*>(&e)) {
        place = {{"component", d->Component()}, {"property", d->Property()}, {"pointer", d->Pointer()}};
        if (d->Line() > 0)
            place.update({{"line", d->Line()}, {"column", d->Column()}});
    }
    return {{"message", e.what()}, {"place", place}};
}

} // namespace

class DisplayCore {
public:
    DisplayCore() { Load(R"({"components": [{"name": "Display", "class": "TDotlume", "properties": {}}]})"); }
    DisplayCore(const DisplayCore&) = delete;
    DisplayCore& operator=(const DisplayCore&) = delete;

    // Replaces the board with the description's, on a fresh clock at 0. Returns "" or the
    // error as JSON, leaving the board that was there.
    std::string Load(const std::string& text)
    {
        TDotlume* display = nullptr;
        std::unique_ptr<TBoard> board;
        try {
            board = LoadChosenBoard(text, display);
        } catch (const std::exception& e) {
            return Dumped(ErrorOf(e));
        }
        display_ = nullptr;
        board_ = std::move(board);
        display_ = display;
        events_ = TJson::array();
        board_->SetOnTickError([this](const TTickError& e) { Queue(TickError(e)); });
        HookAnimator();
        Paint();
        return {};
    }

    // The property rows of the display's class and of the animator's, for the element's
    // attributes and properties.
    std::string Rows(const std::string& className) const
    {
        const TClassInfo* cls = FindClass(className);
        return cls ? Dumped(PropertyRows(*cls)) : "null";
    }

    // A property of the display, or with animator set of its animator, as JSON; null when the
    // animator is asked for and there is none.
    std::string Get(const std::string& property, bool animator) const
    {
        const TServicesScope scope(board_->SharedServices());
        TComponent* c = animator ? static_cast<TComponent*>(display_->VEDIridozav()) : display_;
        const TClassInfo* cls = c ? ClassOf(*c) : nullptr;
        const TPropertyInfo* p = cls ? FindProperty(*cls, property) : nullptr;
        if (!p)
            return "null";
        try {
            return Dumped(GetProperty(*c, *p));
        } catch (const std::exception&) {
            return "null";
        }
    }

    // Sets a property from its JSON value text, making and linking an animator first when
    // one of its properties is set and there is none. Returns "" or the error as JSON.
    std::string Set(const std::string& property, const std::string& json, bool animator)
    {
        const TServicesScope scope(board_->SharedServices());
        TComponent* c = animator ? static_cast<TComponent*>(&EnsureAnimator()) : display_;
        try {
            SetDescribedProperty(*c, property, json);
        } catch (const std::exception& e) {
            TJson error = ErrorOf(e);
            error["place"].update({{"component", c->Name()}, {"property", property}});
            return Dumped(error);
        }
        HookAnimator();
        display_->Paint();
        return {};
    }

    // Moves the element's clock on by ms, at most a minute at a time; returns the ticks that ran,
    // or 1 when only dots on their way were drawn again.
    int Advance(double ms) { return AdvanceDrawn(*board_, *display_, ms, static_cast<double>(kMaxAdvanceMs)); }

    // One tick of the display's timer, started if it was off; false when it cannot tick.
    bool Step() { return StepChosen(*board_, *display_); }

    double Now() const { return static_cast<double>(board_->Now()); }

    // [{"type": "line", "line"} | {"type": "end"} | {"type": "error", "message", "place"}] in
    // the order they happened since the last call.
    std::string TakeEvents()
    {
        const std::string list = Dumped(events_);
        events_ = TJson::array();
        return list;
    }

    std::string Text() const { return ShownText(*display_); }
    int Width() const { return display_->Surface().Width(); }
    int Height() const { return display_->Surface().Height(); }

    // The surface as RGBA bytes for an ImageData, valid until the next call into the module.
    emscripten::val Frame() { return RgbaFrame(display_->Surface(), rgba_); }
    // The part of the frame to put again since the last call: [left, top, width, height].
    emscripten::val Damage() { return TakeDamage(*display_, damaged_); }

private:
    void Paint()
    {
        const TServicesScope scope(board_->SharedServices());
        display_->Paint();
    }

    TVEDIridozav& EnsureAnimator()
    {
        if (TVEDIridozav* a = display_->VEDIridozav())
            return *a;
        std::string name = "Script";
        for (int n = 2; board_->Find(name); ++n)
            name = "Script" + std::to_string(n);
        auto* a = static_cast<TVEDIridozav*>(AnimatorClass().Create(&board_->Root()));
        a->SetName(name);
        display_->SetVEDIridozav(a);
        return *a;
    }

    // The linked animator's lines and end become events; an animator linked later is hooked
    // when the property that links it is set.
    void HookAnimator()
    {
        TVEDIridozav* a = display_->VEDIridozav();
        if (!a)
            return;
        a->SetOnLineExecuted([this](TVEDIridozav*, std::uint16_t line) { Queue({{"type", "line"}, {"line", line}}); });
        a->SetOnEndCode([this](TVEDIridozav*) { Queue({{"type", "end"}}); });
    }

    TJson TickError(const TTickError& e) const
    {
        const TScriptPlace place = e.Places.empty() ? TScriptPlace{display_->Name(), {}, -1, false} : e.Places[0];
        TJson where = {{"component", place.Display}, {"animator", place.Animator}, {"stopped", place.Stopped}};
        if (place.Line >= 0)
            where["line"] = place.Line;
        return {{"type", "error"}, {"message", e.Text()}, {"place", where}};
    }

    void Queue(TJson event)
    {
        if (events_.size() < kMaxQueuedEvents)
            events_.push_back(std::move(event));
    }

    std::unique_ptr<TBoard> board_;
    TDotlume* display_ = nullptr;
    TJson events_ = TJson::array();
    std::vector<std::uint32_t> rgba_;
    const TDotlume* damaged_ = nullptr; // the display Damage last answered for
};

EMSCRIPTEN_BINDINGS(dotlume_display)
{
    emscripten::class_<DisplayCore>("DisplayCore")
        .constructor<>()
        .function("load", &DisplayCore::Load)
        .function("rows", &DisplayCore::Rows)
        .function("get", &DisplayCore::Get)
        .function("set", &DisplayCore::Set)
        .function("advance", &DisplayCore::Advance)
        .function("step", &DisplayCore::Step)
        .function("now", &DisplayCore::Now)
        .function("takeEvents", &DisplayCore::TakeEvents)
        .function("text", &DisplayCore::Text)
        .function("width", &DisplayCore::Width)
        .function("height", &DisplayCore::Height)
        .function("frame", &DisplayCore::Frame)
        .function("damage", &DisplayCore::Damage);
}

} // namespace dotlume::web
