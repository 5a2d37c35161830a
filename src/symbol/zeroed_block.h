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

// The same block for one T, mapped by itself and starting on a 2 MB
// boundary, with the system asked to back it with large pages: a read of a
// full-size image then takes a handful of page faults. It is unmapped with
// its pointer; elsewhere than Linux it is allocate_zeroed's block.
struct UnmapDeleter {
    std::size_t length = 0;  // 0: the block came from calloc
    void operator()(void* block) const {
#if defined(__linux__)
        if (length != 0) {
            (void)munmap(block, length);
            return;
        }
#endif
        std::free(block);
    }
};
template <typename T>
using LargeBlock = std::unique_ptr<T, UnmapDeleter>;
template <typename T>
[[nodiscard]] LargeBlock<T> allocate_zeroed_large() {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t LARGE_PAGE = std::size_t{1} << 21;
    const std::size_t length = (sizeof(T) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    void* mapped = mmap(nullptr, length + LARGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t first = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
        // The unaligned head and the tail past the block go back at once.
        if (first > begin) (void)munmap(mapped, first - begin);
        const std::uintptr_t end = begin + length + LARGE_PAGE;
        if (end > first + length) {
            (void)munmap(reinterpret_cast<void*>(first + length), end - first - length);
        }
        (void)madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
        return LargeBlock<T>(reinterpret_cast<T*>(first), UnmapDeleter{length});
    }
#endif
    return LargeBlock<T>(allocate_zeroed<T>().release(), UnmapDeleter{});
}

}  // namespace glim
