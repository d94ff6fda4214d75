// The property table of TGraphicPanelController: what descriptions, --set and the bindings know
// of it.

#include "Devices/GraphicPanelController.h"

#include <array>

#include "Dotlume/PropertyValues.h"

namespace dotlume::devices {

namespace {

using Self = TGraphicPanelController;

// The cast is unchecked, so a caller has to pass a TGraphicPanelController; IsInstance at the end
// of this file is the test that uses dynamic_cast.
const Self& As(const TComponent& c) { return static_cast<const Self&>(c); }
Self& As(TComponent& c) { return static_cast<Self&>(c); }

TEnumNames PanelNames()
{
    // Built on the first call and kept, so the index that Read finds and the one that apply later
    // looks up refer to the same list.
    static const std::vector<std::string_view> names = GraphicPanelNames();
    return names;
}

TEnumNames LayoutNames()
{
    static const auto names = [] {
        // The size has to equal the number of TFrameBufferLayout values, and these have to run
        // from 0 without gaps, because the loop casts each index to a layout. A new layout needs a
        // larger array here, or its name cannot be read.
        std::array<std::string_view, 6> n{};
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = LayoutName(static_cast<TFrameBufferLayout>(i));
        return n;
    }();
    return names;
}

// A property whose value is checked by read and written by the setter apply.
template <typename TValue>
TPropertyInfo Property(std::string_view name, TPropertyKind kind, TJson def, TJson (*get)(const Self&),
                       TValue (*read)(const TJson&), void (*apply)(Self&, const TValue&))
{
    TPropertyInfo p;
    p.Name = name;
    p.Kind = kind;
    p.Default = std::move(def);
    p.Get = [get](const TComponent& c) { return get(As(c)); };
    // Writing takes two steps: Read converts the JSON and raises the error for a bad value before
    // a component is involved, and the function it returns calls the setter later. The value is
    // captured by copy, so that function does not depend on the JSON still existing.
    p.Read = [read, apply](const TJson& v) -> TPropertyWrite {
        TValue value = read(v);
        return [value, apply](TComponent& c) { apply(As(c), value); };
    };
    return p;
}

std::string ReadString(const TJson& v)
{
    if (!v.is_string())
        values::WrongType({}, "a string", v);
    return v.get<std::string>();
}

TPropertyInfo DisplayLink()
{
    TPropertyInfo p;
    p.Name = "Display";
    p.Kind = TPropertyKind::Reference;
    p.TargetClass = "TDotlume";
    p.Default = nullptr;
    p.Target = [](const TComponent& c) -> TComponent* { return As(c).Display(); };
    // The static_cast does not test t, which has to be null or a TDotlume, the class named in
    // TargetClass. Null unlinks.
    p.Link = [](TComponent& c, TComponent* t) { As(c).SetDisplay(static_cast<TDotlume*>(t)); };
    p.Get = [](const TComponent& c) -> TJson {
        const TDotlume* d = As(c).Display();
        return d ? TJson(d->Name()) : TJson(nullptr);
    };
    return p;
}

TPropertyInfo Text(std::string_view name, TJson (*get)(const Self&), void (*apply)(Self&, const std::string&))
{
    return Property<std::string>(name, TPropertyKind::Text, "", get, ReadString, apply);
}

std::vector<TPropertyInfo> Properties()
{
    std::vector<TPropertyInfo> p;
    // The value travels as an index into PanelNames(), and the setter gets the name back from it:
    // "ssd1306-128x32" is read as 3, and apply passes PanelNames()[3] to SetPanel.
    p.push_back(Property<std::size_t>(
        "Panel", TPropertyKind::Enumeration, std::string(Self::kDefaultPanel),
        [](const Self& c) { return TJson(std::string(c.Panel())); },
        [](const TJson& v) { return values::ReadName(v, {}, PanelNames()); },
        [](Self& c, const std::size_t& i) { c.SetPanel(PanelNames()[i]); }));
    p.back().ValueNames = PanelNames();
    // A name's position in LayoutNames() is the value of its layout, which is why the index from
    // ReadName can be cast straight to the enumeration.
    p.push_back(Property<TFrameBufferLayout>(
        "Layout", TPropertyKind::Enumeration, "mono1-pages",
        [](const Self& c) { return TJson(std::string(LayoutName(c.Layout()))); },
        [](const TJson& v) { return static_cast<TFrameBufferLayout>(values::ReadName(v, {}, LayoutNames())); },
        [](Self& c, const TFrameBufferLayout& l) { c.SetLayout(l); }));
    p.back().ValueNames = LayoutNames();
    p.push_back(Text("PinMap", [](const Self& c) { return TJson(c.PinMap()); },
                     [](Self& c, const std::string& m) { c.SetPinMap(m); }));
    p.push_back(Text("Trace", [](const Self& c) { return TJson(c.Trace()); },
                     [](Self& c, const std::string& t) { c.SetTrace(t); }));
    p.push_back(Text("FrameBuffer", [](const Self& c) { return TJson(c.FrameBuffer()); },
                     [](Self& c, const std::string& f) { c.SetFrameBuffer(f); }));
    p.push_back(DisplayLink());
    for (TPropertyInfo& info : p) {
        // Panel and Display are marked to be saved even at their defaults; the other properties
        // are left out of that.
        info.SavedWhenDefault = info.Name == "Panel" || info.Name == "Display";
        // A file is read with the panel and pin map however the description orders them.
        if (info.Name == "Panel" || info.Name == "Layout" || info.Name == "PinMap")
            info.Role = TPropertyRole::DeviceSetup;
        else if (info.Name == "Trace" || info.Name == "FrameBuffer")
            info.Role = TPropertyRole::DeviceFile;
    }
    return p;
}

} // namespace

const TClassInfo& GraphicPanelControllerClass()
{
    static const TClassInfo k = [] {
        TClassInfo c;
        c.Name = "TGraphicPanelController";
        c.Properties = Properties();
        c.IsInstance = [](const TComponent& x) { return dynamic_cast<const Self*>(&x) != nullptr; };
        c.Create = [](TComponent* owner) -> TComponent* { return new Self(owner); };
        c.CreateStandIn = []() -> TComponent* { return new Self(nullptr, TComponentRole::StandIn); };
        return c;
    }();
    return k;
}

} // namespace dotlume::devices
