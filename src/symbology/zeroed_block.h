// Large working records on the heap, zeroed by the system rather than by a
// pass over their bytes, and freed with their owner.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace glim {

// A heap block of zero bytes for one T of plain data, freed with the pointer;
// empty when the memory cannot be had. Large zeroed blocks come from the
// system's zero pages, so nothing is written until the reader touches it.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using ZeroedBlock = std::unique_ptr<T, FreeDeleter>;
template <typename T>
[[nodiscard]] ZeroedBlock<T> allocate_zeroed() {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t), "calloc's alignment suffices");
    return ZeroedBlock<T>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

}  // namespace glim
