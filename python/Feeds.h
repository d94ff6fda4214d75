#pragma once
// Sources of dots that Python fills (a framebuffer, a graphic controller) and the displays they
// feed. Each display that shows one has a feed of its own, kept by the display's tree
// (Board::Feeds), since a source tells one reader what changed; the feed keeps what it reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "Devices/GraphicPanels.h"
#include "Devices/GraphicSource.h"
#include "Dotlume/FrameBuffer.h"
#include "python/Board.h"

namespace dotlume::python {

struct Feed {
    Feed(TDotlume& display) : Display(&display), Tree(SharedBoardOf(display)) {}
    virtual ~Feed() = default;
    virtual TDotSource& Source() = 0;
    // Before a paint: the source learns what changed since.
    virtual void Refresh() = 0;

    TDotlume* Display;
    std::weak_ptr<Board> Tree; // while it stands, so does the display
};

// The feeds of one source, repainted when the source changes.
class FeedList {
public:
    void Add(const std::shared_ptr<Feed>& feed);
    void Repaint();

private:
    std::vector<std::weak_ptr<Feed>> feeds_;
};

// A framebuffer's bytes as the module holds them: a copy, replaced whole by each update.
struct FrameBufferData {
    int Width = 0;
    int Height = 0;
    TFrameBufferLayout Layout = TFrameBufferLayout::Mono1Msb;
    std::ptrdiff_t Stride = 0;
    std::vector<std::uint8_t> Bytes;
    FeedList Feeds;
};

struct FrameBufferFeed final : Feed {
    FrameBufferFeed(TDotlume& display, std::shared_ptr<FrameBufferData> data)
        : Feed(display), Data(std::move(data)),
          Reader(Data->Bytes.data(), Data->Bytes.size(), Data->Width, Data->Height, Data->Layout, Data->Stride)
    {
    }
    TDotSource& Source() override { return Reader; }
    void Refresh() override { Reader.Push(); }

    std::shared_ptr<FrameBufferData> Data;
    TFrameBufferSource Reader;
};

// A graphic controller model on its own clock, which its bus calls and advance() move.
struct GraphicDevice {
    explicit GraphicDevice(const devices::TGraphicPanel& preset) : Preset(&preset), Model(preset) {}
    const devices::TGraphicPanel* Preset;
    devices::TGraphicModel Model;
    std::uint64_t NowNs = 0;
    FeedList Feeds;
};

struct GraphicFeed final : Feed {
    GraphicFeed(TDotlume& display, std::shared_ptr<GraphicDevice> device)
        : Feed(display), Device(std::move(device)), Reader(Device->Model)
    {
        Reader.SetTime(Device->NowNs);
    }
    TDotSource& Source() override { return Reader; }
    void Refresh() override { Reader.SetTime(Device->NowNs); }

    std::shared_ptr<GraphicDevice> Device;
    devices::TGraphicSource Reader;
};

// Shows feed on its display (display.show): the feed replaces what the tree kept for it.
void ShowFeed(const std::shared_ptr<Feed>& feed, FeedList& list);

} // namespace dotlume::python
