#include "Dotlume/PropertyRows.h"

#include <string>

namespace dotlume {

std::string_view KindName(TPropertyKind kind)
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

TJson PropertyRows(const TClassInfo& cls)
{
    TJson rows = TJson::array();
    for (const TPropertyInfo& p : cls.Properties) {
        TJson values = TJson::array();
        for (std::string_view n : p.ValueNames)
            values.push_back(std::string(n));
        rows.push_back({{"name", std::string(p.Name)},
                        {"kind", std::string(KindName(p.Kind))},
                        {"min", p.Min},
                        {"max", p.Max},
                        {"values", std::move(values)},
                        {"stored", p.Stored},
                        {"default", p.Default}});
    }
    return rows;
}

} // namespace dotlume
