// Loading and saving the component description, through the property tables.
//
// A load runs in three passes, so that bad input changes nothing:
//   1. plan: the text is parsed and every value is checked and turned into a step (a write that
//      calls the ordinary setters), without touching any component;
//   2. rehearse: the steps run on temporary components (copies of the existing ones), which
//      catches what only the setters themselves can refuse;
//   3. apply: the steps run on the real components, the links to other components last.
//
// Two orders differ from the written one, because the setters would otherwise lose values:
// - PixelWidth and PixelHeight written before PixelSize are applied right after it (the
//   setters ignore them unless PixelSize is pixCustom);
// - CurrentLine written before Code is applied right after it (it is clamped to the script);
// Left, Top, Width and Height are applied where written and once more after the component's
// last property, since every paint in between fits the size to the dot grid of the moment.
// The table gives each property its role in this.

#include "Dotlume/Description.h"

#include <memory>
#include <optional>
#include <set>

#include "Dotlume/DescriptionPlan.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyValues.h"
#include "Platform/Encoding.h"

namespace dotlume {

namespace {

using namespace description;
using values::Quoted;

// Runs a step; an error of a setter is reported at the step's place.
void RunStep(const PlannedStep& s, TComponent& c)
{
    try {
        s.Run(c);
    } catch (const EDescriptionError&) {
        throw;
    } catch (const std::exception& e) {
        Fail(s.At, e.what());
    }
}

void RunLinks(const ComponentPlan& plan, TComponent& c, const std::map<std::string, TComponent*>& byName)
{
    for (const Link& link : plan.Links) {
        TComponent* target = nullptr;
        if (!link.Target.empty()) {
            auto it = byName.find(link.Target);
            target = it != byName.end() ? it->second : link.Outside;
        }
        try {
            link.Property->Link(c, target);
        } catch (const std::exception& e) {
            Fail(link.At, e.what());
        }
    }
}

// Gives a rehearsal copy the state of the real component: the real one saved through the table
// and loaded into the copy, so the copy holds every property the table knows. Links are copied
// as they stand: a linked display paints through its animator's state no differently, and the
// copy lets go of the link when it is destroyed.
void CopyState(const ComponentPlan& plan, TComponent& to)
{
    const TComponent& from = *plan.Existing;
    TJson props = TJson::object();
    for (const auto& p : plan.Kind->Properties) {
        if (!p.Stored || p.Kind == TPropertyKind::Reference)
            continue;
        try {
            props[std::string(p.Name)] = p.Get(from);
        } catch (const EPropertyValue& e) {
            Fail({plan.Name, std::string(p.Name), plan.At.Where}, e);
        }
    }
    ComponentPlan copy;
    copy.Kind = plan.Kind;
    PlanProperties(copy, props, plan.At);
    for (const auto& s : copy.Steps)
        RunStep(s, to);
    for (const auto& p : plan.Kind->Properties)
        if (p.Kind == TPropertyKind::Reference)
            p.Link(to, p.Target(from));
}

// Runs every step on temporary components; throws what the real run would meet.
void Rehearse(const std::vector<ComponentPlan>& plans)
{
    std::vector<std::unique_ptr<TComponent>> temps;
    std::map<std::string, TComponent*> byName;
    for (const auto& plan : plans) {
        try {
            temps.emplace_back(plan.Kind->Create(nullptr));
            if (plan.Existing)
                CopyState(plan, *temps.back());
        } catch (const EDescriptionError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(plan.At, e.what());
        }
        byName[plan.Name] = temps.back().get();
        for (const auto& s : plan.Steps)
            RunStep(s, *temps.back());
    }
    for (std::size_t i = 0; i < plans.size(); ++i)
        RunLinks(plans[i], *temps[i], byName);
}

std::vector<TComponent*> Apply(const std::vector<ComponentPlan>& plans, TComponent* owner)
{
    std::vector<TComponent*> result, created;
    std::map<std::string, TComponent*> byName;
    try {
        for (const auto& plan : plans) {
            TComponent* c = plan.Existing;
            if (!c) {
                c = plan.Kind->Create(owner);
                created.push_back(c);
                c->SetName(plan.Name);
            }
            result.push_back(c);
            byName[plan.Name] = c;
            for (const auto& s : plan.Steps)
                RunStep(s, *c);
        }
        for (std::size_t i = 0; i < plans.size(); ++i)
            RunLinks(plans[i], *result[i], byName);
    } catch (const std::exception& e) {
        // Only what the rehearsal could not foresee (memory running out) gets here.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            delete *it;
        if (dynamic_cast<const EDescriptionError*>(&e))
            throw;
        throw EDescriptionError(std::string("description: ") + e.what());
    }
    return result;
}

TJson SaveComponent(const TComponent& c, const TClassInfo& k)
{
    TJson props = TJson::object();
    for (const auto& p : k.Properties) {
        if (!p.Stored)
            continue;
        TJson v;
        try {
            v = p.Get(c);
        } catch (const EPropertyValue& e) {
            throw EDescriptionError(c.Name() + "." + std::string(p.Name) + ": " + e.what());
        }
        if (p.SavedWhenDefault || v != p.Default)
            props[std::string(p.Name)] = std::move(v);
    }
    TJson o = TJson::object();
    o["name"] = c.Name();
    o["class"] = std::string(k.Name);
    o["properties"] = std::move(props);
    return o;
}

} // namespace

std::vector<TComponent*> LoadDescription(std::string_view text, TComponent* owner, const std::map<std::string, TComponent*>& existing)
{
    const TJson doc = Parse(text, Place{}, true);
    const std::vector<ComponentPlan> plans = PlanDescription(doc, owner, existing);
    // The rehearsal meets what the real run meets only on the same services.
    const TServicesScope scope(owner ? owner->SharedServices() : SharedCurrentServices());
    Rehearse(plans);
    return Apply(plans, owner);
}

std::string SaveDescription(const std::vector<const TComponent*>& components)
{
    TJson list = TJson::array();
    std::set<std::string> names;
    for (const TComponent* c : components) {
        if (!c)
            throw EDescriptionError("description: a component to save is missing");
        const TClassInfo* k = ClassOf(*c);
        if (!k)
            throw EDescriptionError("description: " + (c->Name().empty() ? std::string("a component") : c->Name()) +
                                    " is neither a TDotlume nor a TVEDIridozav");
        if (!IsIdentifier(c->Name()))
            throw EDescriptionError("description: a " + std::string(k->Name) + " without a usable name (" +
                                    Quoted(Utf8FromLatin1(c->Name())) + ") cannot be saved");
        if (!names.insert(c->Name()).second)
            throw EDescriptionError("description: two components to save are named " + Quoted(c->Name()));
        list.push_back(SaveComponent(*c, *k));
    }
    TJson doc = TJson::object();
    doc["components"] = std::move(list);
    return doc.dump(2) + "\n";
}

void SetDescribedProperty(TComponent& component, std::string_view property, std::string_view jsonValue)
{
    const Place at{component.Name(), std::string(property), "/" + values::PointerToken(property)};
    const TClassInfo* k = ClassOf(component);
    if (!k)
        Fail(at, "the component is neither a TDotlume nor a TVEDIridozav");
    const TPropertyInfo* p = FindStored(*k, property);
    if (!p)
        UnknownProperty(at, *k, property);
    const TJson value = Parse(jsonValue, at, false);

    ComponentPlan plan;
    plan.Name = component.Name();
    plan.Kind = k;
    plan.At = at;
    plan.Existing = &component;
    if (p->Kind == TPropertyKind::Reference) {
        Link link{at, p, {}, nullptr};
        if (!value.is_null()) {
            link.Target = ReadName(value, at);
            link.Outside = component.Owner() ? component.Owner()->FindComponent(link.Target) : nullptr;
            if (!link.Outside)
                Fail(at, "no component is named " + Quoted(link.Target));
            if (!IsA(*link.Outside, p->TargetClass))
                Fail(at, Quoted(link.Target) + " is not a " + std::string(p->TargetClass));
        }
        plan.Links.push_back(link);
    } else {
        plan.Steps.push_back(ReadStep(*p, value, at));
    }
    const std::vector<ComponentPlan> plans{plan};
    const TServicesScope scope(component);
    Rehearse(plans);
    if (!plan.Links.empty())
        RunLinks(plan, component, {});
    else
        RunStep(plan.Steps.front(), component);
}

} // namespace dotlume
