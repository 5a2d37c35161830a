// Output files written whole or not at all. The name is resolved by hand, one
// component at a time, so that every link on the way meets the shared-folder
// rule before it is followed; the final file is then replaced through its
// folder's descriptor, by a temporary file of an unguessable name.
#include "common/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace glim {

namespace {

constexpr std::size_t PATH_CAPACITY = 4096;
// Links followed for one name: as many as the kernel follows.
constexpr int LINK_LIMIT = 40;
// Bytes of the final name kept in the temporary's ".<name>.<random>", so that
// it stays below NAME_MAX.
constexpr std::size_t TEMPORARY_STEM = 200;
constexpr std::size_t RANDOM_CHARACTERS = 12;
constexpr int CREATE_ATTEMPTS = 100;
// A new file's mode before the umask, the one fopen gives.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 0777;
// The signals that end a program and that a user sends on purpose.
constexpr std::array<int, 3> ENDING_SIGNALS{SIGHUP, SIGINT, SIGTERM};

enum class TargetKind : std::uint8_t { REFUSED, PLAIN, DEVICE_OR_PIPE };

// Where a name leads once its links are followed.
struct OutputTarget {
    TargetKind kind;
    char folder[PATH_CAPACITY];  // PLAIN: the folder, free of links; "" for the current one
    char leaf[NAME_MAX + 1];     // PLAIN: the file's name in it
    char path[PATH_CAPACITY];    // DEVICE_OR_PIPE: the name to open in place
    bool exists;                 // PLAIN: a file is there now, described by `old`
    struct stat old;
};

// The walk over a name: what is left of it, with each link's text spliced in
// where the link stood, and the last link met at the end of the name.
struct NameWalk {
    char rest[PATH_CAPACITY];
    char spliced[PATH_CAPACITY];
    char component[NAME_MAX + 1];
    char candidate[PATH_CAPACITY];
    char link_text[PATH_CAPACITY];
    char last_link[PATH_CAPACITY];
};

OutputTarget target;
NameWalk walk;

// The temporary file while it exists, for the signal handler.
volatile std::sig_atomic_t temporary_armed = 0;
int temporary_folder = -1;
char temporary_name[NAME_MAX + 1];

bool copy_text(char* out, std::size_t capacity, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length + 1 > capacity) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// `folder` and `name` joined into walk.candidate; "" stands for the current folder.
bool join_candidate(const char* folder, const char* name) {
    const std::size_t folder_length = std::strlen(folder);
    const std::size_t name_length = std::strlen(name);
    const bool slash = folder_length > 0 && folder[folder_length - 1] != '/';
    if (folder_length + (slash ? 1 : 0) + name_length + 1 > PATH_CAPACITY) return false;
    std::memcpy(walk.candidate, folder, folder_length);
    std::size_t at = folder_length;
    if (slash) walk.candidate[at++] = '/';
    std::memcpy(walk.candidate + at, name, name_length + 1);
    return true;
}

// One step up from a folder free of links, where dropping the last component
// is exact. The root stays the root; an empty or climbing relative folder
// climbs one more.
bool leave_folder(char* folder) {
    const std::size_t length = std::strlen(folder);
    if (std::strcmp(folder, "/") == 0) return true;
    const bool climbing =
        length == 0 || (length >= 2 && folder[length - 1] == '.' && folder[length - 2] == '.' &&
                        (length == 2 || folder[length - 3] == '/'));
    if (climbing) {
        const char* step = length == 0 ? ".." : "/..";
        if (length + std::strlen(step) + 1 > PATH_CAPACITY) return false;
        std::strcat(folder, step);
        return true;
    }
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) {
        folder[0] = '\0';
    } else if (slash == folder) {
        folder[1] = '\0';
    } else {
        *slash = '\0';
    }
    return true;
}

// The kernel's protected-symlinks rule, kept whether or not the kernel keeps
// it: in a sticky folder that others may write, only a link of the user's own
// or of the folder's owner is followed, so that nobody can plant a name there
// that sends the write elsewhere.
bool may_follow(const char* folder, const struct stat& link) {
    struct stat info {};
    if (stat(folder[0] != '\0' ? folder : ".", &info) != 0) return false;
    const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// Puts the link's text in front of what is left of the name.
bool splice_link(std::size_t at) {
    const std::size_t text_length = std::strlen(walk.link_text);
    const std::size_t rest_length = std::strlen(walk.rest + at);
    if (text_length + 1 + rest_length + 1 > PATH_CAPACITY) return false;
    std::memcpy(walk.spliced, walk.link_text, text_length);
    walk.spliced[text_length] = '/';
    std::memcpy(walk.spliced + text_length + 1, walk.rest + at, rest_length + 1);
    if (rest_length == 0) walk.spliced[text_length] = '\0';
    std::memcpy(walk.rest, walk.spliced, text_length + 1 + rest_length + 1);
    return true;
}

// Follows `name` to the file it names, into `target`. Every component is
// looked at with lstat: a folder is entered, a link checked and spliced in,
// and the last one is the file. Anything the kernel would refuse for a file
// opened for writing (a folder, a missing folder on the way, a loop, a name
// too long) and a link that may not be followed leave the kind REFUSED.
void resolve(const char* name) {
    target.kind = TargetKind::REFUSED;
    target.exists = false;
    if (name[0] == '\0' || !copy_text(walk.rest, PATH_CAPACITY, name)) return;
    target.folder[0] = name[0] == '/' ? '/' : '\0';
    target.folder[1] = '\0';
    bool ends_in_link = false;  // the name's end is a link's text being walked
    int hops = 0;
    std::size_t at = 0;
    for (;;) {
        while (walk.rest[at] == '/') ++at;
        if (walk.rest[at] == '\0') return;  // the name ends in a folder
        const std::size_t start = at;
        while (walk.rest[at] != '\0' && walk.rest[at] != '/') ++at;
        if (at - start > NAME_MAX) return;
        std::memcpy(walk.component, walk.rest + start, at - start);
        walk.component[at - start] = '\0';
        const bool last = walk.rest[at] == '\0';

        if (std::strcmp(walk.component, ".") == 0 || std::strcmp(walk.component, "..") == 0) {
            if (last) return;  // a folder
            if (walk.component[1] == '.' && !leave_folder(target.folder)) return;
            continue;
        }
        if (!join_candidate(target.folder, walk.component)) return;
        struct stat info {};
        if (lstat(walk.candidate, &info) != 0) {
            if (errno != ENOENT || !last) return;
            struct stat reached {};
            if (ends_in_link && stat(walk.last_link, &reached) == 0) {
                // The kernel reaches something that the link's text does not
                // name: a descriptor link of /proc, as /dev/stdout leads to.
                target.kind = TargetKind::DEVICE_OR_PIPE;
                copy_text(target.path, PATH_CAPACITY, walk.last_link);
                return;
            }
            target.kind = TargetKind::PLAIN;
            copy_text(target.leaf, sizeof target.leaf, walk.component);
            return;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++hops > LINK_LIMIT || !may_follow(target.folder, info)) return;
            const ssize_t length = readlink(walk.candidate, walk.link_text, PATH_CAPACITY - 1);
            if (length <= 0) return;
            walk.link_text[length] = '\0';
            if (last) {
                ends_in_link = true;
                copy_text(walk.last_link, PATH_CAPACITY, walk.candidate);
            }
            if (!splice_link(at)) return;
            at = 0;
            if (walk.rest[0] == '/') copy_text(target.folder, PATH_CAPACITY, "/");
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (last) return;
            copy_text(target.folder, PATH_CAPACITY, walk.candidate);
            continue;
        }
        if (!last) return;  // a file where a folder must be
        if (S_ISREG(info.st_mode)) {
            target.kind = TargetKind::PLAIN;
            target.exists = true;
            target.old = info;
            copy_text(target.leaf, sizeof target.leaf, walk.component);
        } else {
            target.kind = TargetKind::DEVICE_OR_PIPE;
            copy_text(target.path, PATH_CAPACITY, walk.candidate);
        }
        return;
    }
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// The old way, for names that cannot be replaced: open with truncation, write.
OutputResult write_in_place(int folder, const char* name, int extra_flags,
                            std::span<const std::uint8_t> bytes) {
    const int fd =
        openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_flags, NEW_FILE_MODE);
    if (fd < 0) return OutputResult::NAME_REFUSED;
    bool written = write_all(fd, bytes);
    written = close(fd) == 0 && written;
    return written ? OutputResult::WRITTEN : OutputResult::WRITE_FAILED;
}

void random_characters(char* out) {
    constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::uint8_t, RANDOM_CHARACTERS> bytes{};
    if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(bytes.size())) {
        // Early in boot there may be no entropy yet; the clock and the process
        // still give a name nobody can have made ready, and O_EXCL does the rest.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                            (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                            (static_cast<std::uint64_t>(getpid()) << 48);
        for (std::uint8_t& byte : bytes) {
            mix ^= mix << 13;
            mix ^= mix >> 7;
            mix ^= mix << 17;
            byte = static_cast<std::uint8_t>(mix);
        }
    }
    for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i)
        out[i] = ALPHABET[bytes[i] % (sizeof ALPHABET - 1)];
}

// A new file ".<leaf>.<random>" in `folder`, made exclusively (never an
// existing file, never through a link); its name in temporary_name.
int create_temporary(int folder, const char* leaf) {
    const std::size_t stem = strnlen(leaf, TEMPORARY_STEM);
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        temporary_name[0] = '.';
        std::memcpy(temporary_name + 1, leaf, stem);
        temporary_name[stem + 1] = '.';
        random_characters(temporary_name + stem + 2);
        temporary_name[stem + 2 + RANDOM_CHARACTERS] = '\0';
        const int fd = openat(folder, temporary_name,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

extern "C" void remove_temporary_and_end(int signal_number) {
    if (temporary_armed != 0) unlinkat(temporary_folder, temporary_name, 0);
    // The handler was reset on entry: the signal, raised again, ends the
    // program as it would have, once the handler returns.
    raise(signal_number);
}

// While it lives, an ending signal removes the temporary file before the
// program ends; a signal the program ignores stays ignored. block() and
// unblock() keep the signals out while the file is made or taken away, so the
// handler never sees half of either.
class SignalCleanup {
  public:
    SignalCleanup() {
        sigemptyset(&ending_);
        for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
            sigaddset(&ending_, ENDING_SIGNALS[i]);
            installed_[i] = false;
            struct sigaction current {};
            if (sigaction(ENDING_SIGNALS[i], nullptr, &current) != 0 ||
                current.sa_handler == SIG_IGN)
                continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = remove_temporary_and_end;
            cleanup.sa_flags = SA_RESETHAND;
            sigemptyset(&cleanup.sa_mask);
            installed_[i] = sigaction(ENDING_SIGNALS[i], &cleanup, &saved_[i]) == 0;
        }
    }
    ~SignalCleanup() {
        for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
            if (installed_[i]) sigaction(ENDING_SIGNALS[i], &saved_[i], nullptr);
        }
    }
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
    void block() { sigprocmask(SIG_BLOCK, &ending_, &previous_); }
    void unblock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  private:
    sigset_t ending_{};
    sigset_t previous_{};
    std::array<struct sigaction, ENDING_SIGNALS.size()> saved_{};
    std::array<bool, ENDING_SIGNALS.size()> installed_{};
};

// The temporary file beside the final one, written, flushed and renamed over
// it. Where the folder takes no new file, or a sticky folder keeps another
// user's file from being replaced, the file is written in place instead.
OutputResult replace_plain(int folder, std::span<const std::uint8_t> bytes) {
    // A file the user may not write is not replaced behind its back: that is
    // the name error an open for writing gives.
    if (target.exists && faccessat(folder, target.leaf, W_OK, AT_EACCESS) != 0)
        return OutputResult::NAME_REFUSED;

    SignalCleanup cleanup;
    cleanup.block();
    const int fd = create_temporary(folder, target.leaf);
    const int create_error = errno;
    if (fd >= 0) {
        temporary_folder = folder;
        temporary_armed = 1;
    }
    cleanup.unblock();
    if (fd < 0) {
        if (create_error == EACCES || create_error == EPERM || create_error == EROFS) {
            return write_in_place(folder, target.leaf, O_NOFOLLOW, bytes);
        }
        return create_error == ENOSPC || create_error == EDQUOT ? OutputResult::WRITE_FAILED
                                                                : OutputResult::NAME_REFUSED;
    }

    bool written = true;
    if (target.exists) {
        // The owner and group stay where the user may give them (root may);
        // elsewhere the file becomes the user's, as any new file does.
        if (target.old.st_uid != geteuid() || target.old.st_gid != getegid()) {
            const bool owner_kept = fchown(fd, target.old.st_uid, target.old.st_gid) == 0 ||
                                    fchown(fd, static_cast<uid_t>(-1), target.old.st_gid) == 0;
            static_cast<void>(owner_kept);
        }
        written = fchmod(fd, target.old.st_mode & PERMISSION_BITS) == 0;
    }
    written = written && write_all(fd, bytes) && fsync(fd) == 0;
    written = close(fd) == 0 && written;

    cleanup.block();
    const bool renamed = written && renameat(folder, temporary_name, folder, target.leaf) == 0;
    const int rename_error = errno;
    if (!renamed) unlinkat(folder, temporary_name, 0);
    temporary_armed = 0;
    cleanup.unblock();
    if (!renamed) {
        if (written && (rename_error == EPERM || rename_error == EACCES)) {
            return write_in_place(folder, target.leaf, O_NOFOLLOW, bytes);
        }
        return OutputResult::WRITE_FAILED;
    }
    // Makes the rename itself last; a folder opened only as a path cannot be
    // flushed, and the rename stands all the same.
    fsync(folder);
    return OutputResult::WRITTEN;
}

}  // namespace

OutputResult write_output_file(const char* name, std::span<const std::uint8_t> bytes) {
    resolve(name);
    if (target.kind == TargetKind::REFUSED) return OutputResult::NAME_REFUSED;
    if (target.kind == TargetKind::DEVICE_OR_PIPE)
        return write_in_place(AT_FDCWD, target.path, 0, bytes);

    const char* folder_name = target.folder[0] != '\0' ? target.folder : ".";
    int folder = open(folder_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A folder the user may enter and write but not list.
        folder = open(folder_name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (folder < 0) return OutputResult::NAME_REFUSED;
    const OutputResult result = replace_plain(folder, bytes);
    close(folder);
    return result;
}

}  // namespace glim
