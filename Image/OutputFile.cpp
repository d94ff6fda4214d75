#include "Image/OutputFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Image/Image.h"

namespace dotlume::image {

namespace fs = std::filesystem;

namespace {

// Temporary files a fatal signal removes: fixed storage, as the handler may not allocate.
struct Slot {
    std::atomic<bool> Used{false};
    char Path[4096] = {};
};
std::array<Slot, 8> slots;

int Register(const std::string& path)
{
    if (path.size() >= sizeof slots[0].Path)
        return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].Used.load())
            continue;
        std::memcpy(slots[i].Path, path.c_str(), path.size() + 1);
        slots[i].Used.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0)
        slots[static_cast<std::size_t>(slot)].Used.store(false);
}

extern "C" void RemoveAndDie(int sig)
{
    for (Slot& s : slots)
        if (s.Used.load())
            ::unlink(s.Path);
    // SA_RESETHAND restored the default action: the signal ends the process once this returns.
    ::raise(sig);
}

bool UnderProc(const fs::path& p)
{
    const auto first = ++p.begin();
    return p.is_absolute() && first != p.end() && *first == "proc";
}

struct Destination {
    fs::path Target;
    bool Direct = false;
};

// Follows the symbolic links of the last component, so that the rename replaces the file a link
// points to and keeps the link. A path through /proc (/dev/stdout, /dev/fd/N) names an open file
// of this process, which only a direct write reaches.
Destination Resolve(const std::string& path)
{
    fs::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        const fs::path parent = fs::weakly_canonical(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec);
        if (ec)
            return {p, false}; // open() says what is wrong
        if (UnderProc(parent))
            return {path, true};
        p = parent / p.filename();
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return {p, false};
        const fs::path link = fs::read_symlink(p, ec);
        if (ec)
            return {p, false};
        p = link.is_absolute() ? link : parent / link;
    }
    throw EImageError::CannotWrite(path, std::strerror(ELOOP));
}

// A target that is a link or no regular file, refused: the rename of the temporary file would
// replace a link, never write through it, but the link's target is what the caller must not touch.
void RefuseOddTargets(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode))
        throw EImageError::CannotWrite(path, "it is a symbolic link, which is not followed here");
    if (!S_ISREG(st.st_mode))
        throw EImageError::CannotWrite(path, "it is no regular file");
}

} // namespace

OutputFile::OutputFile(std::string path, Existing existing) : path_(std::move(path))
{
    if (existing == Existing::Refuse) {
        RefuseOddTargets(path_);
        OpenTemporary(fs::path(path_));
        return;
    }
    const Destination d = Resolve(path_);
    struct stat st{};
    const bool exists = ::stat(d.Target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        Fail(EISDIR);
    if (d.Direct || (exists && !S_ISREG(st.st_mode))) {
        // A regular file behind /dev/stdout is the shell's redirection, which has already
        // truncated it, or appends to it.
        OpenDirect(exists && S_ISREG(st.st_mode) ? O_APPEND : 0);
        return;
    }
    OpenTemporary(d.Target);
    // A replaced file keeps its permissions; a new one gets those the umask leaves.
    if (exists)
        ::fchmod(fd_, st.st_mode & 07777);
}

void OutputFile::OpenDirect(int flags)
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    if (fd_ < 0)
        Fail(errno);
}

void OutputFile::OpenTemporary(const std::filesystem::path& target)
{
    target_ = target.string();
    static std::atomic<unsigned> serial{0};
    const fs::path dir = target.parent_path();
    for (int attempt = 0;; ++attempt) {
        // The name cut short, so that the temporary name of a long one stays a valid name.
        const fs::path temp = dir / ("." + target.filename().string().substr(0, 200) + "." +
                                     std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp");
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = temp.string();
            // Only once it is ours: a signal must never remove a file of that name made by another.
            slot_ = Register(temp_);
            return;
        }
        if (errno != EEXIST || attempt > 100)
            Fail(errno);
    }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    Unregister(slot_);
    slot_ = -1;
    temp_.clear();
}

void OutputFile::Fail(int error)
{
    Discard();
    throw EImageError::CannotWrite(path_, std::strerror(error));
}

void OutputFile::Flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::Write(const void* data, std::size_t size)
{
    if (fd_ < 0)
        throw EImageError::CannotWrite(path_, "the file is closed");
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= (1u << 16))
        Flush();
}

void OutputFile::Seek(std::uint64_t offset)
{
    if (fd_ < 0 || !CanSeek())
        throw EImageError::CannotWrite(path_, fd_ < 0 ? "the file is closed" : "the output cannot seek");
    Flush();
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail(errno);
}

void OutputFile::Commit()
{
    if (fd_ < 0)
        throw EImageError::CannotWrite(path_, "the file is closed");
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    Unregister(slot_);
    slot_ = -1;
    temp_.clear();
}

void RemoveTemporariesOnSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old{};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // left ignored, as by nohup
        struct sigaction action{};
        action.sa_handler = RemoveAndDie;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec)
            return same;
    }
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca.lexically_normal() == cb.lexically_normal();
}

} // namespace dotlume::image
