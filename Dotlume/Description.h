#pragma once
// The component description: displays and animators saved and loaded as ordered JSON text.
//
//   { "components": [
//       { "name": "Dotlume1", "class": "TDotlume", "properties": { "Width": 755, ... } },
//       { "name": "WaveVEDIridozav", "class": "TVEDIridozav", "properties": { "Code": [...] } } ] }
//
// The properties and their values are those of the property tables (Dotlume/Properties.h). They
// are applied through the ordinary setters in the order written; references between components
// are resolved once every component exists.
//
// Values: enumerations and set members by name ("pix2x2", ["spBold"]); colours by name
// ("clLime", "clBtnFace") or as a number 0x00BBGGRR (system colours 0x800000ii); a bitmap as
// {"Rows": ["#..#", ...]}, '#' black and '.' white, through the display's Bitmap setter; a font
// attribute by attribute ({"Name", "Height" or "Size", "Color", "Style", "Charset", "Pitch"}),
// each change running the display's font notice; the lines as one change; a link as the
// animator's name, or null for none. Text is UTF-8 in the description and 8-bit (U+0000 to
// U+00FF) in the components.
//
// Orders that differ from the written one, so that a saved component loads back the same:
// PixelWidth and PixelHeight written before PixelSize are applied right after it, CurrentLine
// written before Code right after Code, and Left, Top, Width and Height once more after the
// component's last property (paints in between fit the size to the dots of the moment).

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// Where a description error stands.
struct TDescriptionPlace {
    std::string Component; // its name, "component N" while the name is unknown; empty: the whole
    std::string Property;  // empty when the error is of no one property
    std::string Pointer;   // the JSON pointer of the value ("" for the top level)
    bool HasPointer = false;
    int Line = 0;   // from 1, in the text loaded or the value set; 0 when the place is not in it
    int Column = 0; // from 1, in bytes
};

// A description that cannot be loaded. The message names the component, the property and the
// place (line and column for syntax errors, the JSON path otherwise); the place is also kept as
// fields, and a load gives an error at a JSON path the line and column of that value.
class EDescriptionError : public Exception {
public:
    using Exception::Exception;
    EDescriptionError(const std::string& message, TDescriptionPlace place)
        : Exception(message), place_(std::move(place))
    {
    }

    const TDescriptionPlace& Place() const { return place_; }
    const std::string& Component() const { return place_.Component; }
    const std::string& Property() const { return place_.Property; }
    const std::string& Pointer() const { return place_.Pointer; }
    int Line() const { return place_.Line; }
    int Column() const { return place_.Column; }

private:
    TDescriptionPlace place_;
};

// A line and a column in a text, both from 1; Line 0 for none.
struct TTextPlace {
    int Line = 0;
    int Column = 0;
};

// The value a JSON pointer names in the JSON text: the deepest part of the pointer that the
// text holds (for a key that is not there), the text's first value for "".
TTextPlace PlaceOfPointer(std::string_view text, std::string_view pointer);

// Descriptions larger than this are refused.
constexpr std::size_t kMaxDescriptionSize = 16u << 20;

// Loads every component of text. A component whose name is a key of existing is applied to that
// object (its class must match); every other one is created with owner. On error (memory
// running out included) nothing is created and no existing component is changed; the error is
// raised.
// Returns the components in the order written.
// folder: where the relative picture files of its bitmaps are (""; the working folder).
std::vector<TComponent*> LoadDescription(std::string_view text, TComponent* owner,
                                         const std::map<std::string, TComponent*>& existing = {},
                                         const std::string& folder = {});

// Saves the components (displays and animators) in the given order, each with the stored
// properties of its class's table in table order (an animator's Code only when it has lines).
// Components without a usable name, or two of one name, raise EDescriptionError.
std::string SaveDescription(const std::vector<const TComponent*>& components);

// Sets one property of a display or an animator from its value in description syntax (a JSON
// value). References are looked up among the components of the component's owner. On error
// the component is left as it was.
void SetDescribedProperty(TComponent& component, std::string_view property, std::string_view jsonValue);

} // namespace dotlume
