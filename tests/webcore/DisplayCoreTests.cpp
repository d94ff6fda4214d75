// The web component's core built natively (fuzz/shim stands in for the binding headers): what
// it answers the page must be JSON whatever text the page hands it, and no exception leaves it.

#include "TestSupport.h"

#include <limits>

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

// However far a page asks, the clock moves a minute at most a call, and not at all for NaN or a
// step back.
TEST_F(DisplayCoreTest, AdvanceMovesTheClockAMinuteAtMost)
{
    for (const char* set : {R"(["Width", "12"])", R"(["Height", "9"])", R"(["AnimationDelay", "1"])"}) {
        const TJson kv = TJson::parse(set);
        ASSERT_EQ(core.Set(kv[0], kv[1], false), "") << set;
    }
    ASSERT_TRUE(core.Step());
    const struct {
        double Ms;
        double Moved;
    } cases[] = {{1e7, 60'000}, {1.8e19, 60'000}, {std::numeric_limits<double>::infinity(), 60'000},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {-5, 0}, {2.5, 2}};
    for (const auto& c : cases) {
        const double before = core.Now();
        const int ticks = core.Advance(c.Ms);
        EXPECT_EQ(core.Now() - before, c.Moved) << c.Ms;
        EXPECT_LE(ticks, static_cast<int>(c.Moved)) << c.Ms;
    }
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
