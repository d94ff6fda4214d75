// The integer conversion and the script routines that split one line into command records.

#include <climits>
#include <optional>

#include "Dotlume/Script.h"
#include "TestSupport.h"

namespace dotlume {
namespace {

TEST(Conversion, AcceptsDecimalAndHexadecimalIn32Bits)
{
    struct Case { const char* text; std::int32_t value; };
    const Case cases[] = {
        {"0", 0}, {"7", 7}, {"007", 7}, {"+5", 5}, {"-5", -5}, {"   12", 12},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"00000000000000000000042", 42},
        {"$10", 16}, {"x10", 16}, {"0x10", 16}, {"$ff", 255}, {"$FF", 255}, {"$ffffffff", -1},
        {"$7fffffff", INT_MAX}, {"$80000000", INT_MIN}, {"$000000000001", 1}, {"  $1f", 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(Conversion, RejectsEverythingElseNamingTheText)
{
    const char* const cases[] = {
        "", " ", "3 ", "- 5", "+", "-", "+-1", "1a", "a1", "\t5", "5\t", "1.0", "1e3", "$", "x", "0x", "$g",
        "$100000000", "0x123456789", "2147483648", "-2147483649", "99999999999999999999", "-$10", "+0x1",
        "-x1", "0x-1", "$ 1", "$1 ", "0 x1", "(3",
    };
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' n'est pas une valeur entière correcte");
            EXPECT_EQ(e.English(), std::string("'") + text + "' is not an integer");
        }
    }
}

TEST(Script, CountCharCountsEveryOccurrence)
{
    EXPECT_EQ(CountChar("", ';'), 0);
    EXPECT_EQ(CountChar(";[a(1);;b(2);]", ';'), 4);
    EXPECT_EQ(CountChar(std::string("a\0a", 3), '\0'), 1);
    EXPECT_EQ(CountChar("\xff\xfe\xff", '\xff'), 2);
}

TEST(Script, CommandNameIsTheTrimmedTextBeforeTheFirstParenthesis)
{
    EXPECT_EQ(CommandName("horzscroll(1);"), "horzscroll");
    EXPECT_EQ(CommandName("  horz scroll \t(1)(2);"), "horz scroll");
    EXPECT_EQ(CommandName("(1);"), "");
    EXPECT_EQ(CommandName("horzscroll1);"), "");
    EXPECT_EQ(CommandName(""), "");
}

struct ParseCase {
    std::string line;
    std::vector<std::pair<std::string, std::int32_t>> filled;
    std::optional<std::string> errorFor; // the argument text the conversion error names
};

// Every record starts as a marker, so a record that a failing command must leave alone shows.
void CheckParse(const ParseCase& c)
{
    const int n = CountChar(c.line, ';');
    std::vector<TAnimCommand> records(static_cast<std::size_t>(n), TAnimCommand{"marker", 77});
    std::optional<std::string> error;
    try {
        ParseCodeLine(c.line, records.data(), static_cast<std::uint8_t>(n));
    } catch (const EConvertError& e) {
        error = e.what();
    }
    const std::optional<std::string> expectedError =
        c.errorFor ? std::optional(ConvertErrorMessage(*c.errorFor)) : std::nullopt;
    EXPECT_EQ(error, expectedError) << c.line;
    if (!c.errorFor) {
        ASSERT_EQ(c.filled.size(), records.size()) << c.line;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto expected = i < c.filled.size() ? c.filled[i] : std::pair<std::string, std::int32_t>("marker", 77);
        EXPECT_EQ(records[i].Name, expected.first) << c.line << " record " << i;
        EXPECT_EQ(records[i].Arg, expected.second) << c.line << " record " << i;
    }
}

TEST(Script, ParseCodeLineFollowsTheCutsExactly)
{
    const ParseCase cases[] = {
        {"[HorzScroll(2); ]", {{"horzscroll", 2}}, {}},
        {"[HorzScroll(1); VertScroll(-1);]", {{"horzscroll", 1}, {"vertscroll", -1}}, {}},
        {"[HORZSCROLL(3); ]", {{"horzscroll", 3}}, {}},
        {"", {}, {}},
        {"[SetIntensity(60]", {}, {}},
        {"[SetIntensity(80)]", {}, {}},
        {"SetIntensity(20); ]", {{"etintensity", 20}}, {}},
        {" [HorzScroll(1); ]", {{"[horzscroll", 1}}, {}},
        {"[SetIntensity(40);", {}, ""},
        {"[HorzScroll(1); VertScroll(2);", {{"horzscroll", 1}}, ""},
        {"[HorzScroll (3); ]", {}, "(3"},
        {"[HorzScroll3); ]", {}, "orzscroll3"},
        {"[HorzScroll(abc); ]", {}, "abc"},
        {"[HorzScroll( 3); ]", {{"horzscroll", 3}}, {}},
        {"[HorzScroll(3 ); ]", {}, "3 "},
        {"[HorzScroll(); ]", {}, ""},
        {"[ResetDisplay(); ]", {}, ""},
        {"[HorzScroll(3; ]", {}, ""},
        {"[HorzScroll(1);;]", {{"horzscroll", 1}}, ""},
        {"[HorzScroll(3) ; ]", {{"horzscroll", 3}}, {}},
        {"[HorzScroll(1)(2); ]", {{"horzscroll", 1}}, {}},
        {"[HorzScroll($10); ]", {{"horzscroll", 16}}, {}},
        {"[Horz Scroll(1); ]", {{"horz scroll", 1}}, {}},
        {"[ABCDEFGHIJKLMNOPQRSTUVWXYZabcd(1); ]", {{"abcdefghijklmnopqrstuvwxy", 1}}, {}},
        // Text after the last counted command is ignored.
        {"[HorzScroll(1); ]VertScroll(x)", {{"horzscroll", 1}}, {}},
        {";HorzScroll(1); ]", {{"horzscroll", 1}}, ""},
        // Only "A" to "Z" are lowered; only codes 0 to 32 are trimmed.
        {"[\xC9tape(1); ]", {{"\xC9tape", 1}}, {}},
        {"[\x01\tHorzScroll(2);\x1f]", {{"horzscroll", 2}}, {}},
        {"[\x7fHorzScroll(2); \xa0]", {{"\x7fhorzscroll", 2}}, {}},
        {"[a(1);\xa0 b(2); ]", {{"a", 1}, {"\xa0 b", 2}}, {}},
        {"[;]", {}, ""},
        {"[]", {}, {}},
        {";", {}, ""},
    };
    for (const ParseCase& c : cases)
        CheckParse(c);
}

TEST(Script, ParseCodeLineFillsOnlyTheCountItIsGiven)
{
    std::vector<TAnimCommand> records(3, TAnimCommand{"marker", 77});
    ParseCodeLine("[a(1); b(2); c(3); ]", records.data(), 2);
    EXPECT_EQ(records[1].Name, "b");
    EXPECT_EQ(records[2].Name, "marker");
    // Asking for more records than the line holds runs into the conversion error on empty text.
    EXPECT_THROW(ParseCodeLine("[a(1); ]", records.data(), 3), EConvertError);
    ParseCodeLine("[a(1); ]", records.data(), 0);
}

} // namespace
} // namespace dotlume
