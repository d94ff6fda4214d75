#include "Tools/Renderer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "Dotlume/Description.h"
#include "Dotlume/Themes.h"
#include "Tools/GifWriter.h"

namespace dotlume::render {

namespace {

std::string DisplayName(const std::string& source) { return source == "-" ? "<stdin>" : source; }

// VALUE of --set as description syntax: JSON as it stands, anything else as a JSON string.
std::string AsJson(const std::string& value)
{
    if (nlohmann::json::accept(value))
        return value;
    return nlohmann::json(value).dump();
}

std::string FramePath(const std::string& dir, std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", index);
    return (std::filesystem::path(dir) / name).string();
}

} // namespace

std::string ReadDescription(const std::string& path)
{
    const std::string shown = DisplayName(path);
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            throw ToolError(shown + ": is a directory, not a description");
        file.open(path, std::ios::binary);
        if (!file)
            throw ToolError(shown + ": cannot open: " + std::strerror(errno));
        in = &file;
    }
    std::string text;
    char buffer[65536];
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in->gcount()));
        if (text.size() > kMaxDescriptionSize)
            throw ToolError(shown + ": the description is larger than " + std::to_string(kMaxDescriptionSize >> 20) +
                            " MiB");
    }
    if (in->bad())
        throw ToolError(shown + ": cannot read");
    return text;
}

Renderer::Renderer(std::string source, std::string text)
    : source_(DisplayName(source)), text_(std::move(text)), services_(std::make_shared<TServices>()),
      clock_(services_->ManualClock())
{
    TApplication& app = services_->Application();
    app.SetMessageDlgHandler([this](const TMessageDlgCall& call) {
        std::fprintf(stderr, "dotlume-render: %s: message: %s\n", source_.c_str(), call.Text.c_str());
        return mrOk;
    });
    // An error in a tick (a script argument that is no integer) is shown and the run goes on,
    // as the display does in a program.
    app.SetOnException([this](const std::exception&, const std::string& shown) {
        std::fprintf(stderr, "dotlume-render: %s: animation error: %s\n", source_.c_str(), shown.c_str());
    });
}

Renderer::~Renderer() = default;

void Renderer::Load(const std::string& displayName)
{
    const TServicesScope scope(services_);
    auto root = std::make_unique<TComponent>(nullptr);
    std::vector<TComponent*> loaded;
    try {
        loaded = LoadDescription(text_, root.get());
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": " + e.what());
    }
    for (TComponent* c : loaded) {
        auto* d = dynamic_cast<TDotlume*>(c);
        if (d && (displayName.empty() || d->Name() == displayName)) {
            display_ = d;
            break;
        }
    }
    if (!display_)
        throw ToolError(source_ + (displayName.empty() ? ": holds no TDotlume"
                                                       : ": holds no TDotlume named '" + displayName + "'"));
    root_ = std::move(root);
}

void Renderer::Set(const std::string& property, const std::string& value)
{
    const TServicesScope scope(services_);
    try {
        SetDescribedProperty(*display_, property, AsJson(value));
    } catch (const std::exception& e) {
        throw ToolError(source_ + ": --set " + property + "=" + value + ": " + e.what());
    }
}

Frame Renderer::PaintFrame()
{
    display_->Paint();
    return {RgbImage::Of(display_->Surface()), display_->AnimationDelay()};
}

void Renderer::Run(std::uint32_t ticks, const std::function<void(const Frame&)>& sink)
{
    const TServicesScope scope(services_);
    sink(PaintFrame());
    if (ticks == 0)
        return;
    display_->SetAnimationEnabled(true);
    for (std::uint32_t i = 0; i < ticks; ++i) {
        std::uint64_t due = 0;
        if (!clock_.NextDue(display_->AnimationTimer(), due))
            break; // not armed: a delay of 0 never ticks
        clock_.Advance(due - clock_.Now());
        sink({RgbImage::Of(display_->Surface()), display_->AnimationDelay()});
        if (!display_->AnimationEnabled())
            break;
    }
}

int RunTool(const std::vector<std::string>& args)
{
    Options o;
    try {
        o = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dotlume-render: %s\n%s", e.what(), kUsage);
        return 2;
    }
    if (o.Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.Theme == "list") {
        for (const TTheme& t : Themes())
            std::printf("%-12s %s\n", std::string(t.Name).c_str(), std::string(t.Summary).c_str());
        return 0;
    }
    try {
        Renderer r(o.Description, ReadDescription(o.Description));
        r.Load(o.Display);
        if (!o.Theme.empty())
            r.Set("Theme", o.Theme);
        for (const auto& [property, value] : o.Sets)
            r.Set(property, value);

        if (!o.FramesDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(o.FramesDir, ec);
            if (ec)
                throw ToolError(o.FramesDir + ": cannot create the directory: " + ec.message());
        }
        std::optional<GifWriter> gif;
        if (!o.Gif.empty())
            gif.emplace(o.Gif);
        Frame last;
        std::size_t count = 0;
        r.Run(o.Ticks, [&](const Frame& f) {
            if (!o.FramesDir.empty())
                WritePng(FramePath(o.FramesDir, count), f.Image);
            if (gif)
                gif->AddFrame(f.Image, f.DelayMs);
            last = f;
            ++count;
        });
        if (gif)
            gif->Close();
        if (!o.Png.empty())
            WritePng(o.Png, last.Image);
        if (!o.Check.empty()) {
            const RgbImage reference = ReadPng(o.Check);
            const Comparison c = Compare(last.Image, reference);
            if (c.Differing > 0) {
                const std::string diff = o.Check + ".diff.png";
                WritePng(diff, c.Marked);
                std::string sizes;
                if (last.Image.Width != reference.Width || last.Image.Height != reference.Height)
                    sizes = " (the frame is " + std::to_string(last.Image.Width) + "x" +
                            std::to_string(last.Image.Height) + ", the reference " + std::to_string(reference.Width) +
                            "x" + std::to_string(reference.Height) + ")";
                std::fprintf(stderr, "dotlume-render: %s: %lld of %lld pixels differ%s; marked in %s\n",
                             o.Check.c_str(), c.Differing,
                             static_cast<long long>(c.Marked.Width) * c.Marked.Height, sizes.c_str(), diff.c_str());
                return 1;
            }
        }
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "dotlume-render: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dotlume-render: %s: %s\n", DisplayName(o.Description).c_str(), e.what());
    }
    return 1;
}

} // namespace dotlume::render
