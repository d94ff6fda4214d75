// A build without FFmpeg's libraries: the writer refuses to start.
#include "Image/Video.h"

namespace dotlume {

namespace {

// Both constructors end here, so no writer ever comes to exist and the members below are
// definitions that no object can reach.
[[noreturn]] void Refuse(const std::string& name)
{
    throw EImageError("cannot write " + name + ": this build has no video output (FFmpeg's libraries were not found)");
}

} // namespace

struct TVideoWriter::Impl {};

TVideoWriter::TVideoWriter(TImageSink& sink, TVideoOptions) { Refuse(sink.Name()); }

TVideoWriter::TVideoWriter(const std::string& path, TVideoOptions) { Refuse(path); }
TVideoWriter::~TVideoWriter() = default;
void TVideoWriter::AddFrame(const TBitmap&, std::uint32_t, const std::optional<TRect>&) {}
void TVideoWriter::Close() {}
int TVideoWriter::FrameCount() const { return 0; }

// The answer is the same for each container, and asking costs no exception, unlike trying a
// constructor.
bool VideoSupported(TVideoContainer) { return false; }

} // namespace dotlume
