#pragma once
// Just enough of the WebAssembly binding headers for the web modules' C++ to build natively: a
// memory view keeps where its bytes are, so a native caller can read them back.

#include <cstddef>
#include <cstdint>

namespace emscripten {

template <typename T>
struct memory_view {
    std::size_t size;
    const T* data;
};

template <typename T>
memory_view<T> typed_memory_view(std::size_t size, const T* data)
{
    return {size, data};
}

class val {
public:
    template <typename T>
    explicit val(memory_view<T> view) : bytes_(view.size * sizeof(T)), data_(view.data)
    {
    }
    std::size_t Bytes() const { return bytes_; }
    const void* Data() const { return data_; }

private:
    std::size_t bytes_;
    const void* data_;
};

} // namespace emscripten
