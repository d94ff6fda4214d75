#pragma once
// Internal: places in a description, its errors, and parsing with the place of a syntax error.

#include <string>
#include <string_view>

#include "Dotlume/Description.h"
#include "Dotlume/Properties.h"

namespace dotlume::description {

struct Place {
    std::string Component; // its name, or "component N" while the name is unknown
    std::string Property;
    std::string Where; // a JSON pointer, or "line L, column C"
};

Place At(const Place& p, std::string_view key);
Place At(const Place& p, std::size_t index);

// Raises EDescriptionError: "Component.Property: problem (at where)".
[[noreturn]] void Fail(const Place& at, const std::string& problem);
// The same for a value error, at its place inside the value.
[[noreturn]] void Fail(const Place& at, const EPropertyValue& error);
[[noreturn]] void WrongType(const Place& at, const std::string& expected, const TJson& v);

// Parses text; errors name the component and property the parser stood in. componentList: the
// text is a whole description (else one value, reported at base).
TJson Parse(std::string_view text, const Place& base, bool componentList);

} // namespace dotlume::description
