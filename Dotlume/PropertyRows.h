#pragma once
// A class's property table as rows of plain values, for a binding to build its controls and
// documentation from: the same rows for Python and the web page.

#include <string_view>

#include "Dotlume/Properties.h"

namespace dotlume {

// "Integer", "Boolean", "Enumeration", ... as the kinds are named in Properties.h.
std::string_view KindName(TPropertyKind kind);

// One object per property in table order: {"name", "kind", "min", "max", "values", "stored",
// "default"}; min and max count for integers, values (a list of names) for enumerations and sets.
TJson PropertyRows(const TClassInfo& cls);

} // namespace dotlume
