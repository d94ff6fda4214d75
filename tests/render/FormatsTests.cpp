// What every build has, with or without libwebp and FFmpeg's libraries: the container a path
// names, the memory sink, and writers that refuse clearly when their library is missing.

#include <gtest/gtest.h>

#include <array>

#include "EncodeFixtures.h"
#include "Image/Video.h"
#include "Image/Webp.h"

namespace dotlume {
namespace {

TEST(VideoContainerOf, FromTheExtensionInAnyCase)
{
    const std::vector<std::pair<const char*, TVideoContainer>> cases = {
        {"a.webm", vcWebm}, {"out/A.WEBM", vcWebm}, {"a.mp4", vcMp4}, {"a.m4v", vcMp4}, {"a.Mkv", vcMatroska},
        {"a.gif", vcFromPath}, {"webm", vcFromPath}, {"a.mp4/", vcFromPath}, {"dir.mp4/a", vcFromPath}, {"", vcFromPath}};
    for (const auto& [path, container] : cases)
        EXPECT_EQ(VideoContainerOf(path), container) << path;
}

TEST(MemorySink, WritesOverwritesAfterSeekAndDiscards)
{
    TMemorySink sink;
    const std::array<std::uint8_t, 4> abcd{'a', 'b', 'c', 'd'};
    const std::array<std::uint8_t, 2> xy{'x', 'y'};
    sink.Write(abcd);
    sink.Seek(1);
    sink.Write(xy);
    EXPECT_EQ(sink.Bytes(), (std::vector<std::uint8_t>{'a', 'x', 'y', 'd'}));
    sink.Seek(4);
    sink.Write(xy);
    EXPECT_EQ(sink.Bytes().size(), 6u);
    EXPECT_THROW(sink.Seek(7), EImageError);
    sink.Discard();
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_FALSE(sink.Committed());
}

TEST(MissingLibrary, WritersRefuseAndLeaveNoFile)
{
    test::ScratchDir dir;
    if (!WebpSupported()) {
        try {
            TWebpAnimation webp(dir / "a.webp");
            FAIL() << "no error";
        } catch (const EImageError& e) {
            EXPECT_NE(std::string(e.what()).find("no WebP output"), std::string::npos) << e.what();
        }
    }
    if (!VideoSupported(vcFromPath)) {
        TMemorySink sink("a.webm");
        EXPECT_THROW(TVideoWriter video(sink), EImageError);
        EXPECT_THROW(TVideoWriter video(dir / "a.mp4"), EImageError);
    }
    EXPECT_TRUE(dir.Names().empty());
}

} // namespace
} // namespace dotlume
