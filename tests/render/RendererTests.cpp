// Renderers in one process: each on its own clock, fonts, scheme and handlers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/Renderer.h"

namespace dotlume::render {
namespace {

const std::string kDemo = DOTLUME_SOURCE_DIR "/Main/Form1.json";

// A system-coloured display whose script scrolls its text, then fails at its third line.
const std::string kFailing = R"({"components": [
  {"name": "Mover", "class": "TVEDIridozav", "properties": {
    "Code": ["[HorzScroll(-2); ]", "[VertScroll(1); ]", "[HorzScroll(x); ]"]}},
  {"name": "Board", "class": "TDotlume", "properties": {
    "Width": 120, "Height": 40, "Color": "clBtnFace", "PixelOff": "clBtnShadow",
    "Lines": ["<b>two</b> renderers"], "AnimationDelay": 70, "VEDIridozav": "Mover",
    "AnimationRepeating": true }}]})";

struct Frames {
    std::vector<RgbImage> Images;
    std::vector<std::uint32_t> Delays;
    void Add(const Frame& f)
    {
        Images.push_back(f.Image);
        Delays.push_back(f.DelayMs);
    }
};

Frames Alone(const std::string& source, const std::string& text, std::uint32_t ticks, const std::string& display = "")
{
    Renderer r(source, text);
    r.Load(display);
    Frames run;
    r.Run(ticks, [&](const Frame& f) { run.Add(f); });
    return run;
}

TEST(Renderers, TwoInOneProcessEachRenderAsAlone)
{
    const std::string demo = ReadDescription(kDemo);
    const Frames demoAlone = Alone(kDemo, demo, 8);
    const Frames failingAlone = Alone("failing.json", kFailing, 5);
    ASSERT_EQ(demoAlone.Images.size(), 9u);
    ASSERT_EQ(failingAlone.Images.size(), 4u); // the failing tick stops the animation

    // Both alive at once, one running inside a frame of the other, and the first one made
    // gone before the second one ends its run.
    Frames demoBoth, failingBoth;
    testing::internal::CaptureStderr();
    {
        auto failing = std::make_unique<Renderer>("failing.json", kFailing);
        Renderer demoRenderer(kDemo, demo);
        failing->Load("");
        demoRenderer.Load("Dotlume1");
        demoRenderer.Run(8, [&](const Frame& f) {
            demoBoth.Add(f);
            if (failing) {
                failing->Run(5, [&](const Frame& g) { failingBoth.Add(g); });
                failing.reset();
            }
        });
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(demoBoth.Delays, demoAlone.Delays);
    EXPECT_EQ(failingBoth.Delays, failingAlone.Delays);
    ASSERT_EQ(demoBoth.Images.size(), demoAlone.Images.size());
    for (std::size_t i = 0; i < demoAlone.Images.size(); ++i)
        EXPECT_TRUE(demoBoth.Images[i] == demoAlone.Images[i]) << "demo frame " << i;
    ASSERT_EQ(failingBoth.Images.size(), failingAlone.Images.size());
    for (std::size_t i = 0; i < failingAlone.Images.size(); ++i)
        EXPECT_TRUE(failingBoth.Images[i] == failingAlone.Images[i]) << "failing frame " << i;
    // The error went to the handler of the renderer whose display failed, once.
    const std::string expected = "dotlume-render: failing.json: Board: Mover line 2: 'x' is not an integer";
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_EQ(err.find(expected), err.rfind(expected)) << err;
    EXPECT_EQ(err.find("Form1.json"), std::string::npos) << err;
}

TEST(Renderers, EachRunsOnItsOwnServices)
{
    Renderer a("a.json", kFailing), b("b.json", kFailing);
    a.Load("");
    b.Load("");
    EXPECT_NE(&a.Services(), &b.Services());
    EXPECT_NE(&a.Services(), DefaultServices().get());
    EXPECT_EQ(&a.Display().Services(), &a.Services());
    EXPECT_EQ(a.Display().AnimationTimer().Service(), &a.Services().TimerService());
    EXPECT_EQ(b.Display().AnimationTimer().Service(), &b.Services().TimerService());
    EXPECT_NE(&a.Services().TimerService(), &b.Services().TimerService());
    // A message of b's display goes to b's handler, whatever is in force.
    testing::internal::CaptureStderr();
    {
        const TServicesScope scope(a.Display());
        b.Display().SetPixelSize(pixCustom);
        b.Display().SetPixelWidth(0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("b.json: message: Value must be between 1 and 255."), std::string::npos) << err;
    EXPECT_EQ(err.find("a.json"), std::string::npos) << err;
}

// Other displays of the description never tick, even when they share the rendered display's
// animator, whose script position their ticks would move on.
TEST(Renderers, OnlyTheRenderedDisplayTicks)
{
    const std::string mover = R"({"name": "Mover", "class": "TVEDIridozav", "properties": {
      "Code": ["[HorzScroll(1); ]", "[VertScroll(1); ]", "[HorzScroll(-1); VertScroll(-1); ]"]}})";
    const std::string board = R"({"name": "Board", "class": "TDotlume", "properties": {
      "Width": 9, "Height": 7, "BorderSpace": 1, "PixelSize": "pix1x1", "PixelSpacing": 1,
      "DisplayMode": "dmBitmap", "Bitmap": {"Rows": ["#"]}, "AnimationDelay": 100,
      "AnimationRepeating": true, "VEDIridozav": "Mover"}})";
    const std::string hidden = R"({"name": "Hidden", "class": "TDotlume", "properties": {
      "AnimationDelay": 1, "AnimationEnabled": true, "AnimationRepeating": true, "VEDIridozav": "Mover"}})";
    const auto description = [](const std::vector<std::string>& components) {
        std::string text = R"({"components": [)";
        for (std::size_t i = 0; i < components.size(); ++i)
            text += (i ? ",\n" : "") + components[i];
        return text + "]}";
    };
    const Frames alone = Alone("alone.json", description({mover, board}), 6);
    ASSERT_EQ(alone.Images.size(), 7u);
    ASSERT_NE(alone.Images[1], alone.Images[2]);
    for (const auto& [name, text] : {std::pair{"after", description({mover, board, hidden})},
                                     std::pair{"before", description({hidden, mover, board})}}) {
        const Frames shared = Alone("shared.json", text, 6, "Board");
        EXPECT_EQ(shared.Delays, alone.Delays) << name;
        ASSERT_EQ(shared.Images.size(), alone.Images.size()) << name;
        for (std::size_t i = 0; i < alone.Images.size(); ++i)
            EXPECT_TRUE(shared.Images[i] == alone.Images[i]) << name << ": frame " << i;
    }
}

} // namespace
} // namespace dotlume::render
