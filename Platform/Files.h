#pragma once
// A whole file read into memory, held to a size limit; what went wrong is a value, so that each
// host says it in its own words.

#include <cstdint>
#include <string>

namespace dotlume {

enum class TReadError : std::uint8_t {
    reNone,
    reOpen,      // Errno says why (ENOENT: there is no such file)
    reDirectory, // the path names a directory
    reTooLarge,  // Size says how large, as far as known
    reRead,      // Errno says why
    reNotRegular, // with fkRegularOnly: a FIFO, a device or a socket
};
using enum TReadError;

struct TFileText {
    std::string Text;
    TReadError Error = reNone;
    int Errno = 0;
    std::uint64_t Size = 0; // with reTooLarge: the file's size, or the bytes read until the limit was passed
};

// What a read takes: anything that reads as a stream (a file named on a command line may be a
// pipe), or regular files only, for a reader that must never wait (a viewer's main thread).
enum class TFileKinds : std::uint8_t { fkAnyFile, fkRegularOnly };
using enum TFileKinds;

// Reads path ("-": standard input). A regular file larger than limit is refused unread; one that
// grows past it while it is read is refused after limit + 1 bytes.
TFileText ReadWholeFile(const std::string& path, std::size_t limit, TFileKinds kinds = fkAnyFile);

} // namespace dotlume
