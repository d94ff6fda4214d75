#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "Dotlume/Description.h"

namespace dotlume {
namespace {

std::string DemoDescription()
{
    const auto path = std::filesystem::path(DOTLUME_SOURCE_DIR) / "Main/Form1.json";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A description of one component.
std::string One(const std::string& name, const std::string& cls, const std::string& properties)
{
    return R"({"components": [{"name": ")" + name + R"(", "class": ")" + cls + R"(", "properties": {)" +
           properties + "}}]}";
}

std::string Display(const std::string& properties) { return One("D", "TDotlume", properties); }

class Description : public PlatformTest {
protected:
    std::vector<const TComponent*> All() const
    {
        std::vector<const TComponent*> list;
        for (int i = 0; i < owner.ComponentCount(); ++i)
            list.push_back(owner.Components(i));
        return list;
    }
    TDotlume& LoadDisplay(const std::string& properties, const std::string& name = "D")
    {
        return dynamic_cast<TDotlume&>(*LoadDescription(One(name, "TDotlume", properties), &owner).at(0));
    }

    TComponent owner{nullptr};
};

TEST_F(Description, DemoLoadsTheStoredDisplayAndItsSixAnimators)
{
    const auto loaded = LoadDescription(DemoDescription(), &owner);
    ASSERT_EQ(loaded.size(), 7u);
    const std::vector<std::pair<std::string, int>> animators = {
        {"CycleVEDIridozav", 16}, {"WaveVEDIridozav", 12}, {"FlashVEDIridozav", 2},
        {"GravityVEDIridozav", 22}, {"ScrollVEDIridozav", 1}, {"VEDIridozav1", 14}};
    for (std::size_t i = 0; i < animators.size(); ++i) {
        auto* a = dynamic_cast<TVEDIridozav*>(loaded[i + 1]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Name(), animators[i].first);
        EXPECT_EQ(a->Code().Count(), animators[i].second);
        EXPECT_EQ(a->CodeErrorFound(), a->Name() == "VEDIridozav1");
        EXPECT_EQ(a->CurrentLine(), 0);
        EXPECT_EQ(a->Owner(), &owner);
    }

    auto* d = dynamic_cast<TDotlume*>(loaded[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Name(), "Dotlume1");
    EXPECT_EQ(d->Left(), 4);
    EXPECT_EQ(d->Top(), 144);
    EXPECT_EQ(d->Width(), 755);
    EXPECT_EQ(d->Height(), 215);
    EXPECT_EQ(d->DotColumns(), 250);
    EXPECT_EQ(d->DotRows(), 70);
    EXPECT_EQ(d->AnimationDelay(), 51u);
    EXPECT_TRUE(d->AnimationRepeating());
    EXPECT_FALSE(d->AnimationEnabled());
    EXPECT_FALSE(d->AnimationTimer().Armed());
    EXPECT_EQ(d->BitmapCopyMode(), cmTransparent);
    EXPECT_EQ(d->Color(), clBlack);
    EXPECT_EQ(d->DisplayMode(), dmBoth);
    EXPECT_EQ(d->Font().Name(), "Arial");
    EXPECT_EQ(d->Font().Height(), -11);
    EXPECT_EQ(d->Font().Size(), 8);
    EXPECT_EQ(d->Font().Color(), clLime);
    EXPECT_EQ(d->Font().Charset(), ANSI_CHARSET);
    EXPECT_EQ(d->LinesAnimMode(), amStatic);
    EXPECT_EQ(d->PixelOff(), clGreen);
    EXPECT_EQ(d->PixelSize(), pix2x2);
    EXPECT_TRUE(d->SpecialEffects().empty());
    EXPECT_EQ(d->VEDIridozav(), loaded[2]);
    ASSERT_EQ(d->Lines().Count(), 6);
    EXPECT_EQ(d->Lines()[1], std::string(24, ' ') + "<u><b>TDotlume</b> <i>Demo</i></u> <s>v3.0</s>");
    EXPECT_EQ(d->Lines()[3], std::string(20, ' ') + "<bl>by</bl> <inv><u>dotlume@example.org</u></inv>");
    EXPECT_EQ(d->Bitmap().Width(), 60);
    EXPECT_EQ(d->Bitmap().Height(), 63);
    EXPECT_EQ(d->Bitmap().PixelFormat(), pf1bit);
    EXPECT_TRUE(Application().RecordedDialogs().empty());
    EXPECT_TRUE(Application().RecordedErrors().empty());
}

// The demo's file is kept exactly as the saver writes it.
TEST_F(Description, DemoSavesBackToItsOwnText)
{
    const std::string demo = DemoDescription();
    LoadDescription(demo, &owner);
    const std::string saved = SaveDescription(All());
    EXPECT_EQ(saved, demo);

    TComponent other(nullptr);
    LoadDescription(saved, &other);
    std::vector<const TComponent*> again;
    for (int i = 0; i < other.ComponentCount(); ++i)
        again.push_back(other.Components(i));
    EXPECT_EQ(SaveDescription(again), saved);
}

TEST_F(Description, CustomDotsAndFittedSizeSurviveTheRoundTrip)
{
    // Saved in table order PixelHeight stands before PixelSize and Width before both: the
    // loader must neither drop the height nor keep a size fitted to the default dots.
    auto* d = new TDotlume(&owner);
    d->SetName("D");
    d->SetPixelSize(pixCustom);
    d->SetPixelWidth(5);
    d->SetPixelHeight(3);
    d->SetPixelSpacing(2);
    d->SetBounds(10, 20, 300, 100);
    d->Paint();
    const int width = d->Width(), height = d->Height();
    const std::string saved = SaveDescription({d});

    TComponent other(nullptr);
    auto& e = dynamic_cast<TDotlume&>(*LoadDescription(saved, &other).at(0));
    EXPECT_EQ(e.PixelSize(), pixCustom);
    EXPECT_EQ(e.PixelWidth(), 5);
    EXPECT_EQ(e.PixelHeight(), 3);
    EXPECT_EQ(e.Width(), width);
    EXPECT_EQ(e.Height(), height);
    e.Paint();
    EXPECT_EQ(e.DotColumns(), d->DotColumns());
    EXPECT_EQ(e.DotRows(), d->DotRows());
    EXPECT_EQ(SaveDescription({&e}), saved);
}

TEST_F(Description, PropertiesApplyInWrittenOrderAndTheLinkLast)
{
    // The later of Size and Height wins; CurrentLine is held until its script exists; the
    // display links an animator that is written after it.
    const std::string text = R"({"components": [
        {"name": "D", "class": "TDotlume", "properties": {
            "VEDIridozav": "A", "Font": {"Size": 20, "Height": -13, "Style": ["fsBold", "fsItalic"]}}},
        {"name": "A", "class": "TVEDIridozav", "properties": {
            "CurrentLine": 2, "Code": ["[HorzScroll(1); ]", "[HorzScroll(2); ]", "[HorzScroll(3); ]"]}}]})";
    const auto loaded = LoadDescription(text, &owner);
    auto& d = dynamic_cast<TDotlume&>(*loaded[0]);
    auto& a = dynamic_cast<TVEDIridozav&>(*loaded[1]);
    EXPECT_EQ(d.Font().Height(), -13);
    EXPECT_EQ(d.Font().Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(a.CurrentLine(), 2);
    EXPECT_EQ(d.VEDIridozav(), &a);

    TComponent other(nullptr);
    auto& e = dynamic_cast<TDotlume&>(*LoadDescription(Display(R"("Font": {"Height": -13, "Size": 20})"), &other).at(0));
    EXPECT_EQ(e.Font().Size(), 20);
}

TEST_F(Description, LoadingPaintsAsTheSettersDoAndStartsNothing)
{
    // One paint per effective change: one for the picture (its setter paints at once), none for
    // a value that was already there, one per font attribute, one for the lines.
    TDotlume& d = LoadDisplay(R"("Bitmap": {"Rows": ["#.", ".#"]}, "Color": "clRed", "PixelShape": "psSquare",
                                  "Font": {"Name": "Courier", "Color": "clLime"}, "Lines": ["a", "b"])");
    EXPECT_EQ(d.PresentCount(), 5u);
    EXPECT_EQ(Picture(d.Bitmap()), (std::vector<std::string>{"#.", ".#"}));
    EXPECT_FALSE(d.AnimationTimer().Armed());

    TDotlume& e = LoadDisplay(R"("AnimationEnabled": true, "Color": "clRed", "Lines": ["a"])", "E");
    EXPECT_EQ(e.PresentCount(), 0u);
    EXPECT_TRUE(e.AnimationTimer().Enabled());
}

struct BadCase {
    const char* What;
    std::string Text;
    std::vector<std::string> Message; // parts the message must hold
};

std::vector<BadCase> BadCases()
{
    const std::string valid = R"({"name": "A", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}})";
    return {
        {"syntax", "{\"components\": [\n  {\"name\": \"D\", \"class\": \"TDotlume\", \"properties\": {\n    \"Color\": clRed}}]}",
         {"D.Color: syntax error", "(at line 3, column 14)"}},
        {"number beyond every type", Display(R"("Intensity": 9E999)"), {"D.Intensity: a number is too large", "(at /components/0/properties/Intensity)"}},
        {"not an object", "[]", {"description: expected an object with \"components\", got an array (at the top level)"}},
        {"no component list", R"({"parts": []})", {"unknown key \"parts\"", "(at /parts)"}},
        {"component not an object", R"({"components": [5]})", {"component 0: expected an object", "(at /components/0)"}},
        {"unknown class", One("B", "TButton", ""), {"B: unknown class \"TButton\"", "(at /components/0/class)"}},
        {"unknown property", Display(R"("Colour": "clRed")"),
         {"D.Colour: unknown property \"Colour\" of TDotlume", "(at /components/0/properties/Colour)"}},
        {"About is never stored", Display(R"("About": "x")"), {"D.About: unknown property"}},
        {"wrong type", Display(R"("Intensity": "high")"),
         {"D.Intensity: expected an integer, got a string", "(at /components/0/properties/Intensity)"}},
        {"fraction", Display(R"("AnimationDelay": 1.5)"), {"D.AnimationDelay: expected an integer, got a fractional number"}},
        {"whole number with an exponent", Display(R"("AnimationDelay": 1e2)"),
         {"D.AnimationDelay: expected an integer, got a number written with a decimal point or an exponent"}},
        {"unknown enumeration name", Display(R"("PixelSize": "pix17x17")"),
         {"D.PixelSize: unknown value \"pix17x17\"", "pix16x16", "(at /components/0/properties/PixelSize)"}},
        {"unknown set member", Display(R"("SpecialEffects": ["spBold", "spShadow"])"),
         {"D.SpecialEffects: unknown value \"spShadow\"", "(at /components/0/properties/SpecialEffects/1)"}},
        {"8-bit range", Display(R"("BorderSpace": 128)"), {"D.BorderSpace: value 128 is out of range -128 to 127"}},
        {"dot width of 0", Display(R"("PixelSize": "pixCustom", "PixelWidth": 0)"), {"D.PixelWidth: value 0 is out of range 1 to 127"}},
        {"colour name", Display(R"("Color": "clMauve")"), {"D.Color: unknown colour \"clMauve\""}},
        {"colour number", Display(R"("PixelOff": 16777216)"), {"D.PixelOff: bad colour 16777216"}},
        {"negative colour", Display(R"("Font": {"Color": -1})"), {"D.Font: bad colour -1", "(at /components/0/properties/Font/Color)"}},
        {"ragged rows", Display(R"("Bitmap": {"Rows": ["#.", "#"]})"),
         {"D.Bitmap: row 1 is 1 pixels wide, row 0 is 2", "(at /components/0/properties/Bitmap/Rows/1)"}},
        {"other characters", Display(R"("Bitmap": {"Rows": ["#.", "#x"]})"), {"D.Bitmap: row 1 holds another character", "column 1"}},
        {"bitmap too wide", Display(R"("Bitmap": {"Rows": [")" + std::string(4097, '.') + "\"]}"), {"4097 pixels wide, more than 4096"}},
        {"bitmap attribute", Display(R"("Bitmap": {"Rows": [], "Width": 3})"), {"unknown bitmap attribute \"Width\""}},
        {"font attribute", Display(R"("Font": {"Weight": 700})"), {"D.Font: unknown font attribute \"Weight\"", "/Font/Weight"}},
        {"font name too long", Display(R"("Font": {"Name": ")" + std::string(32, 'a') + "\"}"), {"a font name has 1 to 31 characters"}},
        {"text beyond 8 bits", Display(R"("Lines": ["ok", "\u20ac 5"])"),
         {"D.Lines: character U+20AC does not fit 8-bit text", "(at /components/0/properties/Lines/1)"}},
        {"key twice", Display(R"("Color": "clRed", "Color": "clBlue")"), {"D.Color: the key \"Color\" stands twice"}},
        {"name twice", R"({"components": [)" + valid + "," + valid + "]}", {"A: the name \"A\" is given to two components", "(at /components/1/name)"}},
        {"no name", R"({"components": [{"class": "TDotlume"}]})", {"component 0: the component has no \"name\""}},
        {"dangling reference", R"({"components": [)" + valid + R"(, {"name": "D", "class": "TDotlume", "properties": {"VEDIridozav": "Nobody"}}]})",
         {"D.VEDIridozav: no component is named \"Nobody\"", "(at /components/1/properties/VEDIridozav)"}},
        {"reference to a display", Display(R"("VEDIridozav": "D")"), {"D.VEDIridozav: \"D\" is a TDotlume, not a TVEDIridozav"}},
        {"too large", std::string(kMaxDescriptionSize + 1, ' '), {"more than the 16777216 allowed"}},
        {"integer past 64 bits", Display(R"("Tag": 123456789012345678901234567890)"),
         {"D.Tag: the integer 123456789012345678901234567890 is too large", "(at /components/0/properties/Tag)"}},
        {"negative integer past 64 bits", Display(R"("Font": {"Height": -99999999999999999999})"),
         {"D.Font: the integer -99999999999999999999 is too large", "(at /components/0/properties/Font/Height)"}},
        {"number too large in an array", Display(R"("Lines": ["a", 1e999])"),
         {"D.Lines: a number is too large", "(at /components/0/properties/Lines/1)"}},
        {"deep top-level array", std::string(100, '[') + std::string(100, ']'),
         {"description: nested more than 64 levels deep (at /0/0/"}},
        {"deep beside the components", R"({"x": )" + std::string(70, '[') + std::string(70, ']') + "}",
         {"description: nested more than 64 levels deep (at /x/0/"}},
        {"deep in a property", Display(R"("Lines": )" + std::string(70, '[') + std::string(70, ']')),
         {"D.Lines: nested more than 64 levels deep (at /components/0/properties/Lines/0/0/"}},
        {"NUL after the description", std::string("{\"components\": []}\0 {\"components\": 5}", 38),
         {"description: syntax error: a NUL byte", "(at line 1, column 19)"}},
        {"NUL in a string",
         "{\"components\": [\n  {\"name\": \"D\", \"class\": \"TDotlume\", \"properties\": {\"Hint\": \"a" + std::string(1, '\0') +
             "b\"}}]}",
         {"D.Hint: syntax error: a NUL byte", "(at line 2, column 63)"}},
        {"NUL between values", R"({"components": [{"name": "D", "class": "TDotlume", "properties": {"Lines": ["a", )" + std::string(1, '\0') +
             R"("b"]}}]})",
         {"D.Lines: syntax error: a NUL byte", "(at line 1, column 82)"}},
        {"byte that is no UTF-8", Display("\"Hint\": \"caf\xC3\xA9 \xFF\""),
         {"D.Hint: syntax error", "last read: '\"caf\xC3\xA9 <byte 0xFF>'"}},
    };
}

TEST_F(Description, BadInputNamesComponentPropertyAndPlaceAndLeavesNothingBehind)
{
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.What);
        try {
            LoadDescription(c.Text, &owner);
            ADD_FAILURE() << "loaded";
        } catch (const EDescriptionError& e) {
            for (const auto& part : c.Message)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << "\n  lacks: " << part;
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

// Elements and keys by the hundred thousand: each value is stored once, where it belongs, so
// the parse is linear in the text (the benchmark shows a file of 16 MiB).
TEST_F(Description, LongArraysAndObjectsAreReadInOnePass)
{
    constexpr int kMany = 200000;
    const auto list = [](const std::string& item) {
        std::string s;
        for (int i = 0; i < kMany; ++i)
            s += (i ? "," : "") + item;
        return s;
    };
    const auto keys = [](const std::string& last) {
        std::string s;
        for (int i = 0; i < kMany; ++i)
            s += "\"k" + std::to_string(i) + "\": 0, ";
        return s + last;
    };
    const std::vector<BadCase> cases = {
        {"empty objects", Display(R"("Lines": [)" + list("{}") + "]"),
         {"D.Lines: expected a string, got an object (at /components/0/properties/Lines/0)"}},
        {"font attributes", Display(R"("Font": {)" + keys(R"("k0": 1})")),
         {"D.Font: the key \"k0\" stands twice in one object (at /components/0/properties/Font/k0)"}},
        {"properties", Display(keys(R"("k150000": 1)")),
         {"D.k150000: the key \"k150000\" stands twice in one object (at /components/0/properties/k150000)"}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            LoadDescription(c.Text, &owner);
            ADD_FAILURE() << "loaded";
        } catch (const EDescriptionError& e) {
            EXPECT_STREQ(e.what(), c.Message.at(0).c_str());
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
    const auto loaded = LoadDescription(One("A", "TVEDIridozav", R"("Code": [)" + list(R"("[HorzScroll(1); ]")") + "]"), &owner);
    EXPECT_EQ(dynamic_cast<TVEDIridozav&>(*loaded.at(0)).Code().Count(), kMany);
}

// A message quotes the start of a long key, value or token, not all of it.
TEST_F(Description, MessagesQuoteOnlyTheStartOfLongInput)
{
    const std::string longName(1 << 20, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Display("\"" + longName + "\": 1"), "D." + longName.substr(0, 64) + "...: unknown property \"" + longName.substr(0, 64) + "...\""},
        {Display(R"("PixelSize": ")" + longName + "\""), "D.PixelSize: unknown value \"" + longName.substr(0, 64) + "...\""},
        {Display(R"("Hint": ")" + longName), "D.Hint: syntax error while parsing value - invalid string: missing closing quote"},
        {Display(R"("Tag": )" + std::string(100000, '9')), "D.Tag: the integer " + std::string(40, '9') + "... is too large"},
        {R"({"components": [{"name": ")" + longName + R"(", "x": 1e999}]})", "component 0: a number is too large"},
    };
    for (const auto& [text, start] : cases) {
        SCOPED_TRACE(start.substr(0, 40));
        try {
            LoadDescription(text, &owner);
            ADD_FAILURE() << "loaded";
        } catch (const EDescriptionError& e) {
            const std::string message = e.what();
            EXPECT_LT(message.size(), 1000u) << message.substr(0, 200);
            EXPECT_EQ(message.substr(0, start.size()), start);
        }
    }
}

TEST_F(Description, FailedLoadChangesNoExistingComponent)
{
    auto* d = new TDotlume(&owner);
    d->SetName("D");
    auto* a = new TVEDIridozav(&owner);
    a->SetName("A");
    a->Code().SetStrings({"[HorzScroll(1); ]"});
    const std::string before = SaveDescription({d, a});
    const auto paints = d->PresentCount();
    const std::string text = R"({"components": [
        {"name": "D", "class": "TDotlume", "properties": {"Color": "clRed", "Lines": ["x"], "VEDIridozav": "A"}},
        {"name": "A", "class": "TVEDIridozav", "properties": {"Code": [], "CurrentLine": 40000}}]})";
    EXPECT_THROW(LoadDescription(text, &owner, {{"D", d}, {"A", a}}), EDescriptionError);
    EXPECT_EQ(SaveDescription({d, a}), before);
    EXPECT_EQ(d->PresentCount(), paints);
    EXPECT_EQ(owner.ComponentCount(), 2);

    // Existing components are reused, not created again; a class mismatch is refused.
    const auto loaded = LoadDescription(One("D", "TDotlume", R"("Color": "clRed")"), &owner, {{"D", d}});
    EXPECT_EQ(loaded.at(0), d);
    EXPECT_EQ(d->Color(), clRed);
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_THROW(LoadDescription(One("A", "TDotlume", ""), &owner, {{"A", a}}), EDescriptionError);
    // A name already taken in the owner is no new component.
    EXPECT_THROW(LoadDescription(One("A", "TVEDIridozav", ""), &owner), EDescriptionError);
}

// A timer service that runs nothing but the 250 ms every display is built with.
class NoTimers : public ITimerService {
public:
    void Arm(TTimer&, std::uint32_t ms) override
    {
        if (ms != 250)
            throw EOutOfResources("no timer left");
    }
    void Disarm(TTimer&) override {}
};

TEST_F(Description, SetterFailureIsCaughtBeforeTheRealComponentsChange)
{
    auto* d = new TDotlume(&owner); // its timer keeps the ordinary service
    d->SetName("D");
    services->SetTimerService(std::make_shared<NoTimers>());
    try {
        LoadDescription(One("D", "TDotlume", R"("Color": "clRed", "AnimationDelay": 100, "AnimationEnabled": true)"), &owner, {{"D", d}});
        ADD_FAILURE() << "loaded";
    } catch (const EDescriptionError& e) {
        EXPECT_STREQ(e.what(), "D.AnimationEnabled: no timer left (at /components/0/properties/AnimationEnabled)");
    }
    services->SetTimerService(nullptr);
    EXPECT_EQ(d->Color(), clInactiveBorder);
    EXPECT_EQ(d->PresentCount(), 0u);
}

TEST_F(Description, ValuesKeepTheirMeaningThroughSaveAndLoad)
{
    // 8-bit text as UTF-8, colours by name or number, pictures as rows.
    TDotlume& d = LoadDisplay(R"("Lines": ["\u00a9 2026"], "Hint": "caf\u00e9", "PixelOff": 11184810, "Color": 2147483663,
                                  "SpecialEffects": ["spStrike", "spBlink"], "Font": {"Charset": 2, "Pitch": "fpFixed"},
                                  "Bitmap": {"Rows": ["##..#", ".#..#"]}, "Tag": -7, "Visible": false)");
    EXPECT_EQ(d.Lines()[0], "\xA9 2026");
    EXPECT_EQ(d.Hint(), "caf\xE9");
    EXPECT_EQ(d.PixelOff(), 0xAAAAAAu);
    EXPECT_EQ(d.Color(), clBtnFace);
    EXPECT_EQ(d.SpecialEffects(), (TSpecialEffects{spBlink, spStrike}));
    EXPECT_EQ(d.Font().Charset(), 2);
    EXPECT_EQ(d.Font().Pitch(), fpFixed);
    EXPECT_EQ(Picture(d.Bitmap()), (std::vector<std::string>{"##..#", ".#..#"}));
    EXPECT_EQ(d.Tag(), -7);
    EXPECT_FALSE(d.Visible());

    const std::string saved = SaveDescription({&d});
    EXPECT_NE(saved.find("\"\xC2\xA9 2026\""), std::string::npos);
    EXPECT_NE(saved.find("\"PixelOff\": 11184810"), std::string::npos);
    EXPECT_NE(saved.find("\"Color\": \"clBtnFace\""), std::string::npos);
    EXPECT_NE(saved.find("\"SpecialEffects\": [\n          \"spBlink\",\n          \"spStrike\"\n        ]"), std::string::npos);
    EXPECT_NE(saved.find("\"VEDIridozav\": null"), std::string::npos);
    TComponent other(nullptr);
    EXPECT_EQ(SaveDescription({LoadDescription(saved, &other).at(0)}), saved);

    // An animator without lines saves no Code.
    TVEDIridozav empty(nullptr);
    empty.SetName("E");
    EXPECT_EQ(SaveDescription({&empty}).find("\"Code\""), std::string::npos);
}

TEST_F(Description, SavingRefusesWhatCouldNotBeLoaded)
{
    TDotlume unnamed(nullptr);
    EXPECT_THROW(SaveDescription({&unnamed}), EDescriptionError);
    TDotlume a(nullptr), b(nullptr);
    a.SetName("X");
    b.SetName("X");
    EXPECT_THROW(SaveDescription({&a, &b}), EDescriptionError);
    TComponent plain(nullptr);
    plain.SetName("P");
    EXPECT_THROW(SaveDescription({&plain}), EDescriptionError);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define DOTLUME_ADDRESS_LIMIT 1
#endif

#if defined(DOTLUME_ADDRESS_LIMIT)
// While it lives, the process may map only what it maps now and extra bytes more: beyond, an
// allocation fails as it does when memory runs out.
class AddressLimit {
public:
    explicit AddressLimit(std::size_t extra)
    {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        getrlimit(RLIMIT_AS, &old_);
        rlimit limit = old_;
        limit.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extra;
        set_ = pages > 0 && (old_.rlim_max == RLIM_INFINITY || limit.rlim_cur <= old_.rlim_max) &&
               setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressLimit()
    {
        if (set_)
            setrlimit(RLIMIT_AS, &old_);
    }
    bool Set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

// A display of 8192 by 8192 one-pixel dots: its surface alone is 256 MB.
std::string Huge(const std::string& name, const std::string& more = "")
{
    return R"({"name": ")" + name + R"(", "class": "TDotlume", "properties": {"BorderSpace": 0, "PixelSize": "pix1x1", )"
           R"("PixelSpacing": 0, "Width": 8192, "Height": 8192)" + more + "}}";
}

constexpr std::size_t kMB = 1u << 20;

// Loading costs what the result costs: the rehearsal holds no surface and one component at a
// time, so displays of 256 MB each can be loaded again with little memory to spare.
TEST_F(Description, LoadingIntoLargeDisplaysNeedsNoSecondCopyOfThem)
{
    std::string list;
    std::map<std::string, TComponent*> existing;
    for (const std::string name : {"D0", "D1", "D2"}) {
        list += (list.empty() ? "" : ", ") + Huge(name, R"(, "Color": "clRed", "Lines": ["x"])");
        auto* d = new TDotlume(&owner);
        d->SetName(name);
        existing[name] = d;
    }
    LoadDescription(R"({"components": [)" + Huge("D0") + ", " + Huge("D1") + ", " + Huge("D2") + "]}", &owner, existing);
    {
        const AddressLimit limit(160 * kMB);
        if (!limit.Set())
            GTEST_SKIP() << "the address space cannot be limited";
        LoadDescription(R"({"components": [)" + list + "]}", &owner, existing);
    }
    for (const auto& [name, c] : existing) {
        const auto& d = dynamic_cast<const TDotlume&>(*c);
        EXPECT_EQ(d.Color(), clRed) << name;
        EXPECT_EQ(d.Lines().Count(), 1) << name;
        EXPECT_EQ(d.DotColumns(), 8192) << name;
    }
}

// Memory that runs out while loading is a description error naming the component, and what
// was loaded until then goes: the new components, and the changes to existing ones.
TEST_F(Description, MemoryRunningOutLeavesNothingHalfLoaded)
{
    auto* a = new TDotlume(&owner);
    a->SetName("A");
    const std::string before = SaveDescription({a});
    std::string list = One("A", "TDotlume", R"("Color": "clRed", "Lines": ["x"], "Width": 300)");
    list = list.substr(list.find('[') + 1);
    list.erase(list.rfind(']'));
    for (int i = 0; i < 40; ++i)
        list += ", " + Huge("D" + std::to_string(i));
    std::string message;
    {
        const AddressLimit limit(700 * kMB);
        if (!limit.Set())
            GTEST_SKIP() << "the address space cannot be limited";
        try {
            LoadDescription(R"({"components": [)" + list + "]}", &owner, {{"A", a}});
        } catch (const EDescriptionError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message.substr(0, 1), "D") << message;
    EXPECT_NE(message.find(": not enough memory for the value, on a display of 8192 by 8192 pixels (at /components/"),
              std::string::npos)
        << message;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(SaveDescription({a}), before);
}
#endif

TEST_F(Description, SetDescribedPropertyChangesOnePropertyOrNothing)
{
    auto* d = new TDotlume(&owner);
    d->SetName("D");
    auto* a = new TVEDIridozav(&owner);
    a->SetName("Wave");

    SetDescribedProperty(*d, "PixelSize", R"("pix4x4")");
    SetDescribedProperty(*d, "Font", R"({"Color": "clRed", "Style": ["fsBold"]})");
    SetDescribedProperty(*d, "VEDIridozav", R"("Wave")");
    SetDescribedProperty(*a, "Code", R"(["[VertScroll(1); ]"])");
    EXPECT_EQ(d->PixelSize(), pix4x4);
    EXPECT_EQ(d->Font().Color(), clRed);
    EXPECT_EQ(d->Font().Name(), "Arial"); // attributes not given stay
    EXPECT_EQ(d->VEDIridozav(), a);
    EXPECT_EQ(a->Code().Count(), 1);

    const std::string before = SaveDescription({d, a});
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> bad = {
        {{"Colour", R"("clRed")"}, "D.Colour: unknown property"},
        {{"Font", "{\"Color\":\n \"clRed\",}"}, "D.Font: syntax error"},
        {{"Color", std::string("\"clRed\"\0\"clBlue\"", 16)}, "D.Color: syntax error: a NUL byte (character 0) stands in the text (at line 1, column 8)"},
        {{"Font", R"({"Color": "clRed", "Height": 5000})"}, "D.Font: value 5000 is out of range -400 to 400 (at /Font/Height)"},
        {{"VEDIridozav", R"("Nobody")"}, "D.VEDIridozav: no component is named \"Nobody\""},
        {{"VEDIridozav", R"("D")"}, "D.VEDIridozav: \"D\" is not a TVEDIridozav"},
    };
    for (const auto& [set, message] : bad) {
        SCOPED_TRACE(set.first + "=" + set.second);
        try {
            SetDescribedProperty(*d, set.first, set.second);
            ADD_FAILURE() << "accepted";
        } catch (const EDescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(SaveDescription({d, a}), before);

    SetDescribedProperty(*d, "VEDIridozav", "null");
    EXPECT_EQ(d->VEDIridozav(), nullptr);
}

TEST(DescriptionPlaces, APointerStandsAtTheValueItNames)
{
    struct Case {
        const char* Pointer;
        int Line, Column;
    };
    const std::string text = "\n{\"a\": 1,\n \"b\": [ [1, {}], {\"c\": \"x,]\", \"d/e\": [2]}],\n \"f\\\"~\": null }";
    for (const Case c : {Case{"", 2, 1}, Case{"/a", 2, 7}, Case{"/b/1/c", 3, 24},
                         Case{"/b/1/d~1e", 3, 38},     // an escaped '/'
                         Case{"/f\"~0", 4, 10},        // a key with a quote and '~'
                         Case{"/b/1/zz", 3, 18},       // a missing key: the deepest found
                         Case{"/b/7", 3, 7}, Case{"/a/0", 2, 7}}) {
        const TTextPlace p = PlaceOfPointer(text, c.Pointer);
        EXPECT_EQ(p.Line, c.Line) << c.Pointer;
        EXPECT_EQ(p.Column, c.Column) << c.Pointer;
    }
}

TEST_F(Description, AnErrorKeepsItsPlaceAsFields)
{
    struct Case {
        std::string Text;
        const char* Component;
        const char* Property;
        const char* Pointer;
        int Line, Column;
    };
    const Case cases[] = {
        {"{\"components\": [{\"name\": \"D\", \"class\": \"TDotlume\",\n \"properties\": {\"Tpo\": 5}}]}", "D", "Tpo",
         "/components/0/properties/Tpo", 2, 24},
        {"{\"components\": [{\"name\": \"D\", \"class\": \"TDotlume\",\n \"properties\": {\"Lines\": [\"x\"}}]}", "D",
         "Lines", "/components/0/properties/Lines/0", 2, 30}, // a syntax error: where the parser stopped
        {"{\"components\": 3}", "", "", "/components", 1, 16},
        {"[]", "", "", "", 1, 1},
    };
    for (const Case& c : cases) {
        try {
            LoadDescription(c.Text, &owner);
            ADD_FAILURE() << c.Text;
        } catch (const EDescriptionError& e) {
            EXPECT_EQ(e.Component(), c.Component) << e.what();
            EXPECT_EQ(e.Property(), c.Property) << e.what();
            EXPECT_EQ(e.Pointer(), c.Pointer) << e.what();
            EXPECT_EQ(e.Line(), c.Line) << e.what();
            EXPECT_EQ(e.Column(), c.Column) << e.what();
        }
    }
    // A value set alone has no place in a description's text.
    TDotlume d(&owner);
    d.SetName("D");
    try {
        SetDescribedProperty(d, "Lines", "[1]");
        ADD_FAILURE();
    } catch (const EDescriptionError& e) {
        EXPECT_EQ(e.Pointer(), "/Lines/0");
        EXPECT_EQ(e.Line(), 0);
        EXPECT_STREQ(e.what(), "D.Lines: expected a string, got an integer (at /Lines/0)");
    }
}

} // namespace
} // namespace dotlume
