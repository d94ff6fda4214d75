// The playground's side in WebAssembly: one description loaded on services of its own, its
// display ticking on the manual clock that the page moves on, and its frame as RGBA bytes.
// Everything crosses to JavaScript as text: descriptions and property values as JSON, errors
// as messages. No exception crosses; a call that fails says why and changes nothing.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dotlume/Description.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Properties.h"
#include "Dotlume/Themes.h"

namespace dotlume::web {

namespace {

std::string Quoted(const std::string& text) { return TJson(text).dump(); }

TJson ValueNames(const TEnumNames& names)
{
    TJson list = TJson::array();
    for (std::string_view n : names)
        list.push_back(std::string(n));
    return list;
}

const char* KindName(TPropertyKind kind)
{
    switch (kind) {
    case TPropertyKind::Integer: return "Integer";
    case TPropertyKind::Boolean: return "Boolean";
    case TPropertyKind::Enumeration: return "Enumeration";
    case TPropertyKind::Set: return "Set";
    case TPropertyKind::Color: return "Color";
    case TPropertyKind::Font: return "Font";
    case TPropertyKind::Strings: return "Strings";
    case TPropertyKind::Bitmap: return "Bitmap";
    case TPropertyKind::Reference: return "Reference";
    case TPropertyKind::Text: return "Text";
    }
    return "";
}

} // namespace

// A script error of a tick, named as dotlume-render names it.
struct TickError {
    std::string Display;
    std::string Animator;
    int Line = -1; // -1: no animator was linked
    std::string Text;
};

class Playground {
public:
    // The board the page opens with until a description is loaded.
    Playground() { Load(R"({"components": [{"name": "Dotlume1", "class": "TDotlume", "properties": {}}]})"); }

    ~Playground() { Drop(); }
    Playground(const Playground&) = delete;
    Playground& operator=(const Playground&) = delete;

    // Replaces everything with the description's components, on a fresh clock at 0. Returns
    // "" or the loader's error, leaving the components that were there.
    std::string Load(const std::string& text)
    {
        auto services = std::make_shared<TServices>();
        auto timers = std::make_shared<TChosenTimerService>(services->ManualClock().shared_from_this());
        services->SetTimerService(timers);
        std::unique_ptr<TComponent> root;
        std::vector<TComponent*> loaded;
        TDotlume* display = nullptr;
        std::string error;
        {
            // The root takes the services in force, and every component of the tree takes its.
            const TServicesScope scope(services);
            try {
                root = std::make_unique<TComponent>(nullptr);
                loaded = LoadDescription(text, root.get());
                for (TComponent* c : loaded)
                    if ((display = dynamic_cast<TDotlume*>(c)))
                        break;
                if (!display)
                    error = "the description holds no TDotlume";
                else
                    timers->Choose(display->AnimationTimer());
                // The other displays are held still, as the renderer holds them.
                timers->Chosen();
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!error.empty()) {
                root.reset();
                return error;
            }
        }
        Drop();
        services_ = std::move(services);
        root_ = std::move(root);
        loaded_ = std::move(loaded);
        display_ = display;
        errors_.clear();
        Hook();
        const TServicesScope scope(services_);
        display_->Paint();
        return {};
    }

    // {"text": the description of every component in the order loaded} or {"error": why}.
    std::string Save() const
    {
        const TServicesScope scope(services_);
        try {
            const std::vector<const TComponent*> list(loaded_.begin(), loaded_.end());
            return TJson{{"text", SaveDescription(list)}}.dump();
        } catch (const std::exception& e) {
            return TJson{{"error", e.what()}}.dump();
        }
    }

    // The animator linked to the display; one named name is made and linked when there is
    // none, so that a script typed for a board without one runs.
    std::string EnsureAnimator(const std::string& name)
    {
        const TServicesScope scope(services_);
        if (const TVEDIridozav* a = display_->VEDIridozav())
            return a->Name();
        std::string unique = name;
        for (int n = 2; Find(unique); ++n)
            unique = name + std::to_string(n);
        auto* a = static_cast<TVEDIridozav*>(AnimatorClass().Create(root_.get()));
        a->SetName(unique);
        loaded_.push_back(a);
        display_->SetVEDIridozav(a);
        return unique;
    }

    // [{"name", "class"}] in the order loaded.
    std::string Components() const
    {
        TJson list = TJson::array();
        for (const TComponent* c : loaded_)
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
        if (!cls)
            return "null";
        TJson list = TJson::array();
        for (const TPropertyInfo& p : cls->Properties) {
            TJson row = {{"name", std::string(p.Name)}, {"kind", KindName(p.Kind)}, {"stored", p.Stored},
                         {"default", p.Default}};
            if (p.Kind == TPropertyKind::Integer) {
                row["min"] = p.Min;
                row["max"] = p.Max;
            }
            if (p.Kind == TPropertyKind::Enumeration || p.Kind == TPropertyKind::Set)
                row["values"] = ValueNames(p.ValueNames);
            list.push_back(std::move(row));
        }
        return list.dump();
    }

    // The value of a property of the component named, as JSON; {"error": ...} when none.
    std::string Get(const std::string& component, const std::string& property) const
    {
        const TServicesScope scope(services_);
        try {
            const TComponent* c = Find(component);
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
        const TServicesScope scope(services_);
        TComponent* c = Find(component);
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

    // Moves the page's clock on by ms; returns the display's ticks that fell due and ran.
    int Advance(double ms)
    {
        const TServicesScope scope(services_);
        TManualTimerService& clock = services_->ManualClock();
        const std::uint64_t target = clock.Now() + static_cast<std::uint64_t>(std::max(0.0, ms));
        int ticks = 0;
        std::uint64_t due = 0;
        while (clock.NextDue(display_->AnimationTimer(), due) && due <= target) {
            clock.Advance(due - clock.Now());
            ++ticks;
        }
        clock.Advance(target - clock.Now());
        return ticks;
    }

    // One tick of the display's own timer, started if it was off; false when it cannot tick
    // (an AnimationDelay of 0).
    bool Step()
    {
        const TServicesScope scope(services_);
        display_->SetAnimationEnabled(true);
        TManualTimerService& clock = services_->ManualClock();
        std::uint64_t due = 0;
        if (!clock.NextDue(display_->AnimationTimer(), due))
            return false;
        clock.Advance(due - clock.Now());
        return true;
    }

    double Now() const { return static_cast<double>(services_->ManualClock().Now()); }

    // Script errors since the last call: [{"display", "animator", "line", "text"}].
    std::string TakeErrors()
    {
        TJson list = TJson::array();
        for (const TickError& e : errors_)
            list.push_back({{"display", e.Display}, {"animator", e.Animator}, {"line", e.Line}, {"text", e.Text}});
        errors_.clear();
        return list.dump();
    }

    int Width() const { return display_->Surface().Width(); }
    int Height() const { return display_->Surface().Height(); }

    // The surface as RGBA bytes for an ImageData, valid until the next call into the module.
    emscripten::val Frame()
    {
        static_assert(std::endian::native == std::endian::little);
        const TBitmap& s = display_->Surface();
        const std::size_t w = static_cast<std::size_t>(s.Width());
        rgba_.resize(w * static_cast<std::size_t>(s.Height()));
        std::uint32_t* out = rgba_.data();
        for (int y = 0; y < s.Height(); ++y, out += w) {
            if (s.PixelFormat() == pf32bit) {
                // Rows of 0x00RRGGBB words; an ImageData wants the bytes R, G, B, A, which a
                // little-endian word holds as 0xAABBGGRR.
                const std::uint32_t* row = s.Row32(y);
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint32_t p = row[x];
                    out[x] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                }
            } else {
                for (std::size_t x = 0; x < w; ++x)
                    out[x] = s.Pixel(static_cast<int>(x), y) | 0xFF000000u;
            }
        }
        return emscripten::val(emscripten::typed_memory_view(
            rgba_.size() * sizeof(std::uint32_t), reinterpret_cast<const std::uint8_t*>(rgba_.data())));
    }

private:
    TComponent* Find(const std::string& name) const
    {
        for (TComponent* c : loaded_)
            if (c->Name() == name)
                return c;
        return nullptr;
    }

    void Hook()
    {
        TApplication& app = services_->Application();
        app.SetMessageDlgHandler([](const TMessageDlgCall&) { return mrOk; });
        app.SetOnException([this](const std::exception& error, const std::string&) {
            TickError e{display_->Name(), {}, -1, EnglishMessage(error)};
            if (const TVEDIridozav* a = display_->VEDIridozav()) {
                // The line that failed stays current; one outside the script ran as line 0.
                int line = a->CurrentLine();
                if (line < 0 || line >= a->Code().Count())
                    line = 0;
                e.Animator = a->Name();
                e.Line = line;
            }
            if (errors_.size() < 100)
                errors_.push_back(std::move(e));
        });
    }

    // The components go while their services are in force.
    void Drop()
    {
        if (!services_)
            return;
        const TServicesScope scope(services_);
        display_ = nullptr;
        loaded_.clear();
        root_.reset();
    }

    std::shared_ptr<TServices> services_;
    std::unique_ptr<TComponent> root_;
    std::vector<TComponent*> loaded_;
    TDotlume* display_ = nullptr;
    std::vector<TickError> errors_;
    std::vector<std::uint32_t> rgba_;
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
        .function("frame", &Playground::Frame);
    emscripten::function("themes", &ThemeList);
}

} // namespace dotlume::web
