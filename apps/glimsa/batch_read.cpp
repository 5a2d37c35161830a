// The batch reader: a shared counter hands out items to the threads; each
// is marked done under the lock, and the calling thread delivers them in
// order while the threads go on, no thread running more than a window ahead
// of the delivery.
#include "glimsa/batch_read.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "glim/read.h"

namespace glim {

namespace {

struct Items {
    std::size_t count = 0;
    std::size_t window = 0;
    ItemWork work = nullptr;
    void* user = nullptr;
    bool* done = nullptr;  // count flags
    // Guarded by `lock`: the next item to hand out, and how many the
    // calling thread has delivered.
    std::size_t next = 0;
    std::size_t delivered = 0;
    std::mutex lock;
    std::condition_variable finished;  // an item done
    std::condition_variable freed;     // an item delivered
};

void* work(void* argument) {
    Items& items = *static_cast<Items*>(argument);
    // Without a workspace the thread still takes its share, so that every
    // item gets an outcome and the delivery never waits for nothing.
    const WorkspacePtr workspace = make_workspace();
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> held(items.lock);
            if (items.next >= items.count) break;
            index = items.next++;
            items.freed.wait(held, [&] { return index < items.delivered + items.window; });
        }
        items.work(items.user, workspace.get(), index);
        {
            const std::lock_guard<std::mutex> held(items.lock);
            items.done[index] = true;
        }
        items.finished.notify_all();
    }
    return nullptr;
}

// read_images' items: each image's outcome in a slot of its own.
struct ImageItems {
    const char* const* images;
    ImageReader read_image;
    ImageOutcome* outcomes;
    OutcomeSink sink;
    void* user;
};

void read_image_item(void* user, Workspace* workspace, std::size_t index) {
    const ImageItems& items = *static_cast<ImageItems*>(user);
    ImageOutcome& outcome = items.outcomes[index];
    if (workspace == nullptr) {
        outcome.status = code(ReadStatus::SYSTEM_ERROR);
        return;
    }
    outcome.status = items.read_image(*workspace, items.images[index], outcome.result);
}

void deliver_image_item(void* user, std::size_t index) {
    const ImageItems& items = *static_cast<ImageItems*>(user);
    items.sink(items.user, items.images[index], items.outcomes[index]);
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

std::uint16_t run_items(std::size_t count, std::uint16_t jobs, std::size_t window, ItemWork work_on,
                        ItemDelivery deliver, void* user) {
    const std::unique_ptr<bool[]> done(new (std::nothrow) bool[count]());
    if (count > 0 && done == nullptr) return code(ReadStatus::SYSTEM_ERROR);
    Items items;
    items.count = count;
    items.window = window > 0 ? window : 1;
    items.work = work_on;
    items.user = user;
    items.done = done.get();

    std::size_t threads = jobs < MAX_JOBS ? jobs : MAX_JOBS;
    if (threads > count) threads = count;
    std::array<pthread_t, MAX_JOBS> ids{};
    std::size_t started = 0;
    while (started < threads && pthread_create(&ids[started], nullptr, work, &items) == 0) {
        ++started;
    }
    // No thread at all: the calling thread runs each item and delivers it.
    if (started == 0) {
        const WorkspacePtr workspace = make_workspace();
        for (std::size_t i = 0; i < count; ++i) {
            work_on(user, workspace.get(), i);
            deliver(user, i);
        }
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> held(items.lock);
            items.finished.wait(held, [&] { return items.done[i]; });
        }
        deliver(user, i);
        {
            const std::lock_guard<std::mutex> held(items.lock);
            items.delivered = i + 1;
        }
        items.freed.notify_all();
    }
    for (std::size_t t = 0; t < started; ++t) pthread_join(ids[t], nullptr);
    return 0;
}

std::uint16_t read_images(const char* const* images, std::size_t count, std::uint16_t jobs,
                          ImageReader read_image, OutcomeSink sink, void* user) {
    // Value-initialised: every outcome starts zero, its text empty.
    const std::unique_ptr<ImageOutcome[]> outcomes(new (std::nothrow) ImageOutcome[count]());
    if (count > 0 && outcomes == nullptr) return code(ReadStatus::SYSTEM_ERROR);
    ImageItems items{images, read_image, outcomes.get(), sink, user};
    return run_items(count, jobs, count, read_image_item, deliver_image_item, &items);
}

}  // namespace glim
