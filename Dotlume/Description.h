#pragma once
// The component description: displays and animators saved and loaded as ordered JSON text.
//
//   { "components": [
//       { "name": "Dotlume1", "class": "TDotlume", "properties": { "Width": 755, ... } },
//       { "name": "WaveVEDIridozav", "class": "TVEDIridozav", "properties": { "Code": [...] } } ] }
//
// Properties are applied through the ordinary setters in the order written; references between
// components are resolved once every component exists.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// A description that cannot be loaded. The message names the component, the property and the
// place (line and column for syntax errors, the JSON path otherwise).
class EDescriptionError : public Exception {
public:
    using Exception::Exception;
};

// Descriptions larger than this are refused.
constexpr std::size_t kMaxDescriptionSize = 16u << 20;

// Loads every component of text. A component whose name is a key of existing is applied to that
// object (its class must match); every other one is created with owner. On error nothing is
// created and no existing component is changed; the error is raised.
// Returns the components in the order written.
std::vector<TComponent*> LoadDescription(std::string_view text, TComponent* owner,
                                         const std::map<std::string, TComponent*>& existing = {});

// Saves the components (displays and animators) in the given order.
std::string SaveDescription(const std::vector<const TComponent*>& components);

// Sets one property of a display or an animator from its value in description syntax (a JSON
// value). References are looked up among the components of the component's owner.
void SetDescribedProperty(TComponent& component, std::string_view property, std::string_view jsonValue);

} // namespace dotlume
