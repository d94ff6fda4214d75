#pragma once
// Just enough of the WebAssembly binding headers for the web modules' C++ to build natively: a
// memory view keeps where its bytes are, so a native caller can read them back; an array keeps
// the integers pushed into it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
    static val array() { return val(); }
    // Only push, of integers, as the modules call it.
    template <typename R, typename T>
    R call(const char* name, T value)
    {
        if (std::strcmp(name, "push") == 0)
            items_.push_back(static_cast<long long>(value));
    }
    std::size_t Bytes() const { return bytes_; }
    const void* Data() const { return data_; }
    const std::vector<long long>& Items() const { return items_; }

private:
    val() = default;
    std::size_t bytes_ = 0;
    const void* data_ = nullptr;
    std::vector<long long> items_;
};

} // namespace emscripten
