// Loading and saving the component description.

#include "Dotlume/Description.h"

namespace dotlume {

std::vector<TComponent*> LoadDescription(std::string_view, TComponent*, const std::map<std::string, TComponent*>&)
{
    throw EDescriptionError("Component descriptions are not supported yet");
}

std::string SaveDescription(const std::vector<const TComponent*>&) { return "{\"components\": []}\n"; }

void SetDescribedProperty(TComponent&, std::string_view, std::string_view)
{
    throw EDescriptionError("Component descriptions are not supported yet");
}

} // namespace dotlume
