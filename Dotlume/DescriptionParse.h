#pragma once
// Internal: places in a description, its errors, and parsing with the place of a syntax error.

#include <string>
#include <string_view>
#include <utility>

#include "Dotlume/Description.h"
#include "Dotlume/Properties.h"

namespace dotlume::description {

struct Place {
    Place() = default;
    Place(std::string component, std::string property, std::string where)
        : Component(std::move(component)), Property(std::move(property)), Where(std::move(where))
    {
    }

    std::string Component; // its name, or "component N" while the name is unknown
    std::string Property;
    std::string Where; // a JSON pointer
    int Line = 0;      // from 1 for a syntax error, said as "line L, column C" instead of Where
    int Column = 0;
    bool AtStart = false; // of the text as a whole, said as "the start"
};

Place At(const Place& p, std::string_view key);
Place At(const Place& p, std::size_t index);

// Raises EDescriptionError: "Component.Property: problem (at where)", with the place as fields.
[[noreturn]] void Fail(const Place& at, const std::string& problem);
// The same for a value error, at its place inside the value.
[[noreturn]] void Fail(const Place& at, const EPropertyValue& error);
[[noreturn]] void WrongType(const Place& at, const std::string& expected, const TJson& v);

// The line and column of a byte of text.
TTextPlace PlaceAtOffset(std::string_view text, std::size_t offset);

// Parses text; errors name the component and property the parser stood in. componentList: the
// text is a whole description (else one value, reported at base).
TJson Parse(std::string_view text, const Place& base, bool componentList);

} // namespace dotlume::description
