// Loading and saving the component description, through the property tables.
//
// A load runs in three passes, so that bad input changes nothing:
//   1. plan: the text is parsed and every value is checked and turned into a step (a write that
//      calls the ordinary setters), without touching any component;
//   2. rehearse: the steps run on stand-ins (new ones, or in the state of the existing ones),
//      which catches what only the setters themselves can refuse. A stand-in shows nothing, so
//      it holds no surface, and only one at a time is alive besides those that links point at;
//   3. apply: the steps run on the real components, the links to other components last. What
//      fails here (memory running out) takes the new components away and gives the existing
//      ones back the state they had.
//
// Two orders differ from the written one, because the setters would otherwise lose values:
// - PixelWidth and PixelHeight written before PixelSize are applied right after it (the
//   setters ignore them unless PixelSize is pixCustom);
// - CurrentLine written before Code is applied right after it (it is clamped to the script);
// Left, Top, Width and Height are applied where written and once more after the component's
// last property, since every paint in between fits the size to the dot grid of the moment.
// The table gives each property its role in this.

#include "Dotlume/ImageLoader.h"
#include "Dotlume/Description.h"

#include <memory>
#include <new>
#include <set>

#include "Dotlume/DescriptionPlan.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyValues.h"
#include "Platform/Encoding.h"

namespace dotlume {

namespace {

using namespace description;
using values::Quoted;

// What a component of its class and size is short of memory for.
std::string NoMemory(const TComponent* c, const std::string& what)
{
    std::string m = "not enough memory " + what;
    if (const auto* control = dynamic_cast<const TControl*>(c))
        m += ", on a display of " + std::to_string(control->Width()) + " by " + std::to_string(control->Height()) +
             " pixels";
    return m;
}

// Runs work; what it raises is reported at the place, memory running out as such.
template <typename Work>
void Guarded(const Place& at, const TComponent* c, const std::string& what, Work&& work)
{
    try {
        work();
    } catch (const EDescriptionError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Fail(at, NoMemory(c, what));
    } catch (const std::exception& e) {
        Fail(at, e.what());
    }
}

// Runs a step; an error of a setter is reported at the step's place.
void RunStep(const PlannedStep& s, TComponent& c)
{
    Guarded(s.At, &c, "for the value", [&] { s.Run(c); });
}

void RunLinks(const ComponentPlan& plan, TComponent& c, const std::map<std::string, TComponent*>& byName)
{
    for (const Link& link : plan.Links) {
        TComponent* target = nullptr;
        if (!link.Target.empty()) {
            auto it = byName.find(link.Target);
            target = it != byName.end() ? it->second : link.Outside;
        }
        Guarded(link.At, &c, "for the link", [&] { link.Property->Link(c, target); });
    }
}

// The state of a component as the table knows it: its stored values, and what it links to.
struct TState {
    TJson Values = TJson::object();
    std::vector<std::pair<const TPropertyInfo*, TComponent*>> Links;
};

TState StateOf(const ComponentPlan& plan, const TComponent& c)
{
    TState state;
    for (const auto& p : plan.Kind->Properties) {
        if (!p.Stored)
            continue;
        if (p.Kind == TPropertyKind::Reference) {
            state.Links.emplace_back(&p, p.Target(c));
            continue;
        }
        try {
            state.Values[std::string(p.Name)] = p.Get(c);
        } catch (const EPropertyValue& e) {
            Fail({plan.Name, std::string(p.Name), plan.At.Where}, e);
        }
    }
    return state;
}

// Gives a component a state: its values loaded through the table, then its links. Links are
// copied as they stand: a linked display paints through its animator's state no differently,
// and a rehearsal copy lets go of the link when it is destroyed.
void SetState(const ComponentPlan& plan, const TState& state, TComponent& to)
{
    ComponentPlan copy;
    copy.Name = plan.Name;
    copy.Kind = plan.Kind;
    PlanProperties(copy, state.Values, plan.At);
    for (const auto& s : copy.Steps)
        s.Run(to);
    for (const auto& [p, target] : state.Links)
        p->Link(to, target);
}

// A stand-in for the component of a plan: a new one, or one in the state of the existing one.
std::unique_ptr<TComponent> StandIn(const ComponentPlan& plan)
{
    std::unique_ptr<TComponent> c;
    Guarded(plan.At, plan.Existing, "to try the component out", [&] {
        c.reset(plan.Kind->CreateStandIn());
        if (plan.Existing)
            SetState(plan, StateOf(plan, *plan.Existing), *c);
    });
    return c;
}

void RunSteps(const ComponentPlan& plan, TComponent& c)
{
    for (const auto& s : plan.Steps)
        RunStep(s, c);
}

// Runs every step on stand-ins; throws what the real run would meet. Only the stand-ins that
// links point at are kept to the end; every other one is dropped once its steps and links have
// run, so that the rehearsal holds one of them at a time. Links run after every step of the
// components they point at, as in the real run.
void Rehearse(const std::vector<ComponentPlan>& plans)
{
    std::set<std::string> targets;
    for (const auto& plan : plans)
        for (const Link& link : plan.Links)
            if (!link.Target.empty())
                targets.insert(link.Target);
    std::vector<std::pair<const ComponentPlan*, std::unique_ptr<TComponent>>> kept;
    std::map<std::string, TComponent*> byName;
    for (const auto& plan : plans) {
        if (!targets.count(plan.Name))
            continue;
        auto c = StandIn(plan);
        RunSteps(plan, *c);
        byName[plan.Name] = c.get();
        kept.emplace_back(&plan, std::move(c));
    }
    for (const auto& plan : plans) {
        if (targets.count(plan.Name))
            continue;
        const auto c = StandIn(plan);
        RunSteps(plan, *c);
        RunLinks(plan, *c, byName);
    }
    for (const auto& [plan, c] : kept)
        RunLinks(*plan, *c, byName);
}

std::vector<TComponent*> Apply(const std::vector<ComponentPlan>& plans, TComponent* owner)
{
    // Only what the rehearsal could not foresee fails here: memory running out, mostly, since
    // the stand-ins hold no surface. The existing components get back the state they had.
    std::vector<std::pair<const ComponentPlan*, TState>> before;
    for (const auto& plan : plans)
        if (plan.Existing)
            Guarded(plan.At, plan.Existing, "to keep the component's state", [&] {
                before.emplace_back(&plan, StateOf(plan, *plan.Existing));
            });
    std::vector<TComponent*> result, created;
    // Room for all, so that no component is created without being noted.
    result.reserve(plans.size());
    created.reserve(plans.size());
    std::map<std::string, TComponent*> byName;
    try {
        for (const auto& plan : plans) {
            TComponent* c = plan.Existing;
            if (!c) {
                Guarded(plan.At, nullptr, "for a new " + std::string(plan.Kind->Name), [&] {
                    c = plan.Kind->Create(owner);
                    created.push_back(c);
                    c->SetName(plan.Name);
                });
            }
            result.push_back(c);
            byName[plan.Name] = c;
            RunSteps(plan, *c);
        }
        for (std::size_t i = 0; i < plans.size(); ++i)
            RunLinks(plans[i], *result[i], byName);
    } catch (...) {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            delete *it;
        for (const auto& [plan, state] : before) {
            try {
                SetState(*plan, state, *plan->Existing);
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
        throw;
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

std::vector<TComponent*> LoadDescription(std::string_view text, TComponent* owner, const std::map<std::string, TComponent*>& existing,
                                         const std::string& folder)
{
    const TImageFolderScope pictures(folder);
    try {
        // The parsed text goes once the plans hold what it says.
        const std::vector<ComponentPlan> plans = PlanDescription(Parse(text, Place{}, true), owner, existing);
        // The rehearsal meets what the real run meets only on the same services.
        const TServicesScope scope(owner ? owner->SharedServices() : SharedCurrentServices());
        Rehearse(plans);
        return Apply(plans, owner);
    } catch (const EDescriptionError& e) {
        if (!e.Place().HasPointer || e.Line() > 0)
            throw;
        // A value's place in the text, for an editor to go to.
        TDescriptionPlace place = e.Place();
        const TTextPlace at = PlaceOfPointer(text, place.Pointer);
        place.Line = at.Line;
        place.Column = at.Column;
        throw EDescriptionError(e.what(), std::move(place));
    } catch (const std::bad_alloc&) {
        throw EDescriptionError("description: not enough memory to load it");
    }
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
    Apply(plans, component.Owner());
}

} // namespace dotlume
