#include "Dotlume/DescriptionPlan.h"

#include "Dotlume/PropertyValues.h"

namespace dotlume::description {

using values::Quoted;

namespace {

// The role that a held-back property waits for (PixelSize, Code, a device's setup), or Plain.
TPropertyRole LeaderOf(TPropertyRole r)
{
    switch (r) {
    case TPropertyRole::DotDimension: return TPropertyRole::DotSize;
    case TPropertyRole::ScriptLine: return TPropertyRole::Script;
    case TPropertyRole::DeviceFile: return TPropertyRole::DeviceSetup;
    default: return TPropertyRole::Plain;
    }
}

} // namespace

const TPropertyInfo* FindStored(const TClassInfo& k, std::string_view name)
{
    const TPropertyInfo* p = FindProperty(k, name);
    return p && p->Stored ? p : nullptr;
}

void UnknownProperty(const Place& at, const TClassInfo& k, std::string_view name)
{
    std::vector<std::string_view> stored;
    for (const auto& p : k.Properties)
        if (p.Stored)
            stored.push_back(p.Name);
    const std::string hint = values::NameHint(name, stored, "");
    Fail(at, "unknown property " + Quoted(name) + " of " + std::string(k.Name) + (hint.empty() ? "" : " (" + hint + ")"));
}

std::string ReadName(const TJson& value, const Place& at)
{
    try {
        return values::ReadText(value, {});
    } catch (const EPropertyValue& e) {
        Fail(at, e);
    }
}

namespace {

Link ReadLink(const TPropertyInfo& p, const TJson& value, const Place& at)
{
    Link link{at, &p, {}, nullptr};
    if (!value.is_null()) {
        link.Target = ReadName(value, at);
        if (!IsIdentifier(link.Target))
            Fail(at, "expected the name of a " + std::string(p.TargetClass) + ", or null for none");
    }
    return link;
}

} // namespace

PlannedStep ReadStep(const TPropertyInfo& p, const TJson& value, const Place& at)
{
    try {
        return {at, p.Read(value)};
    } catch (const EPropertyValue& e) {
        Fail(at, e);
    }
}

void PlanProperties(ComponentPlan& plan, const TJson& props, const Place& propsAt)
{
    if (!props.is_object())
        WrongType(propsAt, "an object of properties", props);
    // Where the last property of each leading role stands: what is held back waits for it.
    std::map<TPropertyRole, std::size_t> lastLeader;
    std::size_t index = 0;
    for (const auto& [key, value] : props.items()) {
        if (const TPropertyInfo* p = FindStored(*plan.Kind, key))
            lastLeader[p->Role] = index;
        ++index;
    }
    std::map<TPropertyRole, std::vector<PlannedStep>> held;
    std::vector<PlannedStep> bounds;
    index = 0;
    for (const auto& [key, value] : props.items()) {
        const std::size_t i = index++;
        Place at = At(propsAt, key);
        at.Property = key;
        const TPropertyInfo* p = FindStored(*plan.Kind, key);
        if (!p)
            UnknownProperty(at, *plan.Kind, key);
        if (p->Kind == TPropertyKind::Reference) {
            plan.Links.push_back(ReadLink(*p, value, at));
            continue;
        }
        PlannedStep step = ReadStep(*p, value, at);
        const TPropertyRole leader = LeaderOf(p->Role);
        if (const auto it = lastLeader.find(leader); leader != TPropertyRole::Plain && it != lastLeader.end() && it->second > i) {
            held[leader].push_back(std::move(step));
            continue;
        }
        if (p->Role == TPropertyRole::Bounds)
            bounds.push_back(step);
        plan.Steps.push_back(std::move(step));
        if (const auto it = held.find(p->Role); it != held.end() && lastLeader[p->Role] == i) {
            for (auto& h : it->second)
                plan.Steps.push_back(std::move(h));
            held.erase(it);
        }
    }
    for (auto& b : bounds)
        plan.Steps.push_back(std::move(b));
}

namespace {

TComponent* FindOutside(const std::string& name, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    if (auto it = existing.find(name); it != existing.end() && it->second)
        return it->second;
    return owner ? owner->FindComponent(name) : nullptr;
}

} // namespace

bool IsA(const TComponent& c, std::string_view className)
{
    const TClassInfo* k = ClassOf(c);
    return k && k->Name == className;
}

namespace {

std::string ClassHint(std::string_view name)
{
    std::vector<std::string_view> names;
    for (const TClassInfo* k : PropertyClasses())
        names.push_back(k->Name);
    return values::NameHint(name, names, "", " or ");
}

ComponentPlan PlanComponent(const TJson& c, Place at, TComponent* owner, const std::map<std::string, TComponent*>& existing,
                            const std::map<std::string, const TClassInfo*>& earlier)
{
    if (!c.is_object())
        WrongType(at, "an object with \"name\", \"class\" and \"properties\"", c);
    for (const auto& [key, value] : c.items())
        if (key != "name" && key != "class" && key != "properties")
            Fail(At(at, key), "unknown key " + Quoted(key) + " (\"name\", \"class\", \"properties\")");
    if (!c.contains("name"))
        Fail(at, "the component has no \"name\"");
    if (!c["name"].is_string() || !IsIdentifier(c["name"].get_ref<const std::string&>()))
        Fail(At(at, "name"), "a component name is a string of letters, digits and '_', not starting with a digit");
    ComponentPlan plan;
    plan.Name = c["name"].get<std::string>();
    at.Component = plan.Name;
    plan.At = at;
    if (earlier.count(plan.Name))
        Fail(At(at, "name"), "the name " + Quoted(plan.Name) + " is given to two components");
    if (!c.contains("class"))
        Fail(at, "the component has no \"class\"");
    const TJson& cls = c["class"];
    if (!cls.is_string())
        WrongType(At(at, "class"), "a class name", cls);
    plan.Kind = FindClass(cls.get_ref<const std::string&>());
    if (!plan.Kind)
        {
        const std::string hint = ClassHint(cls.get_ref<const std::string&>());
        Fail(At(at, "class"), "unknown class " + Quoted(cls.get<std::string>()) + (hint.empty() ? "" : " (" + hint + ")"));
    }

    if (auto it = existing.find(plan.Name); it != existing.end() && it->second) {
        plan.Existing = it->second;
        if (ClassOf(*plan.Existing) != plan.Kind)
            Fail(At(at, "class"), "the existing component " + Quoted(plan.Name) + " is no " + std::string(plan.Kind->Name));
    } else if (owner && owner->FindComponent(plan.Name)) {
        Fail(At(at, "name"), "a component named " + Quoted(plan.Name) + " already exists");
    }
    if (c.contains("properties"))
        PlanProperties(plan, c["properties"], At(at, "properties"));
    return plan;
}

} // namespace

std::vector<ComponentPlan> PlanDescription(const TJson& doc, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    const Place top{};
    if (!doc.is_object())
        WrongType(top, "an object with \"components\"", doc);
    for (const auto& [key, value] : doc.items())
        if (key != "components")
            Fail(At(top, key), "unknown key " + Quoted(key) + " (only \"components\")");
    if (!doc.contains("components"))
        Fail(top, "the description has no \"components\"");
    const Place listAt = At(top, "components");
    const TJson& list = doc["components"];
    if (!list.is_array())
        WrongType(listAt, "an array of components", list);

    std::vector<ComponentPlan> plans;
    std::map<std::string, const TClassInfo*> classes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Place at = At(listAt, i);
        at.Component = "component " + std::to_string(i);
        plans.push_back(PlanComponent(list[i], at, owner, existing, classes));
        classes[plans.back().Name] = plans.back().Kind;
    }

    for (auto& plan : plans) {
        for (Link& link : plan.Links) {
            if (link.Target.empty())
                continue;
            const std::string_view wanted = link.Property->TargetClass;
            if (auto it = classes.find(link.Target); it != classes.end()) {
                if (it->second->Name != wanted)
                    Fail(link.At, Quoted(link.Target) + " is a " + std::string(it->second->Name) + ", not a " + std::string(wanted));
                continue;
            }
            link.Outside = FindOutside(link.Target, owner, existing);
            if (!link.Outside)
                Fail(link.At, "no component is named " + Quoted(link.Target));
            if (!IsA(*link.Outside, wanted))
                Fail(link.At, Quoted(link.Target) + " is not a " + std::string(wanted));
        }
    }
    return plans;
}

} // namespace dotlume::description
