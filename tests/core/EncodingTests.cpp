#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "Platform/Encoding.h"
#include "Platform/SysUtils.h"

namespace dotlume {
namespace {

// The C library's own Windows-1252 table, as an independent reference; empty for a byte it
// leaves undefined.
std::string IconvWindows1252(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "?";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    return r == static_cast<std::size_t>(-1) ? std::string() : std::string(out, outp);
}

TEST(Encoding, Windows1252MatchesTheCodePageAndKeepsItsHolesAsLatin1)
{
    if (IconvWindows1252('A') != "A")
        GTEST_SKIP() << "no Windows-1252 in iconv";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        const std::string expected = IconvWindows1252(static_cast<unsigned char>(b));
        if (expected.empty()) // 0x81, 0x8D, 0x8F, 0x90, 0x9D
            EXPECT_EQ(Utf8FromWindows1252(one), Utf8FromLatin1(one));
        else
            EXPECT_EQ(Utf8FromWindows1252(one), expected);
    }
    EXPECT_EQ(Utf8FromWindows1252("\x80 5, \x93ok\x94"), "\u20ac 5, \u201cok\u201d");
    EXPECT_EQ(Windows1252Character(0x9F), U'\u0178');
}

TEST(Encoding, Latin1IsByteForCharacterBothWays)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Utf8FromLatin1(all);
    EXPECT_EQ(utf8.substr(0x80, 4), "\xC2\x80\xC2\x81");
    EXPECT_EQ(utf8.substr(utf8.size() - 2), "\xC3\xBF");
    const TLatin1Text back = Latin1FromUtf8(utf8);
    EXPECT_EQ(back.Fault, TLatin1Text::TFault::None);
    EXPECT_EQ(back.Text, all);
}

TEST(Encoding, Latin1FromUtf8NamesWhatDoesNotFit)
{
    using enum TLatin1Text::TFault;
    const struct {
        std::string Text;
        TLatin1Text::TFault Fault;
        char32_t Character;
        std::string Before; // converted before the fault
    } cases[] = {
        {"caf\xC3\xA9", None, 0, "caf\xE9"},
        {"5 \xE2\x82\xAC", BeyondLatin1, U'\u20ac', "5 "},
        {"a\xF0\x9F\x98\x80", BeyondLatin1, U'\U0001F600', "a"},
        {"ab\xC3", Malformed, 0, "ab"},          // cut short
        {"\xC3(", Malformed, 0, ""},             // no continuation byte
        {"x\x80", Malformed, 0, "x"},            // a lone continuation byte
        // Read strictly, as the description's messages read it.
        {"a\xC0\x80", Malformed, 0, "a"},        // an overlong NUL
        {"\xE0\x80\xAF", Malformed, 0, ""},      // an overlong '/'
        {"\xED\xA0\x80", Malformed, 0, ""},      // a surrogate
        {"\xF4\x90\x80\x80", Malformed, 0, ""},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", Malformed, 0, ""},  // no lead byte at all
        {"\xEF\xBF\xBF", BeyondLatin1, U'\uffff', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TLatin1Text t = Latin1FromUtf8(c.Text);
        EXPECT_EQ(t.Fault, c.Fault);
        EXPECT_EQ(t.Character, c.Character);
        EXPECT_EQ(t.Text, c.Before);
    }
}

// A component's text is 8-bit; the message that quotes it is UTF-8 throughout.
TEST(Encoding, ConversionErrorQuotesTheComponentsTextInUtf8)
{
    EXPECT_EQ(ConvertErrorMessage("\xE9"), "'\u00e9' n'est pas une valeur enti\u00e8re correcte");
    EXPECT_EQ(ConvertErrorMessage("1\x80"), "'1\u20ac' n'est pas une valeur enti\u00e8re correcte");
    try {
        StrToInt("HorzScroll(\xE9)");
        ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'HorzScroll(\u00e9)' n'est pas une valeur enti\u00e8re correcte");
        EXPECT_EQ(e.English(), "'HorzScroll(\u00e9)' is not an integer");
    }
    // Other conversion errors have no English form of their own.
    EXPECT_EQ(EConvertError("unknown theme \"x\"").English(), "unknown theme \"x\"");
}

} // namespace
} // namespace dotlume
