// Description files through the loader; whatever loads must save, load and save again to the
// same text. A description error is an expected outcome.

#include "Dotlume/Description.h"
#include "FuzzSupport.h"

using namespace dotlume;
using namespace dotlume::fuzz;

namespace {

std::vector<const TComponent*> Constant(const std::vector<TComponent*>& v) { return {v.begin(), v.end()}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (InstallServices(), true);
    (void)installed;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TComponent owner(nullptr);
    std::vector<TComponent*> loaded;
    try {
        loaded = LoadDescription(text, &owner);
    } catch (const EDescriptionError&) {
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
