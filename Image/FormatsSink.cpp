// The byte sinks of the optional encoders.
// FIXME: TFileSink stands in for the library's atomic file writer until that moves into Image/.
#include "Image/Formats.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Image/Image.h"

namespace dotlume {

namespace fs = std::filesystem;

void TImageSink::Seek(std::uint64_t)
{
    throw EImageError("cannot write " + Name() + ": the output cannot seek");
}

void TMemorySink::Write(std::span<const std::uint8_t> bytes)
{
    const std::size_t end = at_ + bytes.size();
    if (end > bytes_.size())
        bytes_.resize(end);
    std::memcpy(bytes_.data() + at_, bytes.data(), bytes.size());
    at_ = end;
}

void TMemorySink::Discard()
{
    bytes_.clear();
    at_ = 0;
}

void TMemorySink::Seek(std::uint64_t offset)
{
    if (offset > bytes_.size())
        throw EImageError("cannot write " + name_ + ": seek past the end");
    at_ = static_cast<std::size_t>(offset);
}

namespace {

constexpr std::size_t kFileBuffer = 1 << 16;

std::string TemporaryBeside(const fs::path& target)
{
    static std::atomic<unsigned> serial{0};
    // The name cut short, so that the temporary name of a long one stays a valid name.
    const std::string name = "." + target.filename().string().substr(0, 200) + "." +
                             std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    return (target.parent_path() / name).string();
}

} // namespace

TFileSink::TFileSink(std::string path) : path_(std::move(path))
{
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        Fail(EISDIR);
    if (fs::path(path_).filename().empty())
        Fail(EISDIR);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = TemporaryBeside(path_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            temp_.clear();
            Fail(error);
        }
    }
    buffer_.reserve(kFileBuffer);
}

TFileSink::~TFileSink() { Discard(); }

void TFileSink::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

void TFileSink::Write(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
        throw EImageError("cannot write " + path_ + ": the file is closed");
    if (buffer_.size() + bytes.size() > kFileBuffer)
        Flush();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void TFileSink::Seek(std::uint64_t offset)
{
    Flush();
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail(errno);
}

void TFileSink::Flush()
{
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TFileSink::Commit()
{
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
        Fail(errno);
    temp_.clear();
}

void TFileSink::Fail(int error) const
{
    throw EImageError("cannot write " + path_ + ": " + std::strerror(error));
}

} // namespace dotlume
