#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TraceTestSupport.h"
#include "Devices/Vcd.h"

using namespace dotlume;

namespace {

using TBytes = std::vector<std::uint8_t>;

TTraceEvent At(std::uint64_t ns, TTracePayload payload, std::string device = {})
{
    return TTraceEvent{ns, std::move(device), std::move(payload), 0};
}

TVcdOptions PinMap(std::vector<TVcdPin> pins, TVcdDecode decode = TVcdDecode::Pins)
{
    TVcdOptions options;
    options.Pins = std::move(pins);
    options.Decode = decode;
    return options;
}

std::string ErrorOf(std::string_view text, const TVcdOptions& options)
{
    try {
        ReadVcd(text, options);
    } catch (const EVcdError& e) {
        return e.what();
    }
    return "(no error)";
}

// An LCD's pins under two scopes, an 8-bit bus, a 10 ns time scale, and x values at the start.
const char* const kLcdCapture = R"($date today $end
$version a simulator 1.0 $end
$comment several
  lines $end
$timescale 10 ns $end
$scope module top $end
$scope module lcd $end
$var wire 1 ! RS $end
$var wire 1 " E $end
$var wire 8 # data [7:0] $end
$var reg 4 % rev [0:3] $end
$upscope $end
$scope module other $end
$var wire 1 $ E $end
$var real 64 & level $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
0!
x"
bx #
b0001 %
0$
r0.5 &
$end
#5
1"
b111000 #
#6
1$
#10
0"
#10
b1000 %
)";

TEST(Vcd, PinsFollowTheMapThroughScopesVectorsAndBits)
{
    const TVcdOptions options = PinMap({{"top.lcd.RS", "RS"},
                                        {"top.lcd.E", "E"},
                                        {"top.lcd.data", "D"},
                                        {"top.lcd.data[5]", "D5"},
                                        {"rev[0]", "R0"},
                                        {"rev[3]", "R3"}});
    const TVcdCapture capture = ReadVcd(kLcdCapture, options);
    const std::vector<TTraceEvent> expected = {
        At(0, TPinChange{{{"RS", 0, 1}, {"E", 0, 1}, {"D", 0, 8}, {"D5", 0, 1}, {"R0", 0, 1}, {"R3", 1, 1}}}),
        At(50, TPinChange{{{"E", 1, 1}, {"D", 0x38, 8}, {"D5", 1, 1}}}),
        At(100, TPinChange{{{"E", 0, 1}, {"R0", 1, 1}, {"R3", 0, 1}}}),
    };
    EXPECT_EQ(capture.Events, expected);
    EXPECT_EQ(capture.Events[0].Line, 21u);
    EXPECT_EQ(capture.Events[1].Line, 29u);
    // x on E and on the bus, each pin warned once.
    ASSERT_EQ(capture.WarningCount, 3u);
    EXPECT_EQ(capture.Warnings[0].Message, "the signal 'top.lcd.E' is x or z: read as 0, here and later");
    EXPECT_EQ(capture.Warnings[0].Place, (TVcdPlace{22, 0, 0}));
    EXPECT_EQ(FormatVcdPlace("capture.vcd", capture.Warnings[0].Place), "capture.vcd:22 (#0 = 0 ns)");
}

TEST(Vcd, PinRangesSplitAVectorIntoPins)
{
    const char* const text = "$var wire 8 ! data [7:0] $end\n"
                             "$var wire 4 \" nibble [0:3] $end\n"
                             "$enddefinitions $end\n"
                             "#0 b10000001 ! b0011 \"\n"
                             "#1 b10000000 !\n";
    const TVcdCapture capture = ReadVcd(text, PinMap({{"data", "D0..D7"}, {"nibble", "N4..N7"}}));
    std::vector<TPinLevel> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(TPinLevel{"D" + std::to_string(i), i == 0 || i == 7 ? 1u : 0u, 1});
    for (int i = 4; i < 8; ++i)
        first.push_back(TPinLevel{"N" + std::to_string(i), i < 6 ? 1u : 0u, 1});
    EXPECT_EQ(capture.Events, (std::vector<TTraceEvent>{At(0, TPinChange{first}), At(1, TPinChange{{{"D0", 0, 1}}})}));
    EXPECT_EQ(ErrorOf(text, PinMap({{"data", "D4..D7"}})), "capture.vcd: pin map: 'D4..D7' are 4 pins for the 8-bit signal data");
    EXPECT_EQ(ErrorOf(text, PinMap({{"data", "D0..D7"}, {"nibble", "D4"}})), "capture.vcd: pin map: the pin 'D4' is mapped twice");
}

TEST(Vcd, OneIdentifierCodeFeedsEveryNameItHas)
{
    const char* const text = "$scope module top $end $var wire 1 ! clk $end\n"
                             "$scope module lcd $end $var wire 1 ! E $end $upscope $end\n"
                             "$var wire 4 ! wide $end $upscope $end $enddefinitions $end\n"
                             "#0 0!\n#1 1!\n";
    const TVcdCapture capture = ReadVcd(text, PinMap({{"clk", "CLK"}, {"top.lcd.E", "E"}, {"wide", "W"}}));
    EXPECT_EQ(capture.Events, (std::vector<TTraceEvent>{At(0, TPinChange{{{"CLK", 0, 1}, {"E", 0, 1}, {"W", 0, 4}}}),
                                                        At(1, TPinChange{{{"CLK", 1, 1}, {"E", 1, 1}, {"W", 1, 4}}})}));
    EXPECT_EQ(capture.WarningCount, 0u);
    EXPECT_EQ(ErrorOf(std::string(text) + "#2 b10 !\n", PinMap({{"wide", "W"}})),
              "capture.vcd:6 (#2 = 2 ns): the value of 2 bits is wider than the 1-bit signal top.clk");
}

TEST(Vcd, ShortNamesAndDeviceNames)
{
    TVcdOptions options = PinMap({{"RS", "RS"}, {"data[3]", "D3"}});
    options.Device = "lcd";
    const TVcdCapture capture = ReadVcd(kLcdCapture, options);
    ASSERT_EQ(capture.Events.size(), 2u);
    EXPECT_EQ(capture.Events[1], At(50, TPinChange{{{"D3", 1, 1}}}, "lcd"));
    EXPECT_EQ(ErrorOf(kLcdCapture, PinMap({{"E", "E"}})),
              "capture.vcd: pin map: 'E' names 2 signals, among them top.lcd.E and top.other.E: give the scopes");
}

TEST(Vcd, DumpBlocksAndOneLevelPerTimeStamp)
{
    const char* const text = "$var wire 1 ! a $end\n"
                             "$var wire 2 \" b $end\n"
                             "$enddefinitions $end\n"
                             "$dumpvars 0! b01 \" $end\n"
                             "#10 1! 0!\n"
                             "#20 $dumpoff x! bx \" $end\n"
                             "#30 $dumpon 1! b10 \" $end\n"
                             "#30 $comment the same time again $end\n";
    const TVcdCapture capture = ReadVcd(text, PinMap({{"a", "A"}, {"b", "B"}}));
    const std::vector<TTraceEvent> expected = {
        At(0, TPinChange{{{"A", 0, 1}, {"B", 1, 2}}}),
        At(20, TPinChange{{{"B", 0, 2}}}),
        At(30, TPinChange{{{"A", 1, 1}, {"B", 2, 2}}}),
    };
    EXPECT_EQ(capture.Events, expected);
    ASSERT_EQ(capture.WarningCount, 2u);
    EXPECT_EQ(capture.Warnings[1].Place, (TVcdPlace{6, 20, 20}));
}

std::string OneSignalAt(const std::string& timescale, std::uint64_t stamp)
{
    return "$timescale " + timescale + " $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#" +
           std::to_string(stamp) + "\n1!\n";
}

TEST(Vcd, TimeScalesConvertToNanoseconds)
{
    const std::tuple<const char*, std::uint64_t, std::uint64_t> cases[] = {
        {"1s", 3, 3'000'000'000},  {"100 ms", 2, 200'000'000}, {"10us", 7, 70'000}, {"1 ns", 42, 42},
        {"100ns", 3, 300},         {"1ps", 1'999, 1},           {"10 ps", 250, 2},  {"100fs", 25'000, 2},
        {"1fs", 999'999, 0},
    };
    for (const auto& [timescale, stamp, ns] : cases) {
        const TVcdCapture capture = ReadVcd(OneSignalAt(timescale, stamp), PinMap({{"a", "A"}}));
        ASSERT_EQ(capture.Events.size(), 2u) << timescale;
        EXPECT_EQ(capture.Events[1].TimeNs, ns) << timescale;
    }
    // Without $timescale, nanoseconds.
    EXPECT_EQ(ReadVcd("$var wire 1 ! a $end $enddefinitions $end #7 1!", PinMap({{"a", "A"}})).Events[0].TimeNs, 7u);
}

// Line 1 to 7: the header; the bodies below start on line 8.
const std::string kHeader = "$timescale 1ns $end\n"
                            "$scope module top $end\n"
                            "$var wire 1 ! a $end\n"
                            "$var wire 4 \" bus [3:0] $end\n"
                            "$var real 64 # level $end\n"
                            "$upscope $end\n"
                            "$enddefinitions $end\n";

TEST(Vcd, BadFilesNameTheirLineAndTime)
{
    const TVcdOptions a = PinMap({{"a", "A"}});
    const std::pair<std::string, const char*> cases[] = {
        {kHeader + "#1200\n1%\n", "capture.vcd:9 (#1200 = 1200 ns): unknown identifier '%'"},
        {kHeader + "#1200\n1\xFF\n", "capture.vcd:9 (#1200 = 1200 ns): unknown identifier '\\xFF'"},
        {kHeader + "#5\n1!\n#4\n", "capture.vcd:10 (#5 = 5 ns): the time stamp '#4' goes back in time"},
        {kHeader + "#x\n", "capture.vcd:8: '#x' is not a time stamp (# and a whole number)"},
        {kHeader + "b10101 \"\n", "capture.vcd:8: the value of 5 bits is wider than the 4-bit signal top.bus"},
        {kHeader + "b102 \"\n", "capture.vcd:8: 'b102' is not a vector value (b and 0, 1, x, z)"},
        {kHeader + "b01", "capture.vcd:8: the file ends where the identifier of 'b01' should be"},
        {kHeader + "1\n", "capture.vcd:8: the value '1' has no identifier after it"},
        {kHeader + "#3 q!\n", "capture.vcd:8 (#3 = 3 ns): 'q!' is not a value change, a time stamp or a keyword"},
        {kHeader + "$end\n", "capture.vcd:8: $end with no section open"},
        {kHeader + "$dumpvars 1!\n", "capture.vcd:8: '$dumpvars' has no $end"},
        {kHeader + "$dumpvars $dumpon\n", "capture.vcd:8: '$dumpon' inside '$dumpvars', which has no $end yet"},
        {kHeader + "$frob\n", "capture.vcd:8: unknown keyword '$frob'"},
        {"$timescale 1s $end $var wire 1 ! a $end $enddefinitions $end\n#18446744073709551615\n",
         "capture.vcd:2: the time stamp '#18446744073709551615' is past the largest time in nanoseconds"},
        {"$timescale 5 ns $end\n", "capture.vcd:1: $timescale '5ns' is not 1, 10 or 100 and one of s, ms, us, ns, ps, fs"},
        {"$timescale 1 hs $end\n", "capture.vcd:1: $timescale '1hs' is not 1, 10 or 100 and one of s, ms, us, ns, ps, fs"},
        {"$var wire 1 ! $end\n", "capture.vcd:1: $var needs a type, a size, an identifier and a name before $end"},
        {"$var wire 0 ! a $end\n", "capture.vcd:1: the size '0' is not 1 to 65536"},
        {"$scope module $end\n", "capture.vcd:1: $scope needs a type and a name before $end"},
        {"$upscope $end\n", "capture.vcd:1: $upscope with no $scope open"},
        {"$date\n\nnever closed\n", "capture.vcd:1: '$date' has no $end"},
        {"$var wire 1 ! a $end\n1!\n", "capture.vcd:2: '1!' before $enddefinitions: the header holds only $ sections"},
        {"$var wire 1 ! a $end\n", "capture.vcd:2: the file has no $enddefinitions"},
        {kHeader + "#1 r1.5 #\n", "(no error)"},
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(ErrorOf(text, a), error) << text;
    std::string deep;
    for (std::size_t i = 0; i <= kMaxVcdScopeDepth; ++i)
        deep += "$scope module m $end\n";
    EXPECT_EQ(ErrorOf(deep, a), "capture.vcd:257: scopes nested deeper than 256");
    EXPECT_EQ(ErrorOf("$var wire 65537 ! a $end", a), "capture.vcd:1: the size '65537' is not 1 to 65536");
    EXPECT_EQ(ErrorOf(kHeader + "#1 r1.5 #\n", PinMap({{"a", "A"}, {"level", "L"}})),
              "capture.vcd: pin map: 'level' is a real-valued signal, not a pin");
}

TEST(Vcd, PinMapErrors)
{
    const std::string text = kHeader + "#0 1! b1010 \"\n";
    const std::pair<std::vector<TVcdPin>, const char*> cases[] = {
        {{{"top.b", "B"}}, "capture.vcd: pin map: no signal 'top.b' in the file (it has top.a, top.bus[3:0], top.level)"},
        {{{"bus[4]", "B"}}, "capture.vcd: pin map: 'bus[4]' is outside the bits [3:0] of top.bus"},
        {{{"a", "A"}, {"bus", "A"}}, "capture.vcd: pin map: the pin 'A' is mapped twice"},
        {{{"a", "A="}}, "capture.vcd: pin map: 'A=' is not a pin name (a letter or '_', then letters, digits or _-.#/[])"},
        {{{"a[0]", "A"}}, "capture.vcd: pin map: no signal 'a[0]' in the file (it has top.a, top.bus[3:0], top.level)"},
    };
    for (const auto& [pins, error] : cases)
        EXPECT_EQ(ErrorOf(text, PinMap(pins)), error);
    EXPECT_EQ(ErrorOf(text, PinMap({{"a", "SDA"}}, TVcdDecode::I2c)), "capture.vcd: pin map: I2C decoding needs the pin SCL");
    EXPECT_EQ(ErrorOf(text, PinMap({{"a", "SCLK"}}, TVcdDecode::Spi)), "capture.vcd: pin map: SPI decoding needs the pin MOSI");
    EXPECT_EQ(ErrorOf("$var wire 33 ! w $end $enddefinitions $end", PinMap({{"w", "W"}})),
              "capture.vcd: pin map: 'w' has 33 bits: map them to a pin range such as P0..P32, or one by one as name[i]");
    EXPECT_EQ(ReadVcd("$var wire 33 ! w $end $enddefinitions $end #0 b1 !", PinMap({{"w", "W0..W32"}})).Events[0],
              At(0, TPinChange{[] {
                     std::vector<TPinLevel> levels;
                     for (int i = 0; i < 33; ++i)
                         levels.push_back({"W" + std::to_string(i), i == 0 ? 1u : 0u, 1});
                     return levels;
                 }()}));
    EXPECT_EQ(ErrorOf(kHeader + "#0 1!\n#1 r2 #\n", PinMap({{"a", "A"}, {"bus[0]", "B"}})), "(no error)");
}

TEST(Vcd, ErrorCarriesItsPlaceAsFields)
{
    try {
        ReadVcd(kHeader + "#0\n#20\n0?\n", PinMap({{"a", "A"}}), "la.vcd");
        FAIL();
    } catch (const EVcdError& e) {
        EXPECT_EQ(e.Source(), "la.vcd");
        EXPECT_EQ(e.Place(), (TVcdPlace{10, 20, 20}));
        EXPECT_EQ(e.Message(), "unknown identifier '?'");
    }
}

// Waveforms built step by step, one time stamp per step, 5 time units apart.
class TWave {
public:
    explicit TWave(std::string header)
        : text_(std::move(header))
    {
    }
    void Set(char id, bool level)
    {
        levels_[static_cast<unsigned char>(id)] = level;
        changes_ += std::string(1, level ? '1' : '0') + id + '\n';
    }
    bool Level(char id) const { return levels_[static_cast<unsigned char>(id)]; }
    void Step()
    {
        text_ += '#' + std::to_string(time_) + '\n' + changes_;
        changes_.clear();
        time_ += 5;
    }
    std::uint64_t Time() const { return time_; }
    std::string Text()
    {
        Step();
        return text_;
    }

private:
    std::string text_;
    std::string changes_;
    std::uint64_t time_ = 0;
    bool levels_[256] = {};
};

const char* const kI2cHeader = "$timescale 1us $end\n$scope module top $end\n$var wire 1 ! sda $end\n"
                               "$var wire 1 \" scl $end\n$upscope $end\n$enddefinitions $end\n";

// SDA is '!', SCL '"'; both idle high.
class TI2cWave : public TWave {
public:
    TI2cWave()
        : TWave(kI2cHeader)
    {
        Set('!', true);
        Set('"', true);
        Step();
    }
    std::uint64_t Start()
    {
        if (!Level('!') || !Level('"')) {
            Set('!', true);
            Step();
            Set('"', true);
            Step();
        }
        const std::uint64_t at = Time();
        Set('!', false);
        Step();
        Set('"', false);
        Step();
        return at;
    }
    void Bit(bool b)
    {
        Set('!', b);
        Step();
        Set('"', true);
        Step();
        Set('"', false);
        Step();
    }
    void Byte(std::uint8_t v, bool ack = true)
    {
        for (int i = 7; i >= 0; --i)
            Bit((v >> i) & 1);
        Bit(!ack);
    }
    void Stop()
    {
        Set('!', false);
        Step();
        Set('"', true);
        Step();
        Set('!', true);
        Step();
    }
};

TVcdOptions I2cMap() { return PinMap({{"top.sda", "SDA"}, {"scl", "SCL"}}, TVcdDecode::I2c); }

TEST(Vcd, I2cWriteThenRepeatedStartRead)
{
    TI2cWave w;
    const std::uint64_t first = w.Start();
    w.Byte(0x3C << 1);
    w.Byte(0x00);
    w.Byte(0xAE);
    const std::uint64_t second = w.Start();
    w.Byte(0x3C << 1 | 1);
    w.Byte(0x12);
    w.Byte(0x34, false);
    w.Stop();
    const std::uint64_t third = w.Start();
    w.Byte(0x27 << 1, false);
    w.Stop();
    const TVcdCapture capture = ReadVcd(w.Text(), I2cMap());
    TI2cTransfer write{0x3C, TI2cAddressing::Bits7, TI2cDirection::Write, TI2cStart::Start, {0x00, 0xAE}, std::nullopt};
    TI2cTransfer read{0x3C, TI2cAddressing::Bits7, TI2cDirection::Read, TI2cStart::Repeated, {0x12, 0x34}, std::nullopt};
    TI2cTransfer absent{0x27, TI2cAddressing::Bits7, TI2cDirection::Write, TI2cStart::Start, {}, 0};
    const std::vector<TTraceEvent> expected = {At(first * 1000, write), At(second * 1000, read), At(third * 1000, absent)};
    EXPECT_EQ(capture.Events, expected);
    for (const TVcdWarning& warning : capture.Warnings)
        ADD_FAILURE() << FormatVcdPlace("capture.vcd", warning.Place) << ": " << warning.Message;
    // What a capture gives, a trace keeps.
    EXPECT_EQ(ReadTrace(WriteTrace(capture.Events)), capture.Events);
}

TEST(Vcd, I2cTenBitAddressesAndRefusedBytes)
{
    TI2cWave w;
    w.Start();
    w.Byte(0xF0 | 0x2 << 1); // 11110 10 0: a write to 0x2A5
    w.Byte(0xA5);
    w.Byte(0x01, false);
    w.Byte(0x02);
    w.Start();
    w.Byte(0xF0 | 0x2 << 1 | 1);
    w.Byte(0x77, false);
    w.Stop();
    const TVcdCapture capture = ReadVcd(w.Text(), I2cMap());
    ASSERT_EQ(capture.Events.size(), 2u);
    const TI2cTransfer write{0x2A5, TI2cAddressing::Bits10, TI2cDirection::Write, TI2cStart::Start, {0x01, 0x02}, 1};
    const TI2cTransfer read{0x2A5, TI2cAddressing::Bits10, TI2cDirection::Read, TI2cStart::Repeated, {0x77}, std::nullopt};
    EXPECT_EQ(std::get<TI2cTransfer>(capture.Events[0].Payload), write);
    EXPECT_EQ(std::get<TI2cTransfer>(capture.Events[1].Payload), read);
}

TEST(Vcd, I2cBrokenBytesAreWarningsAndWholeBytesStay)
{
    TI2cWave w;
    for (int i = 1; i <= 5; ++i) // the capture begins in the middle of a byte
        w.Bit(i & 1);
    w.Stop();
    w.Start();
    w.Byte(0x3C << 1);
    w.Byte(0x40);
    w.Bit(true);
    w.Bit(false);
    w.Bit(true);
    w.Stop();
    w.Start();
    w.Byte(0x3C << 1);
    w.Byte(0x41);
    const TVcdCapture capture = ReadVcd(w.Text(), I2cMap());
    ASSERT_EQ(capture.Events.size(), 2u);
    EXPECT_EQ(std::get<TI2cTransfer>(capture.Events[0].Payload).Bytes, TBytes{0x40});
    EXPECT_EQ(std::get<TI2cTransfer>(capture.Events[1].Payload).Bytes, TBytes{0x41});
    ASSERT_EQ(capture.Warnings.size(), 2u);
    EXPECT_EQ(capture.Warnings[0].Message, "stop 3 bits into a byte: the bits are dropped");
    EXPECT_EQ(capture.Warnings[1].Message, "the capture ends inside an I2C transaction");
}

const char* const kSpiHeader = "$timescale 1ns $end\n$scope module oled $end\n$var wire 1 % sclk $end\n"
                               "$var wire 1 & mosi $end\n$var wire 1 ( cs $end\n$var wire 1 ) dc $end\n"
                               "$upscope $end\n$enddefinitions $end\n";

// SCLK '%', MOSI '&', CS '(', DC ')'; the clock idles at the mode's polarity.
class TSpiWave : public TWave {
public:
    explicit TSpiWave(TSpiMode mode)
        : TWave(kSpiHeader)
        , idle_(mode == TSpiMode::Mode2 || mode == TSpiMode::Mode3)
        , secondEdge_(mode == TSpiMode::Mode1 || mode == TSpiMode::Mode3)
    {
        Set('%', idle_);
        Set('&', false);
        Set('(', true);
        Set(')', false);
        Step();
    }
    void Select(bool on)
    {
        Set('(', !on);
        Step();
    }
    void Byte(std::uint8_t v, bool dc)
    {
        Set(')', dc);
        for (int i = 7; i >= 0; --i) {
            if (secondEdge_)
                Set('%', !idle_);
            Set('&', (v >> i) & 1);
            Step();
            Set('%', secondEdge_ ? idle_ : !idle_);
            Step();
            if (!secondEdge_) {
                Set('%', idle_);
                Step();
            }
        }
    }

private:
    bool idle_;
    bool secondEdge_;
};

TVcdOptions SpiMap(TSpiMode mode)
{
    TVcdOptions options = PinMap({{"sclk", "SCLK"}, {"mosi", "MOSI"}, {"cs", "CS"}, {"dc", "DC"}}, TVcdDecode::Spi);
    options.SpiMode = mode;
    options.Device = "oled";
    return options;
}

TEST(Vcd, SpiBytesInEveryModeSplitByDcWithLoadOnCsRise)
{
    for (TSpiMode mode : {TSpiMode::Mode0, TSpiMode::Mode1, TSpiMode::Mode2, TSpiMode::Mode3}) {
        TSpiWave w(mode);
        w.Select(true);
        // Each byte at its first bit's sampling edge, one step into it.
        const std::uint64_t commands = w.Time() + 5;
        w.Byte(0xAE, false);
        w.Byte(0xD5, false);
        const std::uint64_t data = w.Time() + 5;
        w.Byte(0x81, true);
        w.Byte(0x7E, true);
        const std::uint64_t load = w.Time();
        w.Select(false);
        const TVcdCapture capture = ReadVcd(w.Text(), SpiMap(mode));
        const std::vector<TTraceEvent> expected = {
            At(commands, TSpiTransfer{TSpiDc::Command, TSpiWord::Bits8, {0xAE, 0xD5}}, "oled"),
            At(data, TSpiTransfer{TSpiDc::Data, TSpiWord::Bits8, {0x81, 0x7E}}, "oled"),
            At(load, TSpiLoad{}, "oled"),
        };
        EXPECT_EQ(capture.Events, expected) << static_cast<int>(mode);
        EXPECT_EQ(capture.WarningCount, 0u);
    }
}

TEST(Vcd, SpiWithoutDcOrLoadAndWithACutByte)
{
    TSpiWave w(TSpiMode::Mode0);
    w.Select(true);
    w.Byte(0x0C, false);
    w.Byte(0x01, true);
    w.Select(false);
    w.Select(true);
    w.Byte(0xFF, false);
    TVcdOptions options = PinMap({{"sclk", "SCLK"}, {"mosi", "MOSI"}, {"cs", "CS"}}, TVcdDecode::Spi);
    options.SpiLoad = TSpiLoadEvents::None;
    std::string text = w.Text();
    text.resize(text.rfind("#")); // the last bit's falling clock edge and after: cut
    text.resize(text.rfind("#"));
    text.resize(text.rfind("#"));
    const TVcdCapture capture = ReadVcd(text, options);
    ASSERT_EQ(capture.Events.size(), 1u);
    EXPECT_EQ(std::get<TSpiTransfer>(capture.Events[0].Payload), (TSpiTransfer{TSpiDc::None, TSpiWord::Bits8, {0x0C, 0x01}}));
    ASSERT_EQ(capture.Warnings.size(), 1u);
    EXPECT_EQ(capture.Warnings[0].Message, "the capture ends 7 bits into an SPI byte");
}

TEST(Vcd, FilesAreReadWithTheirNameInErrors)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "dotlume-vcd-test.vcd";
    std::ofstream(path) << kHeader << "#1\n1?\n";
    try {
        ReadVcdFile(path.string(), PinMap({{"a", "A"}}));
        ADD_FAILURE();
    } catch (const EVcdError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + ":9 (#1 = 1 ns): unknown identifier '?'");
    }
    std::filesystem::remove(path);
    EXPECT_THROW(ReadVcdFile(path.string(), PinMap({})), EVcdError);
}

} // namespace
