#include <gtest/gtest.h>

#include <stdexcept>

#include "TraceTestSupport.h"
#include "Devices/EventPlayer.h"

using namespace dotlume;

namespace {

// Records each call as "time device kind", kinds it does not take as "time device !kind".
struct TRecorder : ITraceSink {
    std::vector<std::string> Calls;
    void Note(const TEventContext& at, const std::string& what)
    {
        Calls.push_back(std::to_string(at.TimeNs) + ' ' + std::string(at.Device) + ' ' + what + ':' + std::to_string(at.Line));
    }
    void OnCommand(const TEventContext& at, const TBusCommand& c) override { Note(at, "cmd" + std::to_string(c.Bytes[0])); }
    void OnData(const TEventContext& at, const TBusData&) override { Note(at, "data"); }
    void OnPins(const TEventContext& at, const TPinChange&) override { Note(at, "pins"); }
    void OnI2c(const TEventContext& at, const TI2cTransfer&) override { Note(at, "i2c"); }
    void OnSpi(const TEventContext& at, const TSpiTransfer&) override { Note(at, "spi"); }
    void OnLoad(const TEventContext& at, const TSpiLoad&) override { Note(at, "load"); }
    void OnUnsupported(const TEventContext& at, TTraceKind kind) override
    {
        Note(at, "!" + std::to_string(static_cast<int>(kind)));
    }
};

const char* const kTrace = "cmd 1\n"
                           "lcd: data 0x41\n"
                           "@1us oled: i2c 0x3C 0\n"
                           "lcd: read status\n"
                           "@2us pins E=1\n"
                           "leds: spi16 0x0C01 load\n";

TEST(EventPlayer, CallsTheSinkInOrderUpToEachTime)
{
    TEventPlayer player(ReadTrace(kTrace));
    TRecorder sink;
    player.PlayUntil(999, sink);
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"0  cmd1:1", "0 lcd data:2"}));
    EXPECT_EQ(player.NextTimeNs(), 1000u);
    player.PlayUntil(1000, sink);
    player.PlayUntil(1000, sink);
    EXPECT_EQ(sink.Calls.size(), 4u);
    EXPECT_EQ(sink.Calls[3], "1000 lcd !2:4");
    player.PlayAll(sink);
    EXPECT_TRUE(player.Done());
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"0  cmd1:1", "0 lcd data:2", "1000 oled i2c:3", "1000 lcd !2:4",
                                                    "2000  pins:5", "2000 leds spi:6", "2000 leds load:6"}));
    EXPECT_EQ(player.EndTimeNs(), 2000u);
    player.Rewind();
    EXPECT_EQ(player.NextTimeNs(), 0u);
}

TEST(EventPlayer, OneDeviceLeavesTheOthersOut)
{
    TEventPlayer player(ReadTrace(kTrace));
    TRecorder sink;
    player.PlayAll(sink, TDeviceFilter::OneDevice, "lcd");
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"0 lcd data:2", "1000 lcd !2:4"}));
}

TEST(EventPlayer, EventsMadeInCodeAreSortedStably)
{
    std::vector<TTraceEvent> events = {
        {30, "", TBusCommand{{3}}, 0},
        {10, "", TBusCommand{{1}}, 0},
        {30, "", TBusCommand{{4}}, 0},
        {10, "", TBusCommand{{2}}, 0},
    };
    const std::vector<std::string> sorted = {"10  cmd1:0", "10  cmd2:0", "30  cmd3:0", "30  cmd4:0"};
    TRecorder direct;
    PlayEvents(events, direct);
    EXPECT_EQ(direct.Calls, sorted);
    TEventPlayer player(std::move(events));
    TRecorder sink;
    player.PlayAll(sink);
    EXPECT_EQ(sink.Calls, sorted);
}

TEST(EventPlayer, AnEventWhoseSinkThrowsIsNotPlayedAgain)
{
    struct TThrower : TRecorder {
        void OnData(const TEventContext&, const TBusData&) override { throw std::runtime_error("refused"); }
    };
    TEventPlayer player(ReadTrace(kTrace));
    TThrower sink;
    EXPECT_THROW(player.PlayAll(sink), std::runtime_error);
    player.PlayAll(sink);
    ASSERT_EQ(sink.Calls.size(), 6u);
    EXPECT_EQ(sink.Calls[0], "0  cmd1:1");
    EXPECT_EQ(sink.Calls[1], "1000 oled i2c:3");
}

} // namespace
