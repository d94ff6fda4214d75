#pragma once
// The optional outputs (animated WebP, video): whether this build has them, and the byte sinks
// their encoders write to. A build without libwebp or FFmpeg's libraries still has the encoder
// classes; they refuse with EImageError, so ask here before offering a format.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dotlume {

namespace image {
class OutputFile;
}

enum class TVideoContainer : std::uint8_t {
    vcFromPath, // from the file's extension: .webm, .mp4, .mkv
    vcWebm,     // VP9
    vcMp4,      // H.264
    vcMatroska, // VP9
};
using enum TVideoContainer;

bool WebpSupported();
// Whether the container and the encoder of its codec are there; vcFromPath: any of them.
bool VideoSupported(TVideoContainer container);
// The container a path's extension names, case-insensitively; vcFromPath for none of them.
TVideoContainer VideoContainerOf(std::string_view path);

// Where an encoder's bytes go; the encoder borrows it. Commit is called once, after the last
// byte, or Discard after a failure; either ends the output. Errors are EImageError naming Name().
class TImageSink {
public:
    virtual ~TImageSink() = default;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    virtual void Commit() = 0;
    virtual void Discard() {}
    // A sink that can go back lets MP4 put its index at the end, as players expect; a sink that
    // cannot gets fragmented MP4.
    virtual bool CanSeek() const { return false; }
    // To an absolute offset, at most the size written so far.
    virtual void Seek(std::uint64_t offset);
    virtual std::string Name() const = 0;
};

// Bytes kept in memory, for a caller that stores or sends them itself.
class TMemorySink final : public TImageSink {
public:
    explicit TMemorySink(std::string name = "memory") : name_(std::move(name)) {}
    void Write(std::span<const std::uint8_t> bytes) override;
    void Commit() override { committed_ = true; }
    void Discard() override;
    bool CanSeek() const override { return true; }
    void Seek(std::uint64_t offset) override;
    std::string Name() const override { return name_; }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    bool Committed() const { return committed_; }

private:
    std::string name_;
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool committed_ = false;
};

// A file written under a temporary name beside its target and renamed into place by Commit, so
// that a failure leaves the target as it was. EImageError "cannot write PATH: reason".
class TFileSink final : public TImageSink {
public:
    // The file is written under a temporary name beside path and renamed onto it by Commit, as
    // the library's other files are; EImageError when it cannot be opened.
    explicit TFileSink(std::string path);
    // Without Commit, as Discard.
    ~TFileSink() override;
    TFileSink(const TFileSink&) = delete;
    TFileSink& operator=(const TFileSink&) = delete;

    void Write(std::span<const std::uint8_t> bytes) override;
    void Commit() override;
    // Removes the temporary file; the target stays as it was.
    void Discard() override;
    bool CanSeek() const override;
    void Seek(std::uint64_t offset) override;
    std::string Name() const override { return path_; }

private:
    std::string path_;
    std::unique_ptr<image::OutputFile> file_;
};

} // namespace dotlume
