// The web component's core built natively (fuzz/shim stands in for the binding headers): what
// it answers the page must be JSON whatever text the page hands it, and no exception leaves it.

#include "TestSupport.h"

#include "web/component/DisplayElement.cpp"

namespace dotlume::web {
namespace {

class DisplayCoreTest : public PlatformTest {
protected:
    static TJson Parsed(const std::string& answer)
    {
        TJson json = TJson::parse(answer, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << answer;
        return json;
    }

    DisplayCore core;
};

// Bytes that are not UTF-8, as a lone surrogate from page script arrives, echoed in a message.
TEST_F(DisplayCoreTest, RefusalsOfTextNotUtf8AreJsonErrors)
{
    struct Case {
        const char* what;
        std::string property, value;
        bool animator;
    };
    const Case cases[] = {
        {"an unknown property", "Lines\xED\xA0\x80", "[]", false},
        {"an unknown property of the animator", "Co\x8A" "de", "[]", true},
        {"an enumeration value", "PixelSize", "\"pix\xFF\"", false},
        {"a value that is no JSON", "Lines", "[\"\xC3\"", false},
    };
    for (const Case& c : cases) {
        const std::string before = core.Get("Lines", false);
        std::string answer;
        EXPECT_NO_THROW(answer = core.Set(c.property, c.value, c.animator)) << c.what;
        const TJson error = Parsed(answer);
        EXPECT_TRUE(error["message"].is_string() && !error["message"].get<std::string>().empty()) << c.what;
        EXPECT_EQ(core.Get("Lines", false), before) << c.what;
    }
}

TEST_F(DisplayCoreTest, ALoadOfTextNotUtf8IsAJsonError)
{
    ASSERT_EQ(core.Set("Lines", R"(["kept"])", false), "");
    for (const char* text : {R"({"components": [{"name": "D\xE9", "class": "TDotlume"}]})",
                             R"({"components": [{"name": "D", "class": "TDot\xE9"}]})"}) {
        std::string answer;
        EXPECT_NO_THROW(answer = core.Load(text)) << text;
        EXPECT_TRUE(Parsed(answer).contains("message")) << text;
    }
    EXPECT_EQ(core.Get("Lines", false), R"(["kept"])") << "the board that was there stays";
}

TEST_F(DisplayCoreTest, AFrameHoldsTheSurfaceOpaque)
{
    ASSERT_EQ(core.Set("Width", "30", false), "");
    const emscripten::val frame = core.Frame();
    ASSERT_EQ(frame.Bytes(), static_cast<std::size_t>(core.Width()) * core.Height() * 4);
    const auto* p = static_cast<const std::uint8_t*>(frame.Data());
    for (std::size_t i = 3; i < frame.Bytes(); i += 4)
        ASSERT_EQ(p[i], 0xFF) << i;
}

} // namespace
} // namespace dotlume::web
