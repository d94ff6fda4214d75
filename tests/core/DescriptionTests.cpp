#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Dotlume/Description.h"

namespace dotlume {
namespace {

std::string DemoDescription()
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../Main/Form1.json";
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
    // One paint per effective change: none for the picture, which goes straight into the
    // display's own bitmap, one per font attribute, one for the lines.
    TDotlume& d = LoadDisplay(R"("Bitmap": {"Rows": ["#.", ".#"]}, "Color": "clRed", "PixelShape": "psSquare",
                                  "Font": {"Name": "Courier", "Color": "clLime"}, "Lines": ["a", "b"])");
    EXPECT_EQ(d.PresentCount(), 4u);
    EXPECT_EQ(Picture(d.Bitmap()), (std::vector<std::string>{"#.", ".#"}));
    EXPECT_FALSE(d.AnimationTimer().Armed());

    TDotlume& e = LoadDisplay(R"("AnimationEnabled": true, "Color": "clRed", "Lines": ["a"])", "E");
    EXPECT_EQ(e.PresentCount(), 0u);
    EXPECT_TRUE(e.AnimationTimer().Enabled());
}

} // namespace
} // namespace dotlume
