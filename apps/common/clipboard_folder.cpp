// The folder store: a private per-user folder with one file per format and a
// lock file, all under names of the store's own (".glim-clipboard-..."), so a
// user's files in a folder named by GLIM_CLIPBOARD_DIR are never touched. The
// folder is found from GLIM_CLIPBOARD_DIR, else $XDG_RUNTIME_DIR/glim-clipboard,
// else $HOME/.cache/glim-clipboard.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/clipboard_store.h"

namespace glim {

namespace {

constexpr std::size_t PATH_CAPACITY = 4096;
constexpr std::int32_t LOCK_WAIT_MS = 1000;
constexpr std::int32_t LOCK_RETRY_MS = 5;
constexpr const char* FOLDER_NAME = "glim-clipboard";
constexpr const char* LOCK_NAME = ".glim-clipboard-lock";

// The open transfer: the folder, held open so that every file is reached
// through it and never through a path that could change, and the lock.
int folder_fd = -1;
int lock_fd = -1;
// empty() asked for, and which formats a put has replaced since.
bool removal_pending = false;
bool text_put = false;
bool bitmap_put = false;

const char* file_name(ClipboardFormat format) {
    return format == CF_TEXT ? ".glim-clipboard-text" : ".glim-clipboard-dib";
}
const char* temporary_name(ClipboardFormat format) {
    return format == CF_TEXT ? ".glim-clipboard-text.new" : ".glim-clipboard-dib.new";
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Appends `part` to the path at `length`; false when it does not fit.
bool append(char (&path)[PATH_CAPACITY], std::size_t& length, const char* part) {
    std::size_t part_length = std::strlen(part);
    if (length + part_length + 1 > PATH_CAPACITY) {
        return false;
    }
    std::memcpy(path + length, part, part_length + 1);
    length += part_length;
    return true;
}

// The folder's path. Under $HOME the .cache folder is made when it is missing.
bool folder_path(char (&path)[PATH_CAPACITY]) {
    std::size_t length = 0;
    path[0] = '\0';
    if (const char* forced = environment("GLIM_CLIPBOARD_DIR")) {
        return append(path, length, forced);
    }
    if (const char* runtime = environment("XDG_RUNTIME_DIR")) {
        return append(path, length, runtime) && append(path, length, "/") &&
               append(path, length, FOLDER_NAME);
    }
    const char* home = environment("HOME");
    if (home == nullptr || !append(path, length, home) || !append(path, length, "/.cache")) {
        return false;
    }
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return append(path, length, "/") && append(path, length, FOLDER_NAME);
}

// The folder's name without empty and "." components, each ".." taking away
// the component before it, so that the checks below see the last component
// the user wrote: "link/", "link/." and "link/sub/.." all end in the link and
// meet its refusal. (The kernel would read the last one as the parent of the
// link's target; this reading is the stricter.) Never longer than the name.
void normalize_folder(char (&path)[PATH_CAPACITY]) {
    char out[PATH_CAPACITY];
    const bool absolute = path[0] == '/';
    const std::size_t base = absolute ? 1 : 0;
    std::size_t length = 0;
    if (absolute) {
        out[length++] = '/';
    }
    std::size_t removable = 0;  // components in `out` that a ".." may take away
    std::size_t at = 0;
    while (path[at] != '\0') {
        while (path[at] == '/') {
            ++at;
        }
        const std::size_t start = at;
        while (path[at] != '\0' && path[at] != '/') {
            ++at;
        }
        const std::size_t size = at - start;
        if (size == 0 || (size == 1 && path[start] == '.')) {
            continue;
        }
        if (size == 2 && path[start] == '.' && path[start + 1] == '.') {
            if (removable > 0) {
                while (length > base && out[length - 1] != '/') {
                    --length;
                }
                if (length > base) {
                    --length;  // the slash before it
                }
                --removable;
                continue;
            }
            if (absolute) {
                continue;  // the root's parent is the root
            }
            // A relative name that climbs above its start keeps its "..".
        } else {
            ++removable;
        }
        if (length > base) {
            out[length++] = '/';
        }
        std::memcpy(out + length, path + start, size);
        length += size;
    }
    if (length == 0) {
        out[length++] = '.';
    }
    out[length] = '\0';
    std::memcpy(path, out, length + 1);
}

// A folder is ours to use when it is a real folder (not a link), owned by us
// and writable by nobody else.
bool is_private_folder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int open_folder() {
    char path[PATH_CAPACITY];
    if (!folder_path(path)) {
        return -1;
    }
    normalize_folder(path);
    bool created = mkdir(path, 0700) == 0;
    if (!created && errno != EEXIST) {
        return -1;
    }
    struct stat link_info{};
    if (lstat(path, &link_info) != 0 || S_ISLNK(link_info.st_mode)) {
        return -1;
    }
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // The checks are made on the folder that was opened, not on its name.
    if (created) {
        fchmod(fd, 0700);  // the umask may have taken bits we need
    }
    struct stat info{};
    if (fstat(fd, &info) != 0 || !is_private_folder(info) || info.st_ino != link_info.st_ino ||
        info.st_dev != link_info.st_dev) {
        close(fd);
        return -1;
    }
    return fd;
}

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Takes the exclusive lock, retrying while another process holds it.
bool take_lock(int fd) {
    std::int64_t deadline = now_ms() + LOCK_WAIT_MS;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (now_ms() >= deadline) {
            return false;
        }
        timespec pause{0, LOCK_RETRY_MS * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool remove_file(const char* name) { return unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT; }

bool write_all(int fd, const std::uint8_t* bytes, std::uint32_t size) {
    std::uint32_t written = 0;
    while (written < size) {
        ssize_t count = write(fd, bytes + written, size - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::uint32_t>(count);
    }
    return true;
}

bool read_all(int fd, std::uint8_t* bytes, std::uint32_t size) {
    std::uint32_t taken = 0;
    while (taken < size) {
        ssize_t count = read(fd, bytes + taken, size - taken);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        taken += static_cast<std::uint32_t>(count);
    }
    return true;
}

// Gives the unnamed file `fd` the name `name` in the folder.
bool link_unnamed(int fd, const char* name) {
    if (linkat(fd, "", folder_fd, name, AT_EMPTY_PATH) == 0) {
        return true;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, folder_fd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

namespace folder_store {

bool open() {
    folder_fd = open_folder();
    if (folder_fd < 0) {
        return false;
    }
    // Never through a link and never waiting: a FIFO or a device under the
    // store's names is refused at once by the check of its type.
    lock_fd = openat(folder_fd, LOCK_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info{};
    if (lock_fd < 0 || fstat(lock_fd, &info) != 0 || !S_ISREG(info.st_mode) || !take_lock(lock_fd)) {
        close();
        return false;
    }
    // With the lock held no put is under way: a temporary left here is one a
    // run killed between its naming and its rename (SIGKILL, which no handler
    // sees) left behind, and it goes.
    (void)remove_file(temporary_name(CF_TEXT));
    (void)remove_file(temporary_name(CF_DIB));
    return true;
}

bool empty() {
    // Nothing is removed yet: the old data stays until the new is in place.
    removal_pending = true;
    return true;
}

bool put(ClipboardFormat format, const std::uint8_t* bytes, std::uint32_t size) {
    // Written beside the real file and renamed over it once it is on disk, so a
    // reader finds the old block or the new one, never part of one. The file
    // is made without a name where the file system can, and named only once
    // whole, so a run ended meanwhile leaves nothing behind.
    const char* temporary = temporary_name(format);
    if (!remove_file(temporary)) {
        return false;
    }
    bool unnamed = true;
    int fd = openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        unnamed = false;
        fd = openat(folder_fd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    }
    if (fd < 0) {
        removal_pending = false;  // the old data stays, whole
        return false;
    }
    bool written = fchmod(fd, 0600) == 0 && write_all(fd, bytes, size) && fsync(fd) == 0;
    // The name and the rename with every ending signal held off between them.
    sigset_t ending;
    sigfillset(&ending);
    sigdelset(&ending, SIGSEGV);
    sigdelset(&ending, SIGBUS);
    sigdelset(&ending, SIGFPE);
    sigdelset(&ending, SIGILL);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    written = written && (!unnamed || link_unnamed(fd, temporary));
    written = ::close(fd) == 0 && written;
    const bool renamed =
        written && renameat(folder_fd, temporary, folder_fd, file_name(format)) == 0;
    if (!renamed) {
        remove_file(temporary);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!renamed) {
        removal_pending = false;  // the old data stays, whole
        return false;
    }
    fsync(folder_fd);
    (format == CF_TEXT ? text_put : bitmap_put) = true;
    return true;
}

MemoryBlock* take(ClipboardFormat format) {
    int fd = openat(folder_fd, file_name(format), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info{};
    MemoryBlock* block = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        info.st_size <= static_cast<off_t>(MAX_BLOCK_BYTES)) {
        std::uint32_t size = static_cast<std::uint32_t>(info.st_size);
        // Room for one more byte: text always comes back NUL-terminated.
        block = make_block(size, size + 1);
        if (block != nullptr && !read_all(fd, block->bytes.get(), size)) {
            delete block;
            block = nullptr;
        }
        if (block != nullptr && format == CF_TEXT && std::memchr(block->bytes.get(), 0, size) == nullptr) {
            block->size = size + 1;
        }
    }
    ::close(fd);
    return block;
}

void close() {
    if (removal_pending && folder_fd >= 0) {
        if (!text_put) remove_file(file_name(CF_TEXT));
        if (!bitmap_put) remove_file(file_name(CF_DIB));
        fsync(folder_fd);
    }
    removal_pending = false;
    text_put = false;
    bitmap_put = false;
    if (lock_fd >= 0) {
        ::close(lock_fd);  // closing the last descriptor releases the lock
        lock_fd = -1;
    }
    if (folder_fd >= 0) {
        ::close(folder_fd);
        folder_fd = -1;
    }
}

}  // namespace folder_store

}  // namespace glim
