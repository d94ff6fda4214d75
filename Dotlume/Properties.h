#pragma once
// The published properties of TDotlume and TVEDIridozav: one table per class, the only list of
// them. The component description loads, saves and rehearses through it, and so do the
// renderer's --set and any binding that enumerates the properties.
//
// A value in its neutral form is the description's JSON value: integers and Booleans as such,
// enumerations and set members by name ("pix2x2", ["spBold"]), colours by name or as a number
// 0x00BBGGRR, a font as an object of its attributes, lines as an array of strings, a bitmap as
// {"Rows": ["#..#", ...]} ('#' black), a reference as the target's name or null, text as a
// string. Text is UTF-8 in a value and 8-bit (U+0000 to U+00FF) in the components.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Dotlume/Dotlume.h"

namespace dotlume {

using TJson = nlohmann::ordered_json;

enum class TPropertyKind : std::uint8_t {
    Integer,     // Min to Max
    Boolean,
    Enumeration, // one of ValueNames
    Set,         // any members of ValueNames
    Color,
    Font,
    Strings,     // lines of text
    Bitmap,
    Reference,   // a component of class TargetClass
    Text,
};

// Where the loader applies a property when it differs from the written order, so that a saved
// component loads back the same.
enum class TPropertyRole : std::uint8_t {
    Plain,
    Bounds,       // applied where written and once more after the component's last property
    DotDimension, // held back until the DotSize property when that comes later
    DotSize,
    Script,       // Code
    ScriptLine,   // held back until the Script property when that comes later
    DeviceSetup,  // what a device component reads its files with: a panel, a layout, a pin map
    DeviceFile,   // held back until every DeviceSetup property that comes later
};

// A value that a property cannot take. Where is the place inside the value as a JSON pointer
// ("" for the value itself, "/Color" for a font's colour).
class EPropertyValue : public Exception {
public:
    EPropertyValue(std::string problem, std::string where = {});
    const std::string& Problem() const { return problem_; }
    const std::string& Where() const { return where_; }

private:
    std::string problem_;
    std::string where_;
};

// Sets a checked value on a component of the property's class.
using TPropertyWrite = std::function<void(TComponent&)>;

struct TPropertyInfo {
    std::string_view Name;
    TPropertyKind Kind = TPropertyKind::Integer;
    TPropertyRole Role = TPropertyRole::Plain;
    std::int64_t Min = 0, Max = 0;  // Integer: the values a write accepts
    TEnumNames ValueNames;          // Enumeration, Set
    std::string_view TargetClass;   // Reference
    bool Stored = true;             // false: published, but never saved or loaded
    bool SavedWhenDefault = true;   // false: a save leaves the property out at its default
    TJson Default;                  // the value of a newly created component
    // The value of a component. Raises EPropertyValue for one that has no neutral form.
    std::function<TJson(const TComponent&)> Get;
    // Checks a value and returns its write, touching no component. Raises EPropertyValue.
    // References have none: see Target and Link.
    std::function<TPropertyWrite(const TJson&)> Read;
    // References: the component referred to, and setting it (nullptr for none).
    std::function<TComponent*(const TComponent&)> Target;
    std::function<void(TComponent&, TComponent*)> Link;
};

struct TClassInfo {
    std::string_view Name;
    // In save order: for a display its place and size, its own properties, then the inherited ones.
    std::vector<TPropertyInfo> Properties;
    std::function<bool(const TComponent&)> IsInstance;
    std::function<TComponent*(TComponent* owner)> Create;
    // A component without owner on which changes are tried out: it takes every setter as a new
    // one does, but shows nothing, so a display keeps no surface of its size.
    std::function<TComponent*()> CreateStandIn;
};

const TClassInfo& DisplayClass();
const TClassInfo& AnimatorClass();

// The registry of component classes that descriptions, the renderer's --set and the bindings
// know. The display and the animator are registered through RegisterClass when it is first
// read; any other class joins by registering its table once, before it is used, and stays
// until unregistered. The table must outlive its registration. Registering the same table
// again does nothing; another table under a registered name, a name that is no identifier or
// a class without IsInstance, Create or CreateStandIn raises EClassRegistration.
class EClassRegistration : public Exception {
public:
    using Exception::Exception;
};
void RegisterClass(const TClassInfo& cls);
// Takes a registered table out again; the display and the animator stay.
void UnregisterClass(const TClassInfo& cls);
// A class registered for the registrar's lifetime: for a plug-in or a test.
class TClassRegistration {
public:
    explicit TClassRegistration(const TClassInfo& cls) : cls_(cls) { RegisterClass(cls); }
    ~TClassRegistration() { UnregisterClass(cls_); }
    TClassRegistration(const TClassRegistration&) = delete;
    TClassRegistration& operator=(const TClassRegistration&) = delete;

private:
    const TClassInfo& cls_;
};

// Every registered class in the order of registration, the display and the animator first.
// The span holds until the next registration.
std::span<const TClassInfo* const> PropertyClasses();

// The class of a component: the first registered whose IsInstance takes it; nullptr for none.
const TClassInfo* ClassOf(const TComponent& component);
const TClassInfo* FindClass(std::string_view name);
// Stored and unstored properties alike.
const TPropertyInfo* FindProperty(const TClassInfo& cls, std::string_view name);

// A name of the kind descriptions give components and tables give values: 1 to 255 ASCII
// letters, digits and '_', not starting with a digit.
bool IsIdentifier(std::string_view s);

// Reads a property of a component of its class.
TJson GetProperty(const TComponent& component, const TPropertyInfo& property);
// Sets a property through its setter. A reference names a component of the component's owner.
// Raises EPropertyValue for a bad value, before anything changes; what a setter raises passes.
void SetProperty(TComponent& component, const TPropertyInfo& property, const TJson& value);

} // namespace dotlume
