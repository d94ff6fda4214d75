// The property tables of the display and the animator.

#include "Dotlume/Properties.h"

#include <cctype>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "Dotlume/BitmapFile.h"
#include "Dotlume/Defaults.h"
#include "Dotlume/PropertyValues.h"
#include "Dotlume/Themes.h"

namespace dotlume {

using namespace values;

namespace {

template <typename C>
const C& As(const TComponent& c)
{
    return static_cast<const C&>(c);
}

template <typename C>
C& As(TComponent& c)
{
    return static_cast<C&>(c);
}

// The type a getter gives.
template <typename C, auto Get>
using ValueOf = std::remove_cvref_t<std::invoke_result_t<decltype(Get), const C&>>;

template <typename S>
struct SetMember;
template <typename E>
struct SetMember<TSet<E>> {
    using Type = E;
};

using enum TPropertyRole;

TPropertyInfo Info(std::string_view name, TPropertyKind kind, TJson def, TPropertyRole role = Plain)
{
    TPropertyInfo p;
    p.Name = name;
    p.Kind = kind;
    p.Role = role;
    p.Default = std::move(def);
    return p;
}

// A property whose value is read by one reader and written by one writer.
template <typename C, auto Get, auto Set, typename Reader, typename Writer>
TPropertyInfo Simple(TPropertyInfo p, Reader read, Writer write)
{
    p.Get = [write](const TComponent& c) -> TJson { return write(std::invoke(Get, As<C>(c))); };
    p.Read = [read](const TJson& v) -> TPropertyWrite {
        return [x = read(v)](TComponent& c) { std::invoke(Set, As<C>(c), x); };
    };
    return p;
}

template <typename C, auto Get, auto Set>
TPropertyInfo Integer(std::string_view name, std::int64_t def, std::int64_t lo, std::int64_t hi, TPropertyRole role = Plain)
{
    using T = ValueOf<C, Get>;
    TPropertyInfo p = Info(name, TPropertyKind::Integer, def, role);
    p.Min = lo;
    p.Max = hi;
    return Simple<C, Get, Set>(
        std::move(p), [lo, hi](const TJson& v) { return static_cast<T>(ReadInt(v, {}, lo, hi)); },
        [](T x) { return TJson(x); });
}

template <typename C, auto Get, auto Set>
TPropertyInfo Integer(std::string_view name, std::int64_t def, TPropertyRole role = Plain)
{
    using T = ValueOf<C, Get>;
    return Integer<C, Get, Set>(name, def, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), role);
}

template <typename C, auto Get, auto Set>
TPropertyInfo Boolean(std::string_view name, bool def)
{
    return Simple<C, Get, Set>(
        Info(name, TPropertyKind::Boolean, def), [](const TJson& v) { return ReadBool(v, {}); },
        [](bool x) { return TJson(x); });
}

template <typename C, auto Get, auto Set>
TPropertyInfo Enumeration(std::string_view name, ValueOf<C, Get> def, TPropertyRole role = Plain)
{
    using E = ValueOf<C, Get>;
    TPropertyInfo p = Info(name, TPropertyKind::Enumeration, EnumJson(def), role);
    p.ValueNames = EnumNames(E{});
    return Simple<C, Get, Set>(
        std::move(p), [](const TJson& v) { return ReadEnum<E>(v, {}); }, [](E x) { return EnumJson(x); });
}

template <typename C, auto Get, auto Set>
TPropertyInfo SetOf(std::string_view name)
{
    using S = ValueOf<C, Get>;
    using E = typename SetMember<S>::Type;
    TPropertyInfo p = Info(name, TPropertyKind::Set, TJson::array());
    p.ValueNames = EnumNames(E{});
    return Simple<C, Get, Set>(
        std::move(p), [](const TJson& v) { return ReadSet<E>(v, {}); }, [](S x) { return SetJson(x); });
}

template <typename C, auto Get, auto Set>
TPropertyInfo Colour(std::string_view name, TColor def)
{
    return Simple<C, Get, Set>(
        Info(name, TPropertyKind::Color, ColorJson(def)), [](const TJson& v) { return ReadColor(v, {}); },
        [](TColor x) { return ColorJson(x); });
}

// What goes beyond the original set (themes, dot styles, character cells) is saved only when
// used, so that a save of a display that uses none of it reads as before.
TPropertyInfo SavedWhenUsed(TPropertyInfo p)
{
    p.SavedWhenDefault = false;
    return p;
}

// A colour, or "clNone" for none of its own.
template <typename C, auto Get, auto Set>
TPropertyInfo ColourOrNone(std::string_view name)
{
    return Simple<C, Get, Set>(
        Info(name, TPropertyKind::Color, "clNone"),
        [](const TJson& v) { return v == "clNone" ? clNone : ReadColor(v, {}); },
        [](TColor x) { return x == clNone ? TJson("clNone") : ColorJson(x); });
}

// Named by a theme; written first, so that the properties a theme sets load after it.
TPropertyInfo ThemeProperty()
{
    using D = TDotlume;
    TPropertyInfo p = Info("Theme", TPropertyKind::Enumeration, "classic");
    p.ValueNames = ThemeNames();
    return Simple<D, &D::Theme, &D::SetTheme>(
        std::move(p), [](const TJson& v) { return ThemeNames()[ReadName(v, {}, ThemeNames())]; },
        [](std::string_view x) { return TJson(std::string(x)); });
}

template <typename C, auto Get, auto Set>
TPropertyInfo Text(std::string_view name, std::string_view def = {})
{
    return Simple<C, Get, Set>(
        Info(name, TPropertyKind::Text, TextJson(def)), [](const TJson& v) { return ReadText(v, {}); },
        [](const std::string& x) { return TextJson(x); });
}

// Lines and Code: the list changes once, as a whole. list gives the component's list.
template <typename C, typename List>
TPropertyInfo Strings(std::string_view name, List list, TPropertyRole role = Plain)
{
    TPropertyInfo p = Info(name, TPropertyKind::Strings, TJson::array(), role);
    p.Get = [list](const TComponent& c) { return TextsJson(list(As<C>(c)).Items()); };
    p.Read = [list](const TJson& v) -> TPropertyWrite {
        return [list, lines = ReadTexts(v, {})](TComponent& c) { list(As<C>(c)).SetStrings(lines); };
    };
    return p;
}

TPropertyInfo BitmapProperty()
{
    TPropertyInfo p = Info("Bitmap", TPropertyKind::Bitmap, BitmapJson(TBitmap()));
    p.Get = [](const TComponent& c) { return BitmapJson(As<TDotlume>(c).Bitmap()); };
    p.Read = [](const TJson& v) -> TPropertyWrite {
        auto picture = std::make_shared<const TBitmap>(IsBitmapFile(v) ? ReadBitmapFile(v, {}) : ReadBitmap(v, {}));
        return [picture](TComponent& c) { As<TDotlume>(c).SetBitmap(picture.get()); };
    };
    return p;
}

// Attribute by attribute into the display's own font, each change running its notice.
TPropertyInfo FontProperty()
{
    TPropertyInfo p = Info("Font", TPropertyKind::Font, FontJson(TFont()));
    p.Get = [](const TComponent& c) { return FontJson(As<TDotlume>(c).Font()); };
    p.Read = [](const TJson& v) -> TPropertyWrite {
        return [writes = ReadFont(v, {})](TComponent& c) {
            for (const auto& w : writes)
                w(As<TDotlume>(c).Font());
        };
    };
    return p;
}

TPropertyInfo AnimatorLink()
{
    TPropertyInfo p = Info("VEDIridozav", TPropertyKind::Reference, nullptr);
    p.TargetClass = "TVEDIridozav";
    p.Target = [](const TComponent& c) -> TComponent* { return As<TDotlume>(c).VEDIridozav(); };
    p.Link = [](TComponent& c, TComponent* target) { As<TDotlume>(c).SetVEDIridozav(static_cast<TVEDIridozav*>(target)); };
    p.Get = [](const TComponent& c) -> TJson {
        const TVEDIridozav* a = As<TDotlume>(c).VEDIridozav();
        if (!a)
            return nullptr;
        if (a->Name().empty())
            Refuse({}, "the linked animator has no name to save");
        return TextJson(a->Name());
    };
    return p;
}

template <typename C>
TPropertyInfo About()
{
    TPropertyInfo p = Text<C, &C::About, &C::SetAbout>("About", "About VEDIridozav");
    p.Stored = false;
    return p;
}

// Paints as any display, into the surface it was built with: no one sees it, and one of 8192
// by 8192 pixels would hold 256 MB.
class TStandInDisplay final : public TDotlume {
public:
    TStandInDisplay() : TDotlume(nullptr) {}

protected:
    void BoundsChanged() override {}
};

TClassInfo MakeDisplayClass()
{
    using D = TDotlume;
    constexpr std::int64_t kSide = TGraphicControl::kMaxSurfaceSide;
    TClassInfo k;
    k.Name = "TDotlume";
    k.IsInstance = [](const TComponent& c) { return dynamic_cast<const D*>(&c) != nullptr; };
    k.Create = [](TComponent* owner) -> TComponent* { return new D(owner); };
    k.CreateStandIn = []() -> TComponent* { return new TStandInDisplay(); };
    k.Properties = {
        Integer<D, &D::Left, &D::SetLeft>("Left", 0, Bounds),
        Integer<D, &D::Top, &D::SetTop>("Top", 0, Bounds),
        // As fitted by the constructor to its dot grid.
        Integer<D, &D::Width, &D::SetWidth>("Width", defaults::kFittedWidth, 0, kSide, Bounds),
        Integer<D, &D::Height, &D::SetHeight>("Height", defaults::kHeight, 0, kSide, Bounds),
        About<D>(),
        SavedWhenUsed(ThemeProperty()),
        Integer<D, &D::AnimationDelay, &D::SetAnimationDelay>("AnimationDelay", defaults::kAnimationDelay),
        Boolean<D, &D::AnimationEnabled, &D::SetAnimationEnabled>("AnimationEnabled", false),
        Boolean<D, &D::AnimationRepeating, &D::SetAnimationRepeating>("AnimationRepeating", false),
        SavedWhenUsed(Boolean<D, &D::Backlight, &D::SetBacklight>("Backlight", true)),
        SavedWhenUsed(Enumeration<D, &D::BacklightEdge, &D::SetBacklightEdge>("BacklightEdge", beLeft)),
        SavedWhenUsed(Integer<D, &D::BacklightFalloff, &D::SetBacklightFalloff>("BacklightFalloff", 0, 0, 100)),
        BitmapProperty(),
        Enumeration<D, &D::BitmapCopyMode, &D::SetBitmapCopyMode>("BitmapCopyMode", defaults::kBitmapCopyMode),
        Enumeration<D, &D::BitmapAnimMode, &D::SetBitmapAnimMode>("BitmapAnimMode", defaults::kAnimMode),
        Integer<D, &D::BitmapXOffset, &D::SetBitmapXOffset>("BitmapXOffset", 0),
        Integer<D, &D::BitmapYOffset, &D::SetBitmapYOffset>("BitmapYOffset", 0),
        Integer<D, &D::BorderSpace, &D::SetBorderSpace>("BorderSpace", defaults::kBorderSpace),
        Enumeration<D, &D::BorderStyle, &D::SetBorderStyle>("BorderStyle", defaults::kBorderStyle),
        SavedWhenUsed(Boolean<D, &D::CharacterCells, &D::SetCharacterCells>("CharacterCells", false)),
        Colour<D, &D::Color, &D::SetColor>("Color", defaults::kColor),
        SavedWhenUsed(Integer<D, &D::Contrast, &D::SetContrast>("Contrast", defaults::kContrast, 0, 100)),
        Enumeration<D, &D::DisplayMode, &D::SetDisplayMode>("DisplayMode", defaults::kDisplayMode),
        SavedWhenUsed(Enumeration<D, &D::DotStyle, &D::SetDotStyle>("DotStyle", defaults::kDotStyle)),
        FontProperty(),
        Integer<D, &D::Intensity, &D::SetIntensity>("Intensity", defaults::kIntensity),
        AnimatorLink(),
        Strings<D>("Lines", [](auto& d) -> auto& { return d.Lines(); }),
        Enumeration<D, &D::LinesAnimMode, &D::SetLinesAnimMode>("LinesAnimMode", defaults::kAnimMode),
        Integer<D, &D::LinesXOffset, &D::SetLinesXOffset>("LinesXOffset", 0),
        Integer<D, &D::LinesYOffset, &D::SetLinesYOffset>("LinesYOffset", 0),
        // 0 or less would be refused by the setter with a message box.
        Integer<D, &D::PixelHeight, &D::SetPixelHeight>("PixelHeight", defaults::kPixelDimension, 1, INT8_MAX, DotDimension),
        Colour<D, &D::PixelOff, &D::SetPixelOff>("PixelOff", defaults::kPixelOff),
        SavedWhenUsed(ColourOrNone<D, &D::PixelOn, &D::SetPixelOn>("PixelOn")),
        Enumeration<D, &D::PixelShape, &D::SetPixelShape>("PixelShape", defaults::kPixelShape),
        Enumeration<D, &D::PixelSize, &D::SetPixelSize>("PixelSize", defaults::kPixelSize, DotSize),
        Integer<D, &D::PixelSpacing, &D::SetPixelSpacing>("PixelSpacing", defaults::kPixelSpacing),
        Integer<D, &D::PixelWidth, &D::SetPixelWidth>("PixelWidth", defaults::kPixelDimension, 1, INT8_MAX, DotDimension),
        SavedWhenUsed(Enumeration<D, &D::Response, &D::SetResponse>("Response", rtInstant)),
        // -1: the response's own time.
        SavedWhenUsed(Integer<D, &D::RiseTime, &D::SetRiseTime>("RiseTime", -1, -1, 10000)),
        SavedWhenUsed(Integer<D, &D::FallTime, &D::SetFallTime>("FallTime", -1, -1, 10000)),
        SetOf<D, &D::SpecialEffects, &D::SetSpecialEffects>("SpecialEffects"),
        Boolean<D, &D::Enabled, &D::SetEnabled>("Enabled", true),
        Boolean<D, &D::Visible, &D::SetVisible>("Visible", true),
        Boolean<D, &D::ShowHint, &D::SetShowHint>("ShowHint", false),
        Text<D, &D::Hint, &D::SetHint>("Hint"),
        Integer<D, &D::Tag, &D::SetTag>("Tag", 0),
    };
    return k;
}

TClassInfo MakeAnimatorClass()
{
    using A = TVEDIridozav;
    TClassInfo k;
    k.Name = "TVEDIridozav";
    k.IsInstance = [](const TComponent& c) { return dynamic_cast<const A*>(&c) != nullptr; };
    k.Create = [](TComponent* owner) -> TComponent* { return new A(owner); };
    k.CreateStandIn = []() -> TComponent* { return new A(nullptr); };
    k.Properties = {
        About<A>(),
        SavedWhenUsed(Strings<A>("Code", [](auto& a) -> auto& { return a.Code(); }, Script)),
        Boolean<A, &A::CodeErrorFound, &A::SetCodeErrorFound>("CodeErrorFound", false),
        Integer<A, &A::CurrentLine, &A::SetCurrentLine>("CurrentLine", 0, ScriptLine),
    };
    return k;
}

} // namespace

const TClassInfo& DisplayClass()
{
    static const TClassInfo k = MakeDisplayClass();
    return k;
}

const TClassInfo& AnimatorClass()
{
    static const TClassInfo k = MakeAnimatorClass();
    return k;
}

namespace {

std::vector<const TClassInfo*>& Registry()
{
    static std::vector<const TClassInfo*> classes;
    return classes;
}

// The display's and the animator's own registration, made before anyone reads the registry.
std::vector<const TClassInfo*>& Registered()
{
    static const bool builtIn = [] {
        RegisterClass(DisplayClass());
        RegisterClass(AnimatorClass());
        return true;
    }();
    (void)builtIn;
    return Registry();
}

bool IsBuiltIn(const TClassInfo& cls) { return &cls == &DisplayClass() || &cls == &AnimatorClass(); }

} // namespace

void RegisterClass(const TClassInfo& cls)
{
    // Registry(), not Registered(): the built-in classes register through here.
    std::vector<const TClassInfo*>& classes = IsBuiltIn(cls) ? Registry() : Registered();
    const std::string name(cls.Name);
    for (const TClassInfo* k : classes) {
        if (k == &cls)
            return;
        if (k->Name == cls.Name)
            throw EClassRegistration("a class named " + name + " is registered already");
    }
    if (!IsIdentifier(cls.Name))
        throw EClassRegistration("a class name is an identifier, not \"" + name + "\"");
    if (!cls.IsInstance || !cls.Create || !cls.CreateStandIn)
        throw EClassRegistration("the class " + name + " lacks IsInstance, Create or CreateStandIn");
    classes.push_back(&cls);
}

void UnregisterClass(const TClassInfo& cls)
{
    if (IsBuiltIn(cls))
        return;
    std::vector<const TClassInfo*>& classes = Registered();
    std::erase(classes, &cls);
}

std::span<const TClassInfo* const> PropertyClasses() { return Registered(); }

const TClassInfo* ClassOf(const TComponent& component)
{
    for (const TClassInfo* k : PropertyClasses())
        if (k->IsInstance(component))
            return k;
    return nullptr;
}

const TClassInfo* FindClass(std::string_view name)
{
    for (const TClassInfo* k : PropertyClasses())
        if (k->Name == name)
            return k;
    return nullptr;
}

const TPropertyInfo* FindProperty(const TClassInfo& cls, std::string_view name)
{
    for (const auto& p : cls.Properties)
        if (p.Name == name)
            return &p;
    return nullptr;
}

bool IsIdentifier(std::string_view s)
{
    if (s.empty() || s.size() > 255 || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

TJson GetProperty(const TComponent& component, const TPropertyInfo& property) { return property.Get(component); }

void SetProperty(TComponent& component, const TPropertyInfo& property, const TJson& value)
{
    if (property.Kind != TPropertyKind::Reference) {
        property.Read(value)(component);
        return;
    }
    TComponent* target = nullptr;
    if (!value.is_null()) {
        const std::string name = ReadText(value, {});
        target = component.Owner() ? component.Owner()->FindComponent(name) : nullptr;
        if (!target)
            Refuse({}, "no component is named " + Quoted(name));
        const TClassInfo* k = ClassOf(*target);
        if (!k || k->Name != property.TargetClass)
            Refuse({}, Quoted(name) + " is not a " + std::string(property.TargetClass));
    }
    property.Link(component, target);
}

} // namespace dotlume
