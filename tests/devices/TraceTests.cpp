#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TraceTestSupport.h"
#include "Devices/Trace.h"

using namespace dotlume;

namespace {

using TBytes = std::vector<std::uint8_t>;

TTraceEvent At(std::uint64_t ns, TTracePayload payload, std::string device = {})
{
    return TTraceEvent{ns, std::move(device), std::move(payload), 0};
}

TI2cTransfer I2c(std::uint16_t address, TBytes bytes)
{
    TI2cTransfer t;
    t.Address = address;
    t.Bytes = std::move(bytes);
    return t;
}

std::string ErrorOf(std::string_view text)
{
    try {
        ReadTrace(text, "trace.txt");
    } catch (const ETraceError& e) {
        return e.what();
    }
    return "(no error)";
}

struct TStatementCase {
    const char* Text;
    TTracePayload Payload;
};

TEST(Trace, EveryStatementReadsToItsPayload)
{
    TI2cTransfer read10 = I2c(0x2A5, {0x12, 0x34});
    read10.Addressing = TI2cAddressing::Bits10;
    read10.Direction = TI2cDirection::Read;
    TI2cTransfer restart = I2c(0x50, {0xAB});
    restart.Start = TI2cStart::Repeated;
    restart.Direction = TI2cDirection::Read;
    TI2cTransfer addressNack = I2c(0x3C, {});
    addressNack.NackAt = 0;
    TI2cTransfer byteNack = I2c(0x3C, {0x00, 0xAE, 0xD5});
    byteNack.NackAt = 2;
    const TStatementCase cases[] = {
        {"cmd 0x38", TBusCommand{{0x38}}},
        {"cmd 0x38 12 0b00000110", TBusCommand{{0x38, 12, 6}}},
        {"data 0x41 0x42", TBusData{{0x41, 0x42}}},
        {R"(text "Hi \"x\"\\")", TBusData{{'H', 'i', ' ', '"', 'x', '"', '\\'}}},
        {R"(text "\n\r\t\0\x7f\xC1")", TBusData{{'\n', '\r', '\t', 0, 0x7F, 0xC1}}},
        {R"(text "# not a comment")", TBusData{{'#', ' ', 'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'}}},
        {"read status", TBusRead{TReadRegister::Status, 1}},
        {"read data 3", TBusRead{TReadRegister::Data, 3}},
        {"pins RS=0 RW=0 E=1 D=0x38", TPinChange{{{"RS", 0, 1}, {"RW", 0, 1}, {"E", 1, 1}, {"D", 0x38, 8}}}},
        {"pins D=0b0011 D/C#=1 Q=0x0F0", TPinChange{{{"D", 3, 4}, {"D/C#", 1, 1}, {"Q", 0xF0, 12}}}},
        {"i2c 0x3C 0x00 0xAE 0xD5", I2c(0x3C, {0x00, 0xAE, 0xD5})},
        {"i2c 10bit 0x2A5 read 0x12 0x34", read10},
        {"i2c restart 0x50 read 0xAB", restart},
        {"i2c 0x3C nack", addressNack},
        {"i2c 0x3C 0x00 0xAE nack 0xD5", byteNack},
        {"spi 0xAE", TSpiTransfer{TSpiDc::None, TSpiWord::Bits8, {0xAE}}},
        {"spi dc=0 0xAE 0xD5", TSpiTransfer{TSpiDc::Command, TSpiWord::Bits8, {0xAE, 0xD5}}},
        {"spi dc=1 0xFF", TSpiTransfer{TSpiDc::Data, TSpiWord::Bits8, {0xFF}}},
        {"spi16 0x0C01 0x0000", TSpiTransfer{TSpiDc::None, TSpiWord::Bits16, {0x0C, 0x01, 0x00, 0x00}}},
        {"load", TSpiLoad{}},
    };
    for (const TStatementCase& c : cases) {
        const std::vector<TTraceEvent> events = ReadTrace(c.Text);
        ASSERT_EQ(events.size(), 1u) << c.Text;
        EXPECT_EQ(events[0], At(0, c.Payload)) << c.Text;
        EXPECT_EQ(events[0].Line, 1u);
    }
}

TEST(Trace, TimesDevicesCommentsAndBlankLines)
{
    const std::vector<TTraceEvent> events = ReadTrace("# a comment\n"
                                                      "\n"
                                                      "cmd 1\n"
                                                      "@15ms cmd 0x38   # at 15 ms\n"
                                                      "+40us\n"
                                                      "  +1.52ms cmd 0x01\r\n"
                                                      "device lcd\n"
                                                      "data 0x41\n"
                                                      "@20ms oled: spi 1 load\n"
                                                      "+0.5s\n"
                                                      "device\n"
                                                      "+450ns cmd 2\n");
    const std::vector<TTraceEvent> expected = {
        At(0, TBusCommand{{1}}),
        At(15'000'000, TBusCommand{{0x38}}),
        At(16'560'000, TBusCommand{{0x01}}),
        At(16'560'000, TBusData{{0x41}}, "lcd"),
        At(20'000'000, TSpiTransfer{TSpiDc::None, TSpiWord::Bits8, {1}}, "oled"),
        At(20'000'000, TSpiLoad{}, "oled"),
        At(520'000'450, TBusCommand{{2}}),
    };
    ASSERT_EQ(events, expected);
    EXPECT_EQ(events[2].Line, 6u);
    EXPECT_EQ(events[6].Line, 12u);
}

TEST(Trace, AbsoluteTimeWithoutUnitIsMicroseconds)
{
    EXPECT_EQ(ReadTrace("@20 cmd 1")[0].TimeNs, 20'000u);
    EXPECT_EQ(ReadTrace("@1.5 cmd 1")[0].TimeNs, 1'500u);
    EXPECT_EQ(ReadTrace("@1.000000000s cmd 1")[0].TimeNs, 1'000'000'000u);
    EXPECT_EQ(ReadTrace("@18446744073.709551615s cmd 1")[0].TimeNs, UINT64_MAX);
}

struct TErrorCase {
    const char* Text;
    const char* Error;
};

TEST(Trace, BadLinesNameTheirPlace)
{
    const TErrorCase cases[] = {
        {"cmd 0x38\npins RS=0 E=2", "trace.txt:2:11: 'E=2' is not 0 or 1 (a bus value is written 0x.. or 0b..)"},
        {"pins E", "trace.txt:1:6: 'E' is not NAME=VALUE"},
        {"pins E=", "trace.txt:1:8: 'E=' has no value 0 or 1, or bus value 0x.. or 0b.."},
        {"pins 9E=1", "trace.txt:1:6: '9E' is not a pin name (a letter or '_', then letters, digits or _-.#/[])"},
        {"pins E=1 E=0", "trace.txt:1:10: the pin 'E' is given twice"},
        {"pins D=0x123456789", "trace.txt:1:8: 'D=0x123456789' has no value 0 or 1, or bus value 0x.. or 0b.."},
        {"cmd", "trace.txt:1:4: 'cmd' needs at least one byte"},
        {"data   # none", "trace.txt:1:8: 'data' needs at least one byte"},
        {"cmd 0x141", "trace.txt:1:5: '0x141' is more than a byte (255)"},
        {"data 0x4G", "trace.txt:1:6: '0x4G' is not a number (0x.., 0b.. or decimal)"},
        {"frob 1", "trace.txt:1:1: unknown statement 'frob' (cmd, data, text, read, pins, i2c, spi, spi16, load, device, or a "
                   "time @.. or +..)"},
        {"@2ms\n@1ms cmd 1", "trace.txt:2:1: '@1ms' goes back in time: the trace is at 2ms already"},
        {"@1.2345us", "trace.txt:1:1: '@1.2345us' is finer than a nanosecond"},
        {"+5min", "trace.txt:1:1: '+5min' has no unit of ns, us, ms or s"},
        {"@1..2ms", "trace.txt:1:1: '@1..2ms' is not a time (a number, a fraction if needed, and ns, us, ms or s)"},
        {"@.5ms", "trace.txt:1:1: '@.5ms' is not a time (a number, a fraction if needed, and ns, us, ms or s)"},
        {"@18446744073.709551616s", "trace.txt:1:1: '@18446744073.709551616s' goes past the largest time a trace holds, "
                                    "18446744073.709551615s"},
        {"@18446744073s\n+1s", "trace.txt:2:1: '+1s' goes past the largest time a trace holds, 18446744073.709551615s"},
        {"text Hello", "trace.txt:1:6: 'text' needs a string in double quotes"},
        {"text \"Hello", "trace.txt:1:6: the string has no closing '\"'"},
        {"text \"a\\qb\"", "trace.txt:1:8: unknown escape '\\q' (\\\\ \\\" \\n \\r \\t \\0 or \\x and two hex digits)"},
        {"text \"\\x4\"", "trace.txt:1:7: unknown escape '\\x4' (\\\\ \\\" \\n \\r \\t \\0 or \\x and two hex digits)"},
        {"text \"\xC3\xA9\"", "trace.txt:1:7: the character 0xC3 in a string: write it as \\xC3"},
        {"text \"\"", "trace.txt:1:6: 'text' needs at least one character"},
        {"text \"a\" 1", "trace.txt:1:10: unexpected '1' at the end of the statement"},
        {"text \"a\"b", "trace.txt:1:9: a blank must follow the closing '\"'"},
        {"read", "trace.txt:1:1: 'read' needs 'status' or 'data' after it"},
        {"read data 0", "trace.txt:1:11: a read count is at least 1"},
        {"i2c", "trace.txt:1:1: 'i2c' needs an address"},
        {"i2c 0x80 1", "trace.txt:1:5: '0x80' is more than a 7-bit address (write '10bit' before a 10-bit one)"},
        {"i2c 10bit 0x400", "trace.txt:1:11: '0x400' is more than a 10-bit address (1023)"},
        {"i2c 0x3C nack 1 nack", "trace.txt:1:17: a second 'nack' in one transaction"},
        {"spi dc=2 1", "trace.txt:1:5: 'dc=2' is not dc=0 or dc=1"},
        {"spi dc=0", "trace.txt:1:9: 'spi' needs at least one byte"},
        {"spi16 0x10000", "trace.txt:1:7: '0x10000' is more than a 16-bit word (65535)"},
        {"spi 1 load 2", "trace.txt:1:12: unexpected '2' after 'load'"},
        {"load now", "trace.txt:1:6: unexpected 'now' at the end of the statement"},
        {": cmd 1", "trace.txt:1:1: unknown statement ':' (cmd, data, text, read, pins, i2c, spi, spi16, load, device, or a "
                 "time @.. or +..)"},
        {"lcd: \t# nothing", "trace.txt:1:1: 'lcd:' needs a statement after it"},
        {"9lcd: cmd 1", "trace.txt:1:1: '9lcd' is not a device name (a letter or '_', then letters, digits, '_', '-', '.')"},
        {"lcd: device oled", "trace.txt:1:6: 'device' takes no device prefix"},
        {"device a b", "trace.txt:1:10: unexpected 'b' at the end of the statement"},
        {"cmd 1\x01", "trace.txt:1:6: the character 0x01 has no place outside a string or comment"},
    };
    for (const TErrorCase& c : cases)
        EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

TEST(Trace, ErrorCarriesItsPlaceAsFields)
{
    try {
        ReadTrace("cmd 1\n\n  data 300\n", "t.trace");
        FAIL();
    } catch (const ETraceError& e) {
        EXPECT_EQ(e.Source(), "t.trace");
        EXPECT_EQ(e.Line(), 3u);
        EXPECT_EQ(e.Column(), 8u);
        EXPECT_EQ(e.Message(), "'300' is more than a byte (255)");
    }
}

TEST(Trace, LimitsAreClearErrors)
{
    std::string many = "data";
    for (std::size_t i = 0; i <= kMaxEventBytes; ++i)
        many += " 1";
    EXPECT_EQ(ErrorOf(many), "trace.txt:1:" + std::to_string(5 + 2 * kMaxEventBytes + 1) + ": more than 65536 bytes in one statement");
    EXPECT_EQ(ErrorOf("cmd 1\n" + std::string(kMaxTraceLine + 1, ' ')),
              "trace.txt:2:1: the line is longer than 1048576 bytes");
    EXPECT_EQ(ErrorOf(std::string(kMaxTraceSize + 1, '\n')), "trace.txt: is larger than 67108864 bytes");
    std::string pins = "pins";
    for (std::size_t i = 0; i <= kMaxEventPins; ++i)
        pins += " P" + std::to_string(i) + "=1";
    EXPECT_NE(ErrorOf(pins).find("more than 256 pins in one statement"), std::string::npos);
    EXPECT_NE(ErrorOf("pins " + std::string(kMaxTraceName + 1, 'P') + "=1").find("is not a pin name"), std::string::npos);
}

TEST(Trace, ManyLinesReadInOnePass)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "+1us data 0x41 0x42\n";
    const std::vector<TTraceEvent> events = ReadTrace(text);
    ASSERT_EQ(events.size(), 100000u);
    EXPECT_EQ(events.back().TimeNs, 100000u * 1000u);
    EXPECT_EQ(events.back().Line, 100000u);
}

TEST(Trace, FormatTimeUsesTheLargestWholeUnit)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0ns"},          {1, "1ns"},           {999, "999ns"},        {1000, "1us"},
        {1500, "1.5us"},     {12'500'000, "12.5ms"}, {1'000'000'001, "1.000000001s"}, {60'000'000'000, "60s"},
        {UINT64_MAX, "18446744073.709551615s"},
    };
    for (const auto& [ns, text] : cases)
        EXPECT_EQ(FormatTraceTime(ns), text) << ns;
}

std::vector<TTraceEvent> EveryKindOfEvent()
{
    TI2cTransfer nack = I2c(0x3C, {0x00, 0xAE});
    nack.NackAt = 1;
    TI2cTransfer ten = I2c(0x3FF, {});
    ten.Addressing = TI2cAddressing::Bits10;
    ten.Direction = TI2cDirection::Read;
    ten.Start = TI2cStart::Repeated;
    return {
        At(0, TBusCommand{{0x38, 0x0C}}),
        At(40'000, TBusData{{'H', '"', '\\', 'i'}}, "lcd"),
        At(40'000, TBusData{{0x00, 0x41, 0xFF}}, "lcd"),
        At(41'000, TBusRead{TReadRegister::Data, 2}, "lcd"),
        At(1'500'000, TPinChange{{{"RS", 1, 1}, {"D", 0x38, 8}, {"N", 5, 3}, {"W", 0xFFFFFFFF, 32}}}),
        At(1'500'000, nack, "oled"),
        At(1'500'001, ten, "oled"),
        At(2'000'000'000, TSpiTransfer{TSpiDc::Data, TSpiWord::Bits8, {1, 2}}, "oled"),
        At(2'000'000'000, TSpiTransfer{TSpiDc::None, TSpiWord::Bits16, {0x0C, 0x01, 0x00, 0x00}}, "leds"),
        At(2'000'000'000, TSpiLoad{}, "leds"),
        At(UINT64_MAX, TBusCommand{{1}}),
    };
}

TEST(Trace, WriterOutputReadsBackToTheSameEvents)
{
    const std::vector<TTraceEvent> events = EveryKindOfEvent();
    for (TTraceTimes times : {TTraceTimes::Absolute, TTraceTimes::Waits}) {
        const std::string text = WriteTrace(events, times);
        EXPECT_EQ(ReadTrace(text), events) << text;
        EXPECT_EQ(WriteTrace(ReadTrace(text), times), text);
    }
    EXPECT_EQ(WriteTrace({At(1500, TSpiLoad{}), At(1500, TSpiLoad{}), At(2000, TSpiLoad{})}, TTraceTimes::Waits),
              "+1.5us load\nload\n+500ns load\n");
}

TEST(Trace, WriterLinesAreTheHandWrittenForm)
{
    EXPECT_EQ(WriteTrace({EveryKindOfEvent()[0], EveryKindOfEvent()[1], EveryKindOfEvent()[4], EveryKindOfEvent()[5],
                          EveryKindOfEvent()[8]}),
              "cmd 0x38 0x0C\n"
              "device lcd\n"
              "@40us text \"H\\\"\\\\i\"\n"
              "device\n"
              "@1.5ms pins RS=1 D=0x38 N=0b101 W=0xFFFFFFFF\n"
              "device oled\n"
              "i2c 0x3C 0x00 nack 0xAE\n"
              "device leds\n"
              "@2s spi16 0x0C01 0x0000\n");
}

TEST(Trace, WriterRefusesWhatNoTraceHolds)
{
    const std::pair<std::vector<TTraceEvent>, const char*> cases[] = {
        {{At(5, TSpiLoad{}), At(4, TSpiLoad{})}, "events: event 1: its time 4ns is before the one of the event before, 5ns"},
        {{At(0, TSpiLoad{}, "a b")}, "events: event 0: 'a b' is not a device name a trace can hold"},
        {{At(0, TBusCommand{})}, "events: event 0: a statement holds 1 to 65536 bytes, not 0"},
        {{At(0, TPinChange{{{"E", 2, 1}}})}, "events: event 0: the pin 'E' has a value wider than its 1 bits"},
        {{At(0, TPinChange{{{"E=", 0, 1}}})}, "events: event 0: 'E=' is not a pin name a trace can hold"},
        {{At(0, I2c(0x80, {}))}, "events: event 0: the I2C address 0x080 is wider than its addressing"},
        {{At(0, TSpiTransfer{TSpiDc::None, TSpiWord::Bits16, {1}})}, "events: event 0: 16-bit SPI words from an odd count of bytes"},
    };
    for (const auto& [events, error] : cases) {
        try {
            WriteTrace(events);
            ADD_FAILURE() << error;
        } catch (const ETraceError& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
}

TEST(Trace, FilesAreReadWithTheirNameInErrors)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "dotlume-trace-test.trace";
    std::ofstream(path) << WriteTrace(EveryKindOfEvent()) << "cmd 0x100\n";
    try {
        ReadTraceFile(path.string());
        ADD_FAILURE();
    } catch (const ETraceError& e) {
        EXPECT_EQ(e.Source(), path.string());
        EXPECT_EQ(e.Line(), 17u);
    }
    std::filesystem::remove(path);
    EXPECT_THROW(ReadTraceFile(path.string()), ETraceError);
}

} // namespace
