#include "TestSupport.h"

#include "Dotlume/Description.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyValues.h"

namespace dotlume {
namespace {

// A component of a kind the core does not know: a lamp of some brightness that watches a display.
class TLamp : public TComponent {
public:
    using TComponent::TComponent;
    int Level() const { return level_; }
    void SetLevel(int v) { level_ = v; }
    TDotlume* Display() const { return display_; }
    void SetDisplay(TDotlume* v) { display_ = v; }

private:
    int level_ = 50;
    TDotlume* display_ = nullptr;
};

TPropertyInfo LevelProperty()
{
    TPropertyInfo p;
    p.Name = "Level";
    p.Min = 0;
    p.Max = 100;
    p.Default = 50;
    p.Get = [](const TComponent& c) -> TJson { return static_cast<const TLamp&>(c).Level(); };
    p.Read = [](const TJson& v) -> TPropertyWrite {
        const int level = static_cast<int>(values::ReadInt(v, {}, 0, 100));
        return [level](TComponent& c) { static_cast<TLamp&>(c).SetLevel(level); };
    };
    return p;
}

TPropertyInfo DisplayLink()
{
    TPropertyInfo p;
    p.Name = "Display";
    p.Kind = TPropertyKind::Reference;
    p.TargetClass = "TDotlume";
    p.Default = nullptr;
    p.Target = [](const TComponent& c) -> TComponent* { return static_cast<const TLamp&>(c).Display(); };
    p.Link = [](TComponent& c, TComponent* t) { static_cast<TLamp&>(c).SetDisplay(static_cast<TDotlume*>(t)); };
    p.Get = [](const TComponent& c) -> TJson {
        const TDotlume* d = static_cast<const TLamp&>(c).Display();
        return d ? TJson(d->Name()) : TJson(nullptr);
    };
    return p;
}

const TClassInfo& LampClass()
{
    static const TClassInfo k = [] {
        TClassInfo c;
        c.Name = "TLamp";
        c.Properties = {LevelProperty(), DisplayLink()};
        c.IsInstance = [](const TComponent& x) { return dynamic_cast<const TLamp*>(&x) != nullptr; };
        c.Create = [](TComponent* owner) -> TComponent* { return new TLamp(owner); };
        c.CreateStandIn = []() -> TComponent* { return new TLamp(nullptr); };
        return c;
    }();
    return k;
}

constexpr std::string_view kBoard = R"({"components": [
  {"name": "D", "class": "TDotlume", "properties": {"Lines": ["hi"]}},
  {"name": "L", "class": "TLamp", "properties": {"Display": "D", "Level": 80}},
  {"name": "A", "class": "TVEDIridozav", "properties": {}}]})";

class Registry : public PlatformTest {
protected:
    std::string LoadError(std::string_view text)
    {
        try {
            LoadDescription(text, &owner);
        } catch (const EDescriptionError& e) {
            return e.what();
        }
        return "loaded";
    }

    TComponent owner{nullptr};
    TClassRegistration lamp{LampClass()};
};

TEST_F(Registry, ARegisteredClassIsKnownBesideTheBuiltInOnes)
{
    const auto classes = PropertyClasses();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0], &DisplayClass());
    EXPECT_EQ(classes[1], &AnimatorClass());
    EXPECT_EQ(classes[2], &LampClass());
    EXPECT_EQ(FindClass("TLamp"), &LampClass());
    const TLamp l(nullptr);
    EXPECT_EQ(ClassOf(l), &LampClass());
    EXPECT_EQ(ClassOf(TDotlume(nullptr)), &DisplayClass());
}

TEST_F(Registry, DescriptionsLoadLinkAndSaveARegisteredClass)
{
    const auto loaded = LoadDescription(kBoard, &owner);
    ASSERT_EQ(loaded.size(), 3u);
    const auto& lampObject = dynamic_cast<const TLamp&>(*loaded[1]);
    EXPECT_EQ(lampObject.Level(), 80);
    EXPECT_EQ(lampObject.Display(), loaded[0]);

    const TJson saved = TJson::parse(SaveDescription({loaded[1]}));
    EXPECT_EQ(saved["components"][0], TJson::parse(R"({"name": "L", "class": "TLamp",
        "properties": {"Level": 80, "Display": "D"}})"));

    SetDescribedProperty(*loaded[1], "Level", "7");
    EXPECT_EQ(lampObject.Level(), 7);
    SetDescribedProperty(*loaded[1], "Display", "null");
    EXPECT_EQ(lampObject.Display(), nullptr);
}

TEST_F(Registry, ReferencesAndValuesOfARegisteredClassAreChecked)
{
    const std::string lampTo = R"({"components": [{"name": "A", "class": "TVEDIridozav", "properties": {}},
        {"name": "L", "class": "TLamp", "properties": {"Display": "A"}}]})";
    EXPECT_EQ(LoadError(lampTo), "L.Display: \"A\" is a TVEDIridozav, not a TDotlume (at /components/1/properties/Display)");
    EXPECT_EQ(LoadError(R"({"components": [{"name": "L", "class": "TLamp", "properties": {"Level": 101}}]})"),
              "L.Level: value 101 is out of range 0 to 100 (at /components/0/properties/Level)");
    EXPECT_EQ(LoadError(R"({"components": [{"name": "L", "class": "TLamp", "properties": {"Colour": 1}}]})"),
              "L.Colour: unknown property \"Colour\" of TLamp (Level, Display) (at /components/0/properties/Colour)");
    EXPECT_EQ(owner.ComponentCount(), 0);

    TDotlume display(&owner);
    display.SetName("D");
    TLamp l(&owner);
    l.SetName("L");
    EXPECT_THROW(SetDescribedProperty(display, "VEDIridozav", R"("L")"), EDescriptionError);
    SetDescribedProperty(l, "Display", R"("D")");
    EXPECT_EQ(l.Display(), &display);
}

TEST_F(Registry, AClassIsRegisteredOnceByNameAndWhileItsRegistrarLives)
{
    EXPECT_NO_THROW(RegisterClass(LampClass())); // the same table again
    TClassInfo twin = LampClass();
    EXPECT_THROW(RegisterClass(twin), EClassRegistration);
    twin.Name = "T Lamp";
    EXPECT_THROW(RegisterClass(twin), EClassRegistration);
    twin.Name = "TOtherLamp";
    twin.Create = nullptr;
    EXPECT_THROW(RegisterClass(twin), EClassRegistration);
    EXPECT_EQ(PropertyClasses().size(), 3u);

    twin.Create = LampClass().Create;
    {
        const TClassRegistration other{twin};
        EXPECT_EQ(FindClass("TOtherLamp"), &twin);
        // The first registered that takes a component is its class.
        EXPECT_EQ(ClassOf(TLamp(nullptr)), &LampClass());
    }
    EXPECT_EQ(FindClass("TOtherLamp"), nullptr);

    UnregisterClass(DisplayClass()); // built in: stays
    UnregisterClass(LampClass());
    EXPECT_EQ(FindClass("TLamp"), nullptr);
    EXPECT_EQ(FindClass("TDotlume"), &DisplayClass());
    EXPECT_EQ(LoadError(R"({"components": [{"name": "L", "class": "TLamp", "properties": {}}]})"),
              "L: unknown class \"TLamp\" (TDotlume or TVEDIridozav) (at /components/0/class)");
    RegisterClass(LampClass()); // for the fixture's registrar to end
}

} // namespace
} // namespace dotlume
