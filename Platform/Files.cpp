#include "Platform/Files.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dotlume {

namespace {

struct TFd {
    int Fd;
    ~TFd()
    {
        if (Fd > 0)
            ::close(Fd);
    }
};

TFileText Failed(TReadError error, int errnoValue = 0, std::uint64_t size = 0)
{
    TFileText r;
    r.Error = error;
    r.Errno = errnoValue;
    r.Size = size;
    return r;
}

} // namespace

TFileText ReadWholeFile(const std::string& path, std::size_t limit, TFileKinds kinds)
{
    // Opened without waiting for a writer, so that a FIFO cannot hold a reader of regular files.
    const int flags = O_RDONLY | O_CLOEXEC | (kinds == fkRegularOnly ? O_NONBLOCK : 0);
    const TFd fd{path == "-" ? 0 : ::open(path.c_str(), flags)};
    if (fd.Fd < 0)
        return Failed(reOpen, errno);
    struct stat st{};
    if (::fstat(fd.Fd, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Failed(reDirectory);
        if (kinds == fkRegularOnly && !S_ISREG(st.st_mode))
            return Failed(reNotRegular);
        if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit)
            return Failed(reTooLarge, 0, static_cast<std::uint64_t>(st.st_size));
    }
    TFileText r;
    char buffer[65536];
    for (;;) {
        // Never more than one byte past the limit, which is enough to refuse the text.
        const std::size_t want = std::min(sizeof buffer, limit + 1 - r.Text.size());
        const ssize_t n = ::read(fd.Fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(reRead, errno);
        if (n == 0)
            break;
        r.Text.append(buffer, static_cast<std::size_t>(n));
        if (r.Text.size() > limit)
            return Failed(reTooLarge, 0, r.Text.size());
    }
    return r;
}

} // namespace dotlume
