// The byte sinks of the optional encoders.
#include "Image/Formats.h"

#include <cstring>

#include "Image/Image.h"
#include "Image/OutputFile.h"

namespace dotlume {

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

TFileSink::TFileSink(std::string path) : path_(std::move(path)), file_(std::make_unique<image::OutputFile>(path_)) {}

TFileSink::~TFileSink() = default;

void TFileSink::Discard() { file_.reset(); }

void TFileSink::Write(std::span<const std::uint8_t> bytes)
{
    if (!file_)
        throw EImageError("cannot write " + path_ + ": the file is closed");
    file_->Write(bytes.data(), bytes.size());
}

bool TFileSink::CanSeek() const { return file_ && file_->CanSeek(); }

void TFileSink::Seek(std::uint64_t offset)
{
    if (!file_)
        throw EImageError("cannot write " + path_ + ": the file is closed");
    file_->Seek(offset);
}

void TFileSink::Commit()
{
    if (!file_)
        throw EImageError("cannot write " + path_ + ": the file is closed");
    file_->Commit();
    file_.reset();
}

} // namespace dotlume
