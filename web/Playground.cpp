// The playground's side in WebAssembly: one description loaded on a board of its own, its
// display ticking on the board's clock that the page moves on, and its frame as RGBA bytes.
// Everything crosses to JavaScript as text: descriptions and property values as JSON, errors
// as messages. No exception crosses; a call that fails says why and changes nothing.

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
#include "Dotlume/Themes.h"
#include "web/WebBoard.h"

namespace dotlume::web {

namespace {

std::string Quoted(const std::string& text) { return TJson(text).dump(); }

// A name ensureAnimator may give: an identifier short enough for a number after it.
constexpr std::size_t kMaxAnimatorName = 240;

// How far one advance may move the clock: ten seconds of the page's time, ten thousand ticks
// of a display of 1 ms, some 60 ms of work. The page catches up a second at most.
constexpr double kMaxAdvanceMs = 10000;

} // namespace

class Playground {
public:
    // The board the page opens with until a description is loaded.
    Playground() { Load(R"({"components": [{"name": "Dotlume1", "class": "TDotlume", "properties": {}}]})"); }

    Playground(const Playground&) = delete;
    Playground& operator=(const Playground&) = delete;

    // Replaces everything with the description's components, on a fresh clock at 0. Returns
    // "" or the loader's error, leaving the components that were there.
    std::string Load(const std::string& text)
    {
        TDotlume* display = nullptr;
        std::unique_ptr<TBoard> board;
        try {
            board = LoadChosenBoard(text, display);
        } catch (const std::exception& e) {
            return e.what();
        }
        display_ = nullptr;
        board_ = std::move(board);
        display_ = display;
        errors_ = TJson::array();
        Hook();
        const TServicesScope scope(board_->SharedServices());
        display_->Paint();
        return {};
    }

    // {"text": the description of every component in the order loaded} or {"error": why}.
    std::string Save() const
    {
        const TServicesScope scope(board_->SharedServices());
        try {
            const std::vector<TComponent*> loaded = board_->Components();
            const std::vector<const TComponent*> list(loaded.begin(), loaded.end());
            return TJson{{"text", SaveDescription(list)}}.dump();
        } catch (const std::exception& e) {
            return TJson{{"error", e.what()}}.dump();
        }
    }

    // {"name": the animator linked to the display} or {"error": why}. One named name (with a
    // number after it when taken) is made and linked when there is none, so that a script typed
    // for a board without one runs; name is an identifier of at most 240 characters, so that
    // the description saves.
    std::string EnsureAnimator(const std::string& name)
    {
        const TServicesScope scope(board_->SharedServices());
        if (const TVEDIridozav* a = display_->VEDIridozav())
            return TJson{{"name", a->Name()}}.dump();
        if (name.size() > kMaxAnimatorName || !IsIdentifier(name))
            return TJson{{"error", "an animator's name is 1 to " + std::to_string(kMaxAnimatorName) +
                                       " ASCII letters, digits and _, not starting with a digit, not " +
                                       TJson(name).dump(-1, ' ', false, TJson::error_handler_t::replace)}}
                .dump(-1, ' ', false, TJson::error_handler_t::replace);
        std::string unique = name;
        for (int n = 2; board_->Find(unique); ++n)
            unique = name + std::to_string(n);
        auto* a = static_cast<TVEDIridozav*>(AnimatorClass().Create(&board_->Root()));
        a->SetName(unique);
        display_->SetVEDIridozav(a);
        return TJson{{"name", unique}}.dump();
    }

    // [{"name", "class"}] in the order loaded.
    std::string Components() const
    {
        TJson list = TJson::array();
        for (const TComponent* c : board_->Components())
            if (const TClassInfo* cls = ClassOf(*c))
                list.push_back({{"name", c->Name()}, {"class", std::string(cls->Name)}});
        return list.dump();
    }
    std::string DisplayName() const { return display_->Name(); }
    // "" when none is linked.
    std::string AnimatorName() const
    {
        const TVEDIridozav* a = display_->VEDIridozav();
        return a ? a->Name() : std::string();
    }

    // The property table of a class, for building its controls.
    std::string ClassInfo(const std::string& className) const
    {
        const TClassInfo* cls = FindClass(className);
        return cls ? PropertyRows(*cls).dump() : "null";
    }

    // The value of a property of the component named, as JSON; {"error": ...} when none.
    std::string Get(const std::string& component, const std::string& property) const
    {
        const TServicesScope scope(board_->SharedServices());
        try {
            const TComponent* c = board_->Find(component);
            const TClassInfo* cls = c ? ClassOf(*c) : nullptr;
            const TPropertyInfo* p = cls ? FindProperty(*cls, property) : nullptr;
            if (!p)
                return TJson{{"error", "no property " + property + " of " + component}}.dump();
            return GetProperty(*c, *p).dump();
        } catch (const std::exception& e) {
            return TJson{{"error", e.what()}}.dump();
        }
    }

    // Sets a property of the component named from its JSON value text, then paints the display.
    // Returns "" or the error; on error the component stays as it was.
    std::string Set(const std::string& component, const std::string& property, const std::string& json)
    {
        const TServicesScope scope(board_->SharedServices());
        TComponent* c = board_->Find(component);
        if (!c)
            return "no component named " + Quoted(component);
        try {
            SetDescribedProperty(*c, property, json);
        } catch (const std::exception& e) {
            return e.what();
        }
        display_->Paint();
        return {};
    }

    // Moves the page's clock on by ms, at most 10,000 a call (now() says how far it got);
    // returns the display's ticks that fell due and ran. NaN and less than 0 move nothing.
    int Advance(double ms) { return AdvanceBounded(*board_, ms, kMaxAdvanceMs); }

    // One tick of the display's own timer, started if it was off; false when it cannot tick
    // (an AnimationDelay of 0).
    bool Step() { return StepChosen(*board_, *display_); }

    double Now() const { return static_cast<double>(board_->Now()); }

    // Script errors since the last call: [{"display", "animator", "line", "text"}].
    std::string TakeErrors()
    {
        const std::string list = errors_.dump();
        errors_ = TJson::array();
        return list;
    }

    int Width() const { return display_->Surface().Width(); }
    int Height() const { return display_->Surface().Height(); }

    // The surface as RGBA bytes for an ImageData, valid until the next call into the module.
    emscripten::val Frame() { return RgbaFrame(display_->Surface(), rgba_); }
    // The part of the frame to put again since the last call: [left, top, width, height].
    emscripten::val Damage() { return TakeDamage(*display_, damaged_); }

private:
    void Hook()
    {
        board_->SetOnTickError([this](const TTickError& e) {
            if (errors_.size() >= 100)
                return;
            // Only the display ticks, so it is the one place of its errors; line -1: no animator.
            const TScriptPlace place = e.Places.empty() ? TScriptPlace{display_->Name(), {}, -1, false} : e.Places[0];
            errors_.push_back({{"display", place.Display}, {"animator", place.Animator}, {"line", place.Line},
                               {"text", e.Message}});
        });
    }

    std::unique_ptr<TBoard> board_;
    TDotlume* display_ = nullptr;
    TJson errors_ = TJson::array(); // script errors of ticks, named as dotlume-render names them
    std::vector<std::uint32_t> rgba_;
    const TDotlume* damaged_ = nullptr; // the display Damage last answered for
};

std::string ThemeList()
{
    TJson list = TJson::array();
    for (const TTheme& t : Themes())
        list.push_back({{"name", std::string(t.Name)}, {"summary", std::string(t.Summary)}});
    return list.dump();
}

EMSCRIPTEN_BINDINGS(dotlume)
{
    emscripten::class_<Playground>("Playground")
        .constructor<>()
        .function("load", &Playground::Load)
        .function("save", &Playground::Save)
        .function("components", &Playground::Components)
        .function("displayName", &Playground::DisplayName)
        .function("animatorName", &Playground::AnimatorName)
        .function("ensureAnimator", &Playground::EnsureAnimator)
        .function("classInfo", &Playground::ClassInfo)
        .function("get", &Playground::Get)
        .function("set", &Playground::Set)
        .function("advance", &Playground::Advance)
        .function("step", &Playground::Step)
        .function("now", &Playground::Now)
        .function("takeErrors", &Playground::TakeErrors)
        .function("width", &Playground::Width)
        .function("height", &Playground::Height)
        .function("frame", &Playground::Frame)
        .function("damage", &Playground::Damage);
    emscripten::function("themes", &ThemeList);
}

} // namespace dotlume::web
