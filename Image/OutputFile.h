#pragma once
// Files the library writes. A file is written beside its target under a temporary name and renamed
// into place once complete, so that a failed or killed run leaves the target as it was. An
// existing target that is no regular file (a device, a FIFO, standard output) cannot be renamed
// into: it is written as it stands and never removed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dotlume::image {

// What an output does with a target that is a symbolic link or no regular file. Follow: write
// the file a link points to, and a device or FIFO as it stands (a file named by the user). Refuse:
// fail with EImageError instead (a file named by the library inside a directory it was given).
enum class Existing { Follow, Refuse };

class OutputFile {
public:
    // Opens the file for writing; EImageError when it cannot.
    explicit OutputFile(std::string path, Existing existing = Existing::Follow);
    // Without Commit the temporary file goes; the target is never touched.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // EImageError "cannot write PATH: reason" on failure.
    void Write(const void* data, std::size_t size);
    // Writes what is buffered, closes and renames into place; EImageError on failure.
    void Commit();
    // Whether Seek can go back: a temporary file can, a device or a FIFO written directly not.
    bool CanSeek() const { return !temp_.empty(); }
    // To an absolute offset, at most the size written so far; EImageError on failure.
    void Seek(std::uint64_t offset);

    const std::string& Path() const { return path_; }
    bool Direct() const { return temp_.empty(); }

private:
    // The target itself, with extra open flags.
    void OpenDirect(int flags);
    // A new file beside the target, renamed onto it by Commit.
    void OpenTemporary(const std::filesystem::path& target);
    void Flush();
    [[noreturn]] void Fail(int error);
    void Discard();

    std::string path_;   // as given, for messages
    std::string target_; // where the temporary file is renamed to
    std::string temp_;   // empty when the target is written directly
    int fd_ = -1;
    int slot_ = -1; // in the list of temporary files removed on a fatal signal
    std::string buffer_;
};

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files of open outputs
// before they end the process.
void RemoveTemporariesOnSignals();

// Whether two paths name one file: the same file when both exist (whatever the names), else the
// same place once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b);

} // namespace dotlume::image
