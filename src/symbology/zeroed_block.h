// Large working records on the heap, zeroed by the system rather than by a
// pass over their bytes, and freed with their owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// Asks the system to back the block's whole 2 MB stretches with large pages,
// so that a read of a large image takes a few page faults rather than
// hundreds. Advice only: where it is not followed nothing changes.
inline void advise_large_pages(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const std::uintptr_t last = (begin + size) & ~(LARGE_PAGE - 1);
    if (block != nullptr && first < last) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace glim
