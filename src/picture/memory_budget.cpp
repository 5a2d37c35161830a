// The memory budget reads on many threads share: a count of bytes held under
// one lock, and a condition the reads that wait for room sleep on.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "glim/read.h"

namespace glim {

struct MemoryBudget::State {
    std::mutex lock;
    std::condition_variable room;
    std::uint64_t held = 0;
    std::uint64_t peak = 0;
};

MemoryBudget::MemoryBudget(std::uint64_t bytes)
    : bytes_(bytes), state_(std::make_unique<State>()) {}

MemoryBudget::~MemoryBudget() = default;

std::uint64_t MemoryBudget::peak() const {
    const std::lock_guard<std::mutex> guard(state_->lock);
    return state_->peak;
}

void MemoryBudget::take(std::uint64_t amount) {
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->room.wait(guard, [&] {
        return state_->held == 0 || amount <= bytes_ - std::min(bytes_, state_->held);
    });
    state_->held += amount;
    if (state_->held > state_->peak) state_->peak = state_->held;
}

void MemoryBudget::give(std::uint64_t amount) {
    {
        const std::lock_guard<std::mutex> guard(state_->lock);
        state_->held -= amount < state_->held ? amount : state_->held;
    }
    state_->room.notify_all();
}

namespace {

// The address space a reading thread takes beside its pictures: its stack,
// the heap the allocator gives it, its workspace.
constexpr std::uint64_t THREAD_BYTES = std::uint64_t{96} << 20;

// Bytes of the process's address space in use, from /proc; 0 when it cannot be told.
std::uint64_t address_space_used() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    return got == 1 && page > 0 ? pages * static_cast<std::uint64_t>(page) : 0;
}

}  // namespace

std::uint64_t default_memory_budget(std::uint32_t threads) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    std::uint64_t budget = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) *
                                                       static_cast<std::uint64_t>(page) / 4
                                                 : std::uint64_t{1} << 30;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = address_space_used() + std::uint64_t{threads} * THREAD_BYTES;
        const std::uint64_t room = limit.rlim_cur > used ? (limit.rlim_cur - used) / 2 : 0;
        if (room < budget) budget = room;
    }
    return budget;
}

}  // namespace glim
