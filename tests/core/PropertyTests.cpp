#include "TestSupport.h"

#include <set>

#include "Dotlume/Description.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyValues.h"

namespace dotlume {
namespace {

// The component every reference of the round trip points at, one per target class.
std::string TargetName(std::string_view className) { return "Target" + std::string(className); }

// A value of the property's kind that differs from its default, made from the table alone.
TJson OtherValue(const TPropertyInfo& p)
{
    switch (p.Kind) {
    case TPropertyKind::Integer: {
        const std::int64_t d = p.Default.get<std::int64_t>();
        return d < p.Max ? d + 1 : d - 1;
    }
    case TPropertyKind::Boolean: return !p.Default.get<bool>();
    case TPropertyKind::Enumeration:
        for (std::string_view name : p.ValueNames)
            if (name != p.Default.get<std::string>())
                return std::string(name);
        break;
    case TPropertyKind::Set: {
        TJson all = TJson::array();
        for (std::string_view name : p.ValueNames)
            all.push_back(std::string(name));
        return all;
    }
    case TPropertyKind::Color: return p.Default == TJson("clRed") ? "clBlue" : "clRed";
    case TPropertyKind::Font:
        return TJson::parse(R"({"Name": "Courier New", "Height": -13, "Color": 1193046, "Style": ["fsBold", "fsStrikeOut"],
                                "Charset": "ANSI_CHARSET", "Pitch": "fpFixed"})");
    case TPropertyKind::Strings: return TJson::array({"caf\u00e9", "[HorzScroll(1); ]", "\u00ff"});
    case TPropertyKind::Bitmap: return TJson::parse(R"({"Rows": ["#..", ".#.", "..#", "##."]})");
    case TPropertyKind::Reference: return TargetName(p.TargetClass);
    case TPropertyKind::Text: return "na\u00efve";
    }
    ADD_FAILURE() << p.Name << ": no other value";
    return p.Default;
}

class PropertyTable : public PlatformTest {
protected:
    TComponent owner{nullptr};
};

TEST_F(PropertyTable, NamesAreUniqueAndEachKindCarriesWhatItNeeds)
{
    for (const TClassInfo* k : PropertyClasses()) {
        std::set<std::string_view> names;
        for (const TPropertyInfo& p : k->Properties) {
            SCOPED_TRACE(std::string(k->Name) + "." + std::string(p.Name));
            EXPECT_TRUE(names.insert(p.Name).second);
            EXPECT_EQ(FindProperty(*k, p.Name), &p);
            EXPECT_TRUE(p.Get);
            if (p.Kind == TPropertyKind::Reference) {
                EXPECT_TRUE(p.Target && p.Link);
                EXPECT_NE(FindClass(p.TargetClass), nullptr);
            } else {
                EXPECT_TRUE(p.Read);
            }
            if (p.Kind == TPropertyKind::Integer) {
                EXPECT_LE(p.Min, p.Max);
            }
            if (p.Kind == TPropertyKind::Enumeration || p.Kind == TPropertyKind::Set) {
                EXPECT_FALSE(p.ValueNames.empty());
            }
        }
    }
}

// A new component holds the defaults the table states, so the table and the constructors agree.
TEST_F(PropertyTable, NewComponentsHoldTheTablesDefaults)
{
    for (const TClassInfo* k : PropertyClasses()) {
        std::unique_ptr<TComponent> c(k->Create(nullptr));
        EXPECT_EQ(ClassOf(*c), k);
        for (const TPropertyInfo& p : k->Properties)
            EXPECT_EQ(GetProperty(*c, p), p.Default) << k->Name << "." << p.Name;
    }
}

// The loader tries changes out on stand-ins: one takes every value as a new component does and
// reads back the same, but a display keeps the small surface it was built with.
TEST_F(PropertyTable, StandInsTakeEveryValueAsANewComponentDoesButHoldNoSurface)
{
    for (const TClassInfo* k : PropertyClasses()) {
        std::unique_ptr<TComponent> real(k->Create(nullptr)), standIn(k->CreateStandIn());
        EXPECT_EQ(ClassOf(*standIn), k);
        EXPECT_EQ(standIn->Owner(), nullptr);
        for (const TPropertyInfo& p : k->Properties) {
            if (!p.Stored || p.Kind == TPropertyKind::Reference)
                continue;
            SetProperty(*real, p, OtherValue(p));
            SetProperty(*standIn, p, OtherValue(p));
        }
        for (const TPropertyInfo& p : k->Properties)
            EXPECT_EQ(GetProperty(*standIn, p), GetProperty(*real, p)) << k->Name << "." << p.Name;
    }
    TDotlume real(nullptr);
    std::unique_ptr<TComponent> standIn(DisplayClass().CreateStandIn());
    auto& d = dynamic_cast<TDotlume&>(*standIn);
    for (TDotlume* c : {&real, &d}) {
        c->SetBounds(0, 0, 4000, 3000);
        c->Paint();
    }
    EXPECT_EQ(d.Width(), real.Width());
    EXPECT_EQ(d.DotColumns(), real.DotColumns());
    EXPECT_EQ(real.Surface().Width(), real.Width());
    EXPECT_LT(d.Surface().Width() * d.Surface().Height(), 200 * 100);
}

// Every stored property of the table takes a value other than its default, keeps it through
// save and load, and reads back equal. A property whose getter, setter, reader or writer do not
// match fails here; so does one the loader's order would lose.
TEST_F(PropertyTable, EveryStoredPropertyRoundTripsThroughTheDescription)
{
    TJson components = TJson::array();
    for (const TClassInfo* k : PropertyClasses()) {
        TJson props = TJson::object();
        for (const TPropertyInfo& p : k->Properties)
            if (p.Stored)
                props[std::string(p.Name)] = OtherValue(p);
        components.push_back({{"name", "All" + std::string(k->Name)}, {"class", std::string(k->Name)}, {"properties", props}});
        components.push_back({{"name", TargetName(k->Name)}, {"class", std::string(k->Name)}, {"properties", TJson::object()}});
    }
    const std::string text = TJson({{"components", components}}).dump();
    const auto loaded = LoadDescription(text, &owner);
    std::vector<const TComponent*> all(loaded.begin(), loaded.end());
    const std::string saved = SaveDescription(all);

    TComponent other(nullptr);
    const auto again = LoadDescription(saved, &other);
    ASSERT_EQ(again.size(), loaded.size());
    for (std::size_t i = 0; i < loaded.size(); i += 2) {
        const TClassInfo& k = *ClassOf(*loaded[i]);
        for (const TPropertyInfo& p : k.Properties) {
            if (!p.Stored)
                continue;
            SCOPED_TRACE(std::string(k.Name) + "." + std::string(p.Name));
            const TJson got = GetProperty(*loaded[i], p);
            EXPECT_EQ(got, OtherValue(p));
            EXPECT_EQ(GetProperty(*again[i], p), got);
        }
    }
    std::vector<const TComponent*> reloaded(again.begin(), again.end());
    EXPECT_EQ(SaveDescription(reloaded), saved);
}

TEST_F(PropertyTable, SetAndGetWorkOnTheComponentAlone)
{
    auto* d = new TDotlume(&owner);
    auto* a = new TVEDIridozav(&owner);
    a->SetName("Wave");
    const auto& display = DisplayClass();
    SetProperty(*d, *FindProperty(display, "PixelShape"), "psRound");
    SetProperty(*d, *FindProperty(display, "Font"), TJson::parse(R"({"Style": ["fsItalic"]})"));
    SetProperty(*d, *FindProperty(display, "VEDIridozav"), "Wave");
    EXPECT_EQ(d->PixelShape(), psRound);
    EXPECT_EQ(d->Font().Style(), TFontStyles{fsItalic});
    EXPECT_EQ(d->VEDIridozav(), a);
    EXPECT_EQ(GetProperty(*d, *FindProperty(display, "VEDIridozav")), "Wave");

    // A bad value raises before the setter runs, and says where inside the value it is.
    const struct {
        const char* Property;
        TJson Value;
        std::string Message;
    } bad[] = {
        {"PixelShape", "psOval", "unknown value \"psOval\" (one of psSquare, psRound)"},
        {"Intensity", 128, "value 128 is out of range -128 to 127"},
        {"Font", TJson::parse(R"({"Color": "clMauve"})"), "unknown colour \"clMauve\""},
        {"Lines", TJson::array({"ok", 5}), "expected a string, got an integer (at /1)"},
        {"VEDIridozav", "Nobody", "no component is named \"Nobody\""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Property);
        try {
            SetProperty(*d, *FindProperty(display, c.Property), c.Value);
            ADD_FAILURE() << "accepted";
        } catch (const EPropertyValue& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(d->PixelShape(), psRound);
    EXPECT_EQ(d->VEDIridozav(), a);
}

// Refuses one interval only, as a service out of timers would.
class RefusingTimers : public ITimerService {
public:
    explicit RefusingTimers(std::uint32_t refused) : refused_(refused) {}
    void Arm(TTimer&, std::uint32_t ms) override
    {
        if (ms == refused_)
            throw EOutOfResources("no timer of " + std::to_string(ms) + " ms left");
    }
    void Disarm(TTimer&) override {}

private:
    std::uint32_t refused_;
};

// The rehearsal copy carries the existing component's state: enabling the animation of a
// display whose delay is 100 fails in the rehearsal as it would for real, and nothing changes.
// A copy without the delay would arm 251 ms there, pass, and the real display would fail half
// changed.
TEST_F(PropertyTable, RehearsalMeetsTheExistingStateThatOnlyASetterChecks)
{
    owner.Services().SetTimerService(std::make_shared<RefusingTimers>(100));
    auto* d = new TDotlume(&owner); // its timer arms on the refusing service too
    d->SetName("D");
    d->SetAnimationDelay(100);
    try {
        LoadDescription(R"({"components": [{"name": "D", "class": "TDotlume", "properties": {
                            "Color": "clRed", "AnimationEnabled": true}}]})",
                        &owner, {{"D", d}});
        ADD_FAILURE() << "loaded";
    } catch (const EDescriptionError& e) {
        EXPECT_STREQ(e.what(), "D.AnimationEnabled: no timer of 100 ms left (at /components/0/properties/AnimationEnabled)");
    }
    EXPECT_THROW(SetDescribedProperty(*d, "AnimationEnabled", "true"), EDescriptionError);
    EXPECT_FALSE(d->AnimationEnabled());
    EXPECT_EQ(d->Color(), clInactiveBorder);
    delete d;
}


// Every front end reads a colour through this one reader: names, numbers 0x00BBGGRR (as an
// integer or its text) and "#RRGGBB" give the same colour; a bad one says how to write it.
TEST(ColorValues, EverySpellingOfAColourReadsAlike)
{
    const struct {
        TJson Value;
        TColor Expected;
    } good[] = {
        {"clRed", clRed},       {255u, clRed},          {"0x000000FF", clRed},     {"#FF0000", clRed},
        {"#00ff00", clLime},    {"0x00FF00", clLime},  {0x00FF0000u, clBlue},      {"#0000FF", clBlue},
        {"clBtnFace", clBtnFace}, {"0x8000000F", clBtnFace}, {"#102030", RGB(0x10, 0x20, 0x30)},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.Value.dump());
        EXPECT_EQ(values::ReadColor(c.Value, "/C"), c.Expected);
    }
    const struct {
        TJson Value;
        std::string Message;
    } bad[] = {
        {"#12345", "bad colour \"#12345\" (#RRGGBB is six hexadecimal digits after the #) (at /C)"},
        {"#GG0000", "#RRGGBB is six hexadecimal digits"},
        {"0x1000000", "plain colours run from 0 to 0x00FFFFFF"},
        {"0x", "bad colour \"0x\""},
        {"clread", "unknown colour \"clread\" (did you mean \"clRed\"?)"},
        {"mauve", "unknown colour \"mauve\" (a name such as \"clLime\", \"#RRGGBB\" or a number 0x00BBGGRR)"},
        {-1, "bad colour -1"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Value.dump());
        try {
            values::ReadColor(c.Value, "/C");
            ADD_FAILURE() << "accepted";
        } catch (const EPropertyValue& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
}

// A misspelt name gets the one or two near it, never the whole list; a far one gets a short
// list only.
TEST(NameHints, SuggestTheNearNamesOnly)
{
    const std::vector<std::string_view> names{"PixelOff", "PixelOn", "PixelSize", "Top", "Left", "Lines"};
    const struct {
        std::string_view Name;
        std::string Hint;
    } cases[] = {
        {"pixeloff", "did you mean \"PixelOff\"?"},       // case only
        {"Tpo", "did you mean \"Top\"?"},                 // a swap
        {"PixelOf", "did you mean \"PixelOff\" or \"PixelOn\"?"},
        {"Line", "did you mean \"Lines\"?"},
        {"Colour", "one of PixelOff, PixelOn, PixelSize, Top, Left, Lines"},
        {"", "one of PixelOff, PixelOn, PixelSize, Top, Left, Lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(values::NameHint(c.Name, names), c.Hint);
    }
    // Of many names, a far one is told no list.
    std::vector<std::string> many;
    for (int i = 0; i < 21; ++i)
        many.push_back("Property" + std::to_string(i));
    const std::vector<std::string_view> views(many.begin(), many.end());
    EXPECT_EQ(values::NameHint("Colour", views), "");
    EXPECT_EQ(values::NameHint("Propety12", views), "did you mean \"Property12\"?");
    EXPECT_EQ(values::NameHint("Property1O", views), ""); // ten as near as each other
}

} // namespace
} // namespace dotlume
