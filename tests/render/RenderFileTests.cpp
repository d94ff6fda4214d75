// The files dotlume-render writes: whole or not at all, through links, devices and signals.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "RenderToolFixture.h"

namespace dotlume::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

// A device that refuses every write, as /dev/full does: a copy of it in the test's directory
// where the test may make one, else /dev/full itself for root. Empty when neither.
std::string FullDevice(const fs::path& dir)
{
    const std::string copy = (dir / "full").string();
    if (::mknod(copy.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        return copy;
    if (::geteuid() == 0 && ::access("/dev/full", W_OK) == 0)
        return "/dev/full";
    return "";
}

bool IsCharDevice(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_F(RenderTool, AFailedWriteRemovesNothingItDidNotMake)
{
    const auto desc = Write("small.json", kSmall).string();
    fs::create_symlink("/dev/full", dir / "full.png");
    fs::create_symlink("/dev/full", dir / "full.gif");
    fs::create_directory(dir / "frames");
    fs::create_symlink("/dev/full", dir / "frames" / "frame-000000.png");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Kept; // a link to /dev/full that must still be one
    } cases[] = {
        {"PNG through a link", {"--png", P("full.png")}, P("full.png")},
        {"one-frame GIF through a link", {"--gif", P("full.gif")}, P("full.gif")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(desc);
        const Result r = Run(args);
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_NE(r.Err.find("cannot write " + c.Args[1]), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_TRUE(fs::is_symlink(c.Kept) && fs::read_symlink(c.Kept) == "/dev/full") << c.Name;
    }

    // The device itself, written directly.
    const std::string full = FullDevice(dir);
    if (full.empty()) {
        GTEST_SKIP() << "no writable full device (needs root)";
    }
    for (const char* option : {"--png", "--gif"}) {
        const Result r = Run({option, full, desc});
        EXPECT_EQ(r.Code, 1) << option;
        EXPECT_NE(r.Err.find("cannot write " + full + ": No space left on device"), std::string::npos) << r.Err;
        EXPECT_TRUE(IsCharDevice(full)) << option << ": " << full << " is gone";
    }
}

// The frames' names are the tool's own: a link or a FIFO of such a name in DIR is never
// written through, and what it points to stays as it was.
TEST_F(RenderTool, FramesNeverWriteThroughALinkOrAFifo)
{
    const auto desc = Write("small.json", kSmall).string();
    Write("outside.png", "not the tool's");
    fs::create_directory(dir / "frames");
    const std::string frame = P("frames/frame-000000.png");
    const struct {
        const char* Name;
        std::function<void()> Make;
        const char* Reason;
    } cases[] = {
        {"link out of DIR", [&] { fs::create_symlink(dir / "outside.png", frame); },
         "it is a symbolic link, which is not followed here"},
        {"link to a device", [&] { fs::create_symlink("/dev/full", frame); },
         "it is a symbolic link, which is not followed here"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(frame.c_str(), 0600), 0); }, "it is no regular file"},
    };
    for (const auto& c : cases) {
        c.Make();
        const Result r = Run({"--frames", P("frames"), desc});
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_EQ(r.Err, "dotlume-render: cannot write " + frame + ": " + c.Reason + "\n") << c.Name;
        EXPECT_EQ(fs::symlink_status(frame).type() == fs::file_type::regular, false) << c.Name;
        fs::remove(frame);
    }
    EXPECT_EQ(Slurp(dir / "outside.png"), "not the tool's");
    const Result r = Run({"--frames", P("frames"), desc});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Names(dir / "frames"), std::vector<std::string>{"frame-000000.png"});
}

TEST_F(RenderTool, WritesReplaceFilesWholeAndKeepLinks)
{
    const auto desc = Write("small.json", kSmall).string();
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    ASSERT_EQ(Run({"--png", P("direct.png"), desc}).Code, 0);

    // A link to a file: the file gets the picture, the link stays.
    Write("target.png", "old");
    fs::create_symlink("target.png", dir / "link.png");
    const Result linked = Run({"--png", P("link.png"), desc});
    ASSERT_EQ(linked.Code, 0) << linked.Err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(Slurp(dir / "target.png"), Slurp(dir / "direct.png"));

    // Writes that fail part way (a file size limit of 1 KiB) leave what was there.
    fs::create_directory(dir / "out");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } cases[] = {
        {"PNG", {"--png", P("out/old")}},
        {"GIF", {"--ticks", "12", "--gif", P("out/old")}},
    };
    for (const auto& c : cases) {
        Write("out/old", "what was there");
        std::vector<std::string> args = c.Args;
        args.push_back(demo);
        const Result r = Run(args, {}, "trap '' XFSZ; ulimit -f 2; ");
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_NE(r.Err.find("cannot write " + P("out/old") + ": File too large"), std::string::npos) << r.Err;
        EXPECT_EQ(Slurp(dir / "out/old"), "what was there") << c.Name;
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"old"}) << c.Name;
    }
}

TEST_F(RenderTool, AKilledRunLeavesTheTargetAsItWas)
{
    const std::string demo = std::string(DOTLUME_SOURCE_DIR) + "/Main/Form1.json";
    for (int sig : {SIGTERM, SIGKILL}) {
        const fs::path out = dir / ("out-" + std::to_string(sig));
        fs::create_directory(out);
        const std::string gif = (out / "a.gif").string();
        Write("out-" + std::to_string(sig) + "/a.gif", "an earlier GIF");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            ::execl(DOTLUME_RENDER, DOTLUME_RENDER, "--ticks", "100000", "--gif", gif.c_str(), demo.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Killed once the GIF is being written: a second file appears, or the first one changes.
        for (int i = 0; i < 400 && Names(out).size() < 2 && Slurp(gif) == "an earlier GIF"; ++i)
            ::usleep(25000);
        ::usleep(200000);
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(Slurp(gif), "an earlier GIF") << "signal " << sig;
        if (sig != SIGKILL) { // only a signal that lets it clean up
            EXPECT_EQ(Names(out), std::vector<std::string>{"a.gif"}) << "signal " << sig;
        }
    }
}

} // namespace
} // namespace dotlume::render
