// The batch reader: a shared counter hands out images to the threads; each
// outcome is marked done under the lock, and the calling thread delivers them
// in order while the threads go on.
#include "glimsa/batch_read.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "glim/read.h"

namespace glim {

namespace {

struct Batch {
    const char* const* images = nullptr;
    std::size_t count = 0;
    ImageReader read_image = nullptr;
    ImageOutcome* outcomes = nullptr;
    bool* done = nullptr;  // count flags, guarded by `lock`
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
};

void read_one(Batch& batch, Workspace* workspace, std::size_t index) {
    ImageOutcome& outcome = batch.outcomes[index];
    if (workspace == nullptr) {
        outcome.status = code(ReadStatus::SYSTEM_ERROR);
        return;
    }
    outcome.status = batch.read_image(*workspace, batch.images[index], outcome.result);
}

void* work(void* argument) {
    Batch& batch = *static_cast<Batch*>(argument);
    // Without a workspace the thread still takes its share, so that every
    // image gets an outcome and the delivery never waits for nothing.
    const WorkspacePtr workspace = make_workspace();
    for (;;) {
        const std::size_t index = batch.next.fetch_add(1);
        if (index >= batch.count) break;
        read_one(batch, workspace.get(), index);
        {
            const std::lock_guard<std::mutex> held(batch.lock);
            batch.done[index] = true;
        }
        batch.finished.notify_all();
    }
    return nullptr;
}

}  // namespace

std::uint16_t available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::uint16_t>(count < MAX_JOBS ? count : MAX_JOBS);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0) return 1;
    return static_cast<std::uint16_t>(online < MAX_JOBS ? online : MAX_JOBS);
}

std::uint16_t read_images(const char* const* images, std::size_t count, std::uint16_t jobs,
                          ImageReader read_image, OutcomeSink sink, void* user) {
    // Value-initialised: every outcome starts zero, its text empty.
    const std::unique_ptr<ImageOutcome[]> outcomes(new (std::nothrow) ImageOutcome[count]());
    const std::unique_ptr<bool[]> done(new (std::nothrow) bool[count]());
    if (count > 0 && (outcomes == nullptr || done == nullptr)) return code(ReadStatus::SYSTEM_ERROR);
    Batch batch;
    batch.images = images;
    batch.count = count;
    batch.read_image = read_image;
    batch.outcomes = outcomes.get();
    batch.done = done.get();

    std::size_t threads = jobs < MAX_JOBS ? jobs : MAX_JOBS;
    if (threads > count) threads = count;
    std::array<pthread_t, MAX_JOBS> ids{};
    std::size_t started = 0;
    while (started < threads && pthread_create(&ids[started], nullptr, work, &batch) == 0) {
        ++started;
    }
    if (started == 0) work(&batch);

    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> held(batch.lock);
            batch.finished.wait(held, [&] { return batch.done[i]; });
        }
        sink(user, images[i], batch.outcomes[i]);
    }
    for (std::size_t t = 0; t < started; ++t) pthread_join(ids[t], nullptr);
    return 0;
}

}  // namespace glim
