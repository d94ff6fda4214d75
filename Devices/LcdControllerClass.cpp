// The property table of TLcdController: what descriptions, --set and the bindings know of it.

#include "Devices/LcdController.h"

#include "Devices/GraphicPanelController.h"

#include <array>

#include "Dotlume/PropertyValues.h"

namespace dotlume::devices {

namespace {

using Self = TLcdController;

const Self& As(const TComponent& c) { return static_cast<const Self&>(c); }
Self& As(TComponent& c) { return static_cast<Self&>(c); }

TEnumNames PanelNames()
{
    static const auto names = [] {
        std::array<std::string_view, 11> n{};
        const auto panels = CharacterPanels();
        for (std::size_t i = 0; i < n.size() && i < panels.size(); ++i)
            n[i] = panels[i].Name;
        return n;
    }();
    static_assert(names.size() >= 1);
    return {names.data(), std::min(names.size(), CharacterPanels().size())};
}

// A property whose value is checked by reader and written by the setter apply.
template <typename TValue>
TPropertyInfo Property(std::string_view name, TPropertyKind kind, TJson def, TJson (*get)(const Self&),
                       TValue (*read)(const TJson&), void (*apply)(Self&, const TValue&))
{
    TPropertyInfo p;
    p.Name = name;
    p.Kind = kind;
    p.Default = std::move(def);
    p.Get = [get](const TComponent& c) { return get(As(c)); };
    p.Read = [read, apply](const TJson& v) -> TPropertyWrite {
        TValue value = read(v);
        return [value, apply](TComponent& c) { apply(As(c), value); };
    };
    return p;
}

// Lines as UTF-8 rows, kept as written.
std::vector<std::string> ReadRows(const TJson& v)
{
    if (!v.is_array())
        values::WrongType({}, "an array of strings", v);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string())
            values::WrongType(values::Pointer({}, i), "a string", v[i]);
        rows.push_back(v[i].get<std::string>());
    }
    return rows;
}

// Custom characters: the glyphs checked here, so that a bad one is named with its place.
std::vector<std::string> ReadGlyphs(const TJson& v)
{
    std::vector<std::string> glyphs = ReadRows(v);
    if (glyphs.size() > 8)
        values::Refuse({}, "eight custom characters at most, " + std::to_string(glyphs.size()) + " given");
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        TLcdController check(nullptr, TComponentRole::StandIn);
        try {
            check.SetCustomChars({glyphs[i]});
        } catch (const EConvertError& e) {
            values::Refuse(values::Pointer({}, i), std::string(e.what()).substr(std::string(e.what()).find(": ") + 2));
        }
    }
    return glyphs;
}

std::string ReadString(const TJson& v)
{
    if (!v.is_string())
        values::WrongType({}, "a string", v);
    return v.get<std::string>();
}

TJson Rows(const std::vector<std::string>& rows) { return TJson(rows); }

TPropertyInfo DisplayLink()
{
    TPropertyInfo p;
    p.Name = "Display";
    p.Kind = TPropertyKind::Reference;
    p.TargetClass = "TDotlume";
    p.Default = nullptr;
    p.Target = [](const TComponent& c) -> TComponent* { return As(c).Display(); };
    p.Link = [](TComponent& c, TComponent* t) { As(c).SetDisplay(static_cast<TDotlume*>(t)); };
    p.Get = [](const TComponent& c) -> TJson {
        const TDotlume* d = As(c).Display();
        return d ? TJson(d->Name()) : TJson(nullptr);
    };
    return p;
}

std::vector<TPropertyInfo> Properties()
{
    std::vector<TPropertyInfo> p;
    p.push_back(Property<std::size_t>(
        "Panel", TPropertyKind::Enumeration, "16x2", [](const Self& c) { return TJson(std::string(c.Panel())); },
        [](const TJson& v) { return values::ReadName(v, {}, PanelNames()); },
        [](Self& c, const std::size_t& i) { c.SetPanel(PanelNames()[i]); }));
    p.back().ValueNames = PanelNames();
    p.push_back(Property<TCharacterRom>(
        "Rom", TPropertyKind::Enumeration, "A00", [](const Self& c) { return TJson(std::string(CharacterRomName(c.Rom()))); },
        [](const TJson& v) { return static_cast<TCharacterRom>(values::ReadName(v, {}, kCharacterRomNames)); },
        [](Self& c, const TCharacterRom& r) { c.SetRom(r); }));
    p.back().ValueNames = kCharacterRomNames;
    p.push_back(Property<std::vector<std::string>>(
        "CustomChars", TPropertyKind::Strings, TJson::array(), [](const Self& c) { return Rows(c.CustomChars()); },
        ReadGlyphs, [](Self& c, const std::vector<std::string>& g) { c.SetCustomChars(g); }));
    p.push_back(Property<std::vector<std::string>>(
        "Lines", TPropertyKind::Strings, TJson::array(), [](const Self& c) { return Rows(c.Lines()); }, ReadRows,
        [](Self& c, const std::vector<std::string>& l) { c.SetLines(l); }));
    p.push_back(Property<bool>(
        "Cursor", TPropertyKind::Boolean, false, [](const Self& c) { return TJson(c.Cursor()); },
        [](const TJson& v) { return values::ReadBool(v, {}); }, [](Self& c, const bool& b) { c.SetCursor(b); }));
    p.push_back(Property<bool>(
        "Blink", TPropertyKind::Boolean, false, [](const Self& c) { return TJson(c.Blink()); },
        [](const TJson& v) { return values::ReadBool(v, {}); }, [](Self& c, const bool& b) { c.SetBlink(b); }));
    p.push_back(Property<bool>(
        "Backlight", TPropertyKind::Boolean, true, [](const Self& c) { return TJson(c.Backlight()); },
        [](const TJson& v) { return values::ReadBool(v, {}); }, [](Self& c, const bool& b) { c.SetBacklight(b); }));
    p.push_back(Property<std::string>(
        "Backpack", TPropertyKind::Text, "RS,RW,E,BL,D4,D5,D6,D7", [](const Self& c) { return TJson(c.Backpack()); },
        ReadString, [](Self& c, const std::string& m) { c.SetBackpack(m); }));
    p.push_back(Property<std::string>(
        "PinMap", TPropertyKind::Text, "", [](const Self& c) { return TJson(c.PinMap()); }, ReadString,
        [](Self& c, const std::string& m) { c.SetPinMap(m); }));
    p.push_back(Property<std::string>(
        "Trace", TPropertyKind::Text, "", [](const Self& c) { return TJson(c.Trace()); }, ReadString,
        [](Self& c, const std::string& t) { c.SetTrace(t); }));
    p.push_back(DisplayLink());
    for (TPropertyInfo& info : p) {
        info.SavedWhenDefault = info.Name == "Panel" || info.Name == "Display";
        // A file is read with the panel and pin map however the description orders them.
        if (info.Name == "Panel" || info.Name == "PinMap")
            info.Role = TPropertyRole::DeviceSetup;
        else if (info.Name == "Trace")
            info.Role = TPropertyRole::DeviceFile;
    }
    return p;
}

} // namespace

const TClassInfo& LcdControllerClass()
{
    static const TClassInfo k = [] {
        TClassInfo c;
        c.Name = "TLcdController";
        c.Properties = Properties();
        c.IsInstance = [](const TComponent& x) { return dynamic_cast<const Self*>(&x) != nullptr; };
        c.Create = [](TComponent* owner) -> TComponent* { return new Self(owner); };
        c.CreateStandIn = []() -> TComponent* { return new Self(nullptr, TComponentRole::StandIn); };
        return c;
    }();
    return k;
}

void RegisterDeviceClasses()
{
    RegisterClass(LcdControllerClass());
    RegisterClass(GraphicPanelControllerClass());
}

} // namespace dotlume::devices
