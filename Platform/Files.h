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
};
using enum TReadError;

struct TFileText {
    std::string Text;
    TReadError Error = reNone;
    int Errno = 0;
    std::uint64_t Size = 0; // with reTooLarge: the file's size, or the bytes read until the limit was passed
};

// Reads path ("-": standard input). A regular file larger than limit is refused unread; one that
// grows past it while it is read is refused after limit + 1 bytes.
TFileText ReadWholeFile(const std::string& path, std::size_t limit);

} // namespace dotlume
