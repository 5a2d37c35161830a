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

#include "read/read_image.h"
#include "read/read_large.h"
#include "symbol/reader_status.h"
#include "symbol/zeroed_block.h"

namespace glim {

namespace {

// One thread's buffers: the image and the reader core's workspace.
struct ThreadBuffers {
    PixelPlane plane;
    ReadWorkspace workspace;
};

struct Batch {
    const char* const* images = nullptr;
    std::size_t count = 0;
    ImageLoader load = nullptr;
    ImageOutcome* outcomes = nullptr;
    bool* done = nullptr;  // count flags, guarded by `lock`
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
};

void read_one(Batch& batch, ThreadBuffers* buffers, std::size_t index) {
    ImageOutcome& outcome = batch.outcomes[index];
    if (buffers == nullptr) {
        outcome.status = reader_status::SYSTEM_ERROR;
        return;
    }
    // A large picture's block lives only while its image is read.
    LargeImage large;
    outcome.status = batch.load(batch.images[index], buffers->plane, large);
    if (outcome.status != 0) return;
    LargeRead way{};
    const SliceOutcome read = read_loaded_picture(buffers->workspace, buffers->plane, large,
                                                  outcome.text, outcome.info, &way);
    outcome.large_way = way.way;
    outcome.window_x = way.x;
    outcome.window_y = way.y;
    outcome.window_scale = way.scale;
    outcome.status = read.status;
    outcome.slice = static_cast<std::uint16_t>(read.slices - 1);
    outcome.pass = read.pass;
}

void* work(void* argument) {
    Batch& batch = *static_cast<Batch*>(argument);
    // Without a workspace the thread still takes its share, so that every
    // image gets an outcome and the delivery never waits for nothing.
    const ZeroedBlock<ThreadBuffers> buffers = allocate_zeroed<ThreadBuffers>();
    for (;;) {
        const std::size_t index = batch.next.fetch_add(1);
        if (index >= batch.count) break;
        read_one(batch, buffers.get(), index);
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

Status read_images(const char* const* images, std::size_t count, std::uint16_t jobs,
                   ImageLoader load, OutcomeSink sink, void* user) {
    // Value-initialised: every outcome starts zero, its text empty.
    const std::unique_ptr<ImageOutcome[]> outcomes(new (std::nothrow) ImageOutcome[count]());
    const std::unique_ptr<bool[]> done(new (std::nothrow) bool[count]());
    if (count > 0 && (outcomes == nullptr || done == nullptr)) return reader_status::SYSTEM_ERROR;
    Batch batch;
    batch.images = images;
    batch.count = count;
    batch.load = load;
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
