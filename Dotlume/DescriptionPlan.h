#pragma once
// Internal: a description read into plans, one per component, of checked steps in the order
// they will run. Reading touches no component.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Dotlume/DescriptionParse.h"
#include "Dotlume/Properties.h"

namespace dotlume::description {

struct PlannedStep {
    Place At;
    TPropertyWrite Run;
};

struct Link {
    Place At;
    const TPropertyInfo* Property = nullptr;
    std::string Target;            // empty: none
    TComponent* Outside = nullptr; // the target when it is not one of the description's
};

struct ComponentPlan {
    std::string Name;
    const TClassInfo* Kind = nullptr;
    Place At;
    TComponent* Existing = nullptr;
    std::vector<PlannedStep> Steps;
    std::vector<Link> Links;
};

using dotlume::IsIdentifier;
bool IsA(const TComponent& c, std::string_view className);

// The properties a description holds: About and the like are published but never stored.
const TPropertyInfo* FindStored(const TClassInfo& k, std::string_view name);
[[noreturn]] void UnknownProperty(const Place& at, const TClassInfo& k, std::string_view name);

// A component's name in a value, 8-bit.
std::string ReadName(const TJson& value, const Place& at);
PlannedStep ReadStep(const TPropertyInfo& p, const TJson& value, const Place& at);

// Turns one component's properties into steps in the order they will run.
void PlanProperties(ComponentPlan& plan, const TJson& props, const Place& propsAt);

// Every component of a description, its links checked against the description and existing
// components (by name in existing, else among owner's).
std::vector<ComponentPlan> PlanDescription(const TJson& doc, TComponent* owner,
                                           const std::map<std::string, TComponent*>& existing);

} // namespace dotlume::description
