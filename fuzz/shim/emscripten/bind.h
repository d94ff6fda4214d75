#pragma once
// The bindings' registration, natively a function nobody calls: the bound class is used as it is.

#include "emscripten/val.h"

namespace emscripten {

template <typename T>
class class_ {
public:
    explicit class_(const char*) {}
    template <typename... Args>
    class_& constructor()
    {
        return *this;
    }
    template <typename F>
    class_& function(const char*, F)
    {
        return *this;
    }
};

} // namespace emscripten

#define EMSCRIPTEN_BINDINGS(name) [[maybe_unused]] static void DotlumeNativeBindings_##name()
