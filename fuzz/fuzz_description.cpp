// Description files through the loader; whatever loads must save, load and save again to the
// same text. A description error is an expected outcome.

#include "Devices/LcdController.h"
#include "Dotlume/Description.h"
#include "Dotlume/DescriptionPlan.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

// Each property applied repaints its display, at a cost by the pixel, and each change of the
// lines or the font rebuilds the text image, at a cost by the cell; a load applies everything
// twice (a rehearsal first), and the check loads twice. A description that asks for a larger
// display or more text than this is read and planned, which makes all its checks, but not
// applied. The largest sizes are unit tests.
constexpr double kMaxArea = 200 * 100;
constexpr std::size_t kMaxLinesText = 512;

bool Costly(const TJson& doc)
{
    if (!doc.is_object() || !doc.contains("components") || !doc["components"].is_array())
        return false;
    for (const TJson& c : doc["components"]) {
        if (!c.is_object() || !c.contains("properties") || !c["properties"].is_object())
            continue;
        const TJson& props = c["properties"];
        const auto side = [&](const char* key, double otherwise) {
            return props.contains(key) && props[key].is_number() ? props[key].get<double>() : otherwise;
        };
        if (side("Width", 145) * side("Height", 65) > kMaxArea)
            return true;
        if (props.contains("Lines") && props["Lines"].dump().size() > kMaxLinesText)
            return true;
    }
    return false;
}

// An error's place is inside the text: a line it has, a column its line reaches past by one at
// most. A JSON pointer's place is found in broken text too.
void CheckPlace(std::string_view text, const EDescriptionError& e)
{
    const auto inside = [&](int line, int column) {
        if (line <= 0)
            return true;
        std::size_t start = 0;
        for (int l = 1; l < line; ++l) {
            start = text.find('\n', start);
            if (start == std::string_view::npos)
                return false;
            ++start;
        }
        const std::size_t end = std::min(text.find('\n', start), text.size());
        return column >= 1 && static_cast<std::size_t>(column) <= end - start + 1;
    };
    const TTextPlace pointed = PlaceOfPointer(text, e.Pointer());
    if (!inside(e.Line(), e.Column()) || !inside(pointed.Line, pointed.Column)) {
        std::fprintf(stderr, "a place outside the text: %s\n", e.what());
        std::abort();
    }
}

// Parses text as the loader does (whose error is an expected outcome, with nothing created) and
// plans a costly description; true when the loader should take it.
bool Loadable(std::string_view text, TComponent& owner)
{
    try {
        const TJson doc = description::Parse(text, description::Place{}, true);
        if (!Costly(doc))
            return true;
        (void)description::PlanDescription(doc, &owner, {});
    } catch (const EDescriptionError& e) {
        CheckPlace(text, e);
    } catch (const std::exception& e) {
        Unexpected(e);
    }
    return false;
}

std::vector<const TComponent*> Constant(const std::vector<TComponent*>& v) { return {v.begin(), v.end()}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The device classes join the description's classes, each property fuzzed as the display's.
    static const bool installed = (InstallServices(), devices::RegisterDeviceClasses(), true);
    (void)installed;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TComponent owner(nullptr);
    if (!Loadable(text, owner))
        return 0;
    std::vector<TComponent*> loaded;
    try {
        loaded = LoadDescription(text, &owner);
    } catch (const EDescriptionError& e) {
        CheckPlace(text, e);
        if (owner.ComponentCount() != 0) {
            std::fprintf(stderr, "a failed load left %d components behind\n", owner.ComponentCount());
            std::abort();
        }
        return 0;
    } catch (const std::exception& e) {
        Unexpected(e);
    }
    const std::string first = SaveDescription(Constant(loaded));
    TComponent again(nullptr);
    std::string second;
    try {
        second = SaveDescription(Constant(LoadDescription(first, &again)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a saved description does not load: %s\n%s\n", e.what(), first.c_str());
        std::abort();
    }
    if (first != second) {
        std::fprintf(stderr, "save -> load -> save differs:\n%s\n---\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
