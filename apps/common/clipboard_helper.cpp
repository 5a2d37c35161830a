// Helper programs of the desktop clipboard: found on PATH, started with
// posix_spawnp (no shell), fed or drained through a non-blocking pipe under one
// deadline, then reaped; on a failure or a timeout the helper is killed first.
#include "common/clipboard_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "common/clipboard_store.h"

extern char** environ;

namespace glim {

namespace {

std::atomic<std::int32_t> helper_timeout{HELPER_TIMEOUT_MS};

constexpr std::size_t PATH_CAPACITY = 4096;
constexpr std::uint32_t FIRST_OUTPUT_CAPACITY = 64u << 10;

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int remaining_ms(std::int64_t deadline) {
    std::int64_t left = deadline - now_ms();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Writing into a pipe whose helper has died raises SIGPIPE, which would end
// the program: it is ignored from the first helper on (the programs ignore it
// from the start), once for the process, so that the write fails instead.
// Setting and restoring it around each helper would race between threads.
class SigpipeIgnored {
public:
    SigpipeIgnored() {
        static std::once_flag once;
        std::call_once(once, [] {
            struct sigaction current {};
            if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigemptyset(&ignore.sa_mask);
                sigaction(SIGPIPE, &ignore, nullptr);
            }
        });
    }
};

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Starts the helper with `input_fd` as its standard input and `output_fd` as
// its standard output (-1: /dev/null); standard error always goes to /dev/null.
bool spawn_helper(const char* const* argv, int input_fd, int output_fd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    bool ready = true;
    if (input_fd >= 0) {
        ready = ready && posix_spawn_file_actions_adddup2(&actions, input_fd, 0) == 0;
    } else {
        ready = ready && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
    }
    if (output_fd >= 0) {
        ready = ready && posix_spawn_file_actions_adddup2(&actions, output_fd, 1) == 0;
    } else {
        ready = ready && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
    }
    ready = ready && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    // The pipe ends are close-on-exec; any other descriptor the program holds
    // is closed too, so that a helper serving the selection in the background
    // keeps nothing of ours open.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#endif
    // The helper starts with SIGPIPE at its default, whatever ours is.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ready = ready && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
    bool started = ready && posix_spawnp(&pid, argv[0], &actions, &attributes,
                                         const_cast<char* const*>(argv), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the helper to exit until the deadline; true when it exited with 0.
bool reap_helper(pid_t pid, std::int64_t deadline) {
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (remaining_ms(deadline) == 0) {
            kill_and_reap(pid);
            return false;
        }
        timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool make_pipe(int (&ends)[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    return true;
}

// Doubles the output buffer, keeping what it holds; false at the size limit.
bool grow_output(HelperOutput& output, std::uint32_t& capacity) {
    if (capacity >= MAX_BLOCK_BYTES) {
        return false;
    }
    std::uint32_t larger = capacity == 0 ? FIRST_OUTPUT_CAPACITY : capacity * 2;
    if (larger > MAX_BLOCK_BYTES) {
        larger = MAX_BLOCK_BYTES;
    }
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[larger]);
    if (!bytes) {
        return false;
    }
    if (output.size > 0) {
        std::memcpy(bytes.get(), output.bytes.get(), output.size);
    }
    output.bytes = std::move(bytes);
    capacity = larger;
    return true;
}

}  // namespace

bool find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        path = "/usr/local/bin:/usr/bin:/bin";
    }
    std::size_t name_length = std::strlen(name);
    const char* folder = path;
    for (;;) {
        const char* end = std::strchr(folder, ':');
        std::size_t folder_length = end == nullptr ? std::strlen(folder) : static_cast<std::size_t>(end - folder);
        char candidate[PATH_CAPACITY];
        // An empty entry of PATH is the current folder.
        if (folder_length + name_length + 2 < PATH_CAPACITY) {
            std::size_t at = 0;
            if (folder_length == 0) {
                candidate[at++] = '.';
            } else {
                std::memcpy(candidate, folder, folder_length);
                at = folder_length;
            }
            candidate[at++] = '/';
            std::memcpy(candidate + at, name, name_length + 1);
            struct stat info{};
            if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && access(candidate, X_OK) == 0) {
                return true;
            }
        }
        if (end == nullptr) {
            return false;
        }
        folder = end + 1;
    }
}

void set_helper_timeout_ms(std::int32_t milliseconds) {
    helper_timeout.store(milliseconds >= 1 ? milliseconds : HELPER_TIMEOUT_MS);
}

std::int32_t helper_timeout_ms() {
    return helper_timeout.load();
}

bool feed_helper(const char* const* argv, const std::uint8_t* bytes, std::uint32_t size) {
    std::int64_t deadline = now_ms() + helper_timeout_ms();
    SigpipeIgnored sigpipe_ignored;
    int ends[2] = {-1, -1};
    if (!make_pipe(ends)) {
        return false;
    }
    pid_t pid = 0;
    if (!spawn_helper(argv, ends[0], -1, pid)) {
        close_fd(ends[0]);
        close_fd(ends[1]);
        return false;
    }
    close_fd(ends[0]);
    int writer = ends[1];
    fcntl(writer, F_SETFL, O_NONBLOCK);

    std::uint32_t written = 0;
    while (written < size) {
        pollfd ready{writer, POLLOUT, 0};
        int polled = poll(&ready, 1, remaining_ms(deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        ssize_t count = polled > 0 ? write(writer, bytes + written, size - written) : -1;
        if (count < 0 && (errno == EAGAIN || errno == EINTR) && polled > 0) {
            continue;
        }
        if (count <= 0) {
            // Killed before its input ends, so it never offers a partial block.
            kill_and_reap(pid);
            close_fd(writer);
            return false;
        }
        written += static_cast<std::uint32_t>(count);
    }
    // The end of input: the helper now takes the data and hands it to a
    // serving copy of itself before it exits.
    close_fd(writer);
    return reap_helper(pid, deadline);
}

bool drain_helper(const char* const* argv, HelperOutput& output) {
    std::int64_t deadline = now_ms() + helper_timeout_ms();
    output = HelperOutput{};
    int ends[2] = {-1, -1};
    if (!make_pipe(ends)) {
        return false;
    }
    pid_t pid = 0;
    if (!spawn_helper(argv, -1, ends[1], pid)) {
        close_fd(ends[0]);
        close_fd(ends[1]);
        return false;
    }
    close_fd(ends[1]);
    int reader = ends[0];
    fcntl(reader, F_SETFL, O_NONBLOCK);

    std::uint32_t capacity = 0;
    for (;;) {
        if (output.size == capacity && !grow_output(output, capacity)) {
            kill_and_reap(pid);
            close_fd(reader);
            return false;
        }
        pollfd ready{reader, POLLIN, 0};
        int polled = poll(&ready, 1, remaining_ms(deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        ssize_t count = polled > 0 ? read(reader, output.bytes.get() + output.size, capacity - output.size) : -1;
        if (count == 0) {
            break;  // end of output
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR) && polled > 0) {
            continue;
        }
        if (count < 0) {
            kill_and_reap(pid);
            close_fd(reader);
            return false;
        }
        output.size += static_cast<std::uint32_t>(count);
    }
    close_fd(reader);
    return reap_helper(pid, deadline);
}

}  // namespace glim
