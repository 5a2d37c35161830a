// Output files written whole or not at all. The name is resolved once, on
// descriptors: every folder on the way is opened (as a path, never through a
// link) from the one before it, every link meets the shared-folder rule before
// its text is spliced in, and the final name is looked at, opened, made and
// renamed through its folder's descriptor alone, so that nobody can swap a
// name between the look and the write. A new file is made unnamed in that
// folder and given its name only once it is whole.
#include "common/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
// The file system type of /proc.
constexpr long PROC_FILE_SYSTEM = 0x9fa0;
// The signals whose default action ends the program and that a handler can
// take: a named temporary file is removed before any of them ends the run.
constexpr std::array<int, 16> ENDING_SIGNALS{
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR,  SIGSYS};

enum class TargetKind : std::uint8_t { REFUSED, PLAIN, DEVICE_OR_PIPE, DESCRIPTOR, MAGIC_LINK };

// Where a name leads once its links are followed.
struct OutputTarget {
    TargetKind kind;
    int folder;               // PLAIN, DEVICE_OR_PIPE, MAGIC_LINK: the folder, open as a path
    char leaf[NAME_MAX + 1];  // the name in it
    int descriptor;           // DESCRIPTOR: the program's own descriptor the name stands for
    bool exists;              // PLAIN: a file is there now, described by `old`
    struct stat old;          // PLAIN, DEVICE_OR_PIPE: what the name was when looked at
};

// The walk over a name: what is left of it, with each link's text spliced in
// where the link stood.
struct NameWalk {
    char rest[PATH_CAPACITY];
    char spliced[PATH_CAPACITY];
    char component[NAME_MAX + 1];
    char link_text[PATH_CAPACITY];
};

OutputTarget target;
NameWalk walk;
// Why the last name was refused, where the walk knows better than the name.
const char* refusal = "";

// The temporary file while it has a name, for the signal handler.
volatile std::sig_atomic_t temporary_armed = 0;
int temporary_folder = -1;
char temporary_name[NAME_MAX + 1];
// Why the last rename over the final name failed, or 0.
int rename_error = 0;

bool copy_text(char* out, std::size_t capacity, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length + 1 > capacity) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

int open_folder_at(int folder, const char* name) {
    return openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Moves the walk into `next`, a folder just opened; false when it could not be.
bool enter(int& folder, int next) {
    if (next < 0) return false;
    close(folder);
    folder = next;
    return true;
}

// A sticky folder that others may write, as /tmp.
bool is_shared(const struct stat& folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// The kernel's protected-symlinks rule, and its rule for files and FIFOs,
// kept whether or not the kernel keeps them: in a shared folder only a name
// of the user's own or of the folder's owner is followed or written, so that
// nobody can plant a name there that sends the write elsewhere or lets them
// read it.
bool may_use(int folder, const struct stat& entry) {
    struct stat info {};
    if (fstat(folder, &info) != 0) return false;
    return !is_shared(info) || entry.st_uid == geteuid() || entry.st_uid == info.st_uid;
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

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `folder` is the program's own descriptor folder in /proc (as
// /proc/self/fd, /dev/fd and /proc/thread-self/fd lead to).
bool is_own_descriptor_folder(int folder) {
    struct statfs system {};
    if (fstatfs(folder, &system) != 0 || system.f_type != PROC_FILE_SYSTEM) return false;
    struct stat info {};
    if (fstat(folder, &info) != 0) return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat candidate {};
        if (stat(own, &candidate) == 0 && same_inode(info, candidate)) return true;
    }
    return false;
}

// The descriptor a name in the descriptor folder stands for, or -1.
int descriptor_number(const char* name) {
    if (name[0] < '0' || name[0] > '9') return -1;
    long value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > INT_MAX / 10) return -1;
        value = value * 10 + (*c - '0');
    }
    return value <= INT_MAX ? static_cast<int>(value) : -1;
}

// Follows `name` to the file it names, into `target`. Every component is
// looked at through the descriptor of its folder: a folder is opened from
// there, a link checked and spliced in, and the last one is the file. Anything
// the kernel would refuse for a file opened for writing (a folder, a missing
// folder on the way, a loop, a name too long), a link that may not be followed
// and a planted file leave the kind REFUSED.
void resolve(const char* name) {
    target.kind = TargetKind::REFUSED;
    target.exists = false;
    target.folder = -1;
    refusal = "";
    if (name[0] == '\0' || !copy_text(walk.rest, PATH_CAPACITY, name)) return;
    int folder = open(name[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    // The link at the name's end, when the name's end is a link's text being
    // walked: its folder (held open) and its name.
    int last_link_folder = -1;
    char last_link[NAME_MAX + 1];
    int hops = 0;
    std::size_t at = 0;
    const auto give = [&](TargetKind kind, int in) {
        target.kind = kind;
        target.folder = in;
        if (in != folder) close(folder);
        if (in != last_link_folder && last_link_folder >= 0) close(last_link_folder);
    };
    for (;;) {
        while (walk.rest[at] == '/') ++at;
        if (walk.rest[at] == '\0') break;  // the name ends in a folder
        const std::size_t start = at;
        while (walk.rest[at] != '\0' && walk.rest[at] != '/') ++at;
        if (at - start > NAME_MAX) break;
        std::memcpy(walk.component, walk.rest + start, at - start);
        walk.component[at - start] = '\0';
        const bool last = walk.rest[at] == '\0';

        if (std::strcmp(walk.component, ".") == 0 || std::strcmp(walk.component, "..") == 0) {
            if (last) break;  // a folder
            if (walk.component[1] == '.' && !enter(folder, open_folder_at(folder, ".."))) break;
            continue;
        }
        struct stat info {};
        if (fstatat(folder, walk.component, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) break;
            if (is_own_descriptor_folder(folder)) {
                refusal = "the program has no such descriptor open";
                break;
            }
            copy_text(target.leaf, sizeof target.leaf, walk.component);
            struct stat reached {};
            if (last_link_folder >= 0 && fstatat(last_link_folder, last_link, &reached, 0) == 0) {
                // The kernel may reach something that the link's text does
                // not name: a descriptor link of /proc of another process.
                copy_text(target.leaf, sizeof target.leaf, last_link);
                give(TargetKind::MAGIC_LINK, last_link_folder);
                return;
            }
            give(TargetKind::PLAIN, folder);
            return;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++hops > LINK_LIMIT) break;
            if (!may_use(folder, info)) {
                refusal = "a link in a shared folder that neither its owner nor the user made";
                break;
            }
            if (is_own_descriptor_folder(folder)) {
                // /dev/stdout, /dev/fd/N, /proc/self/fd/N: the descriptor
                // itself, written as it stands, appending if it appends.
                target.descriptor = descriptor_number(walk.component);
                if (!last || target.descriptor < 0) break;
                const int flags = fcntl(target.descriptor, F_GETFL);
                if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
                    refusal = flags < 0 ? "the program has no such descriptor open"
                                        : "the descriptor is open for reading only";
                    break;
                }
                give(TargetKind::DESCRIPTOR, -1);
                return;
            }
            const ssize_t length =
                readlinkat(folder, walk.component, walk.link_text, PATH_CAPACITY - 1);
            if (length <= 0) break;
            walk.link_text[length] = '\0';
            if (last) {
                if (last_link_folder >= 0) close(last_link_folder);
                last_link_folder = dup(folder);
                copy_text(last_link, sizeof last_link, walk.component);
            }
            if (!splice_link(at)) break;
            at = 0;
            if (walk.rest[0] == '/' &&
                !enter(folder, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))) {
                break;
            }
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (last || !enter(folder, open_folder_at(folder, walk.component))) break;
            continue;
        }
        if (!last) break;  // a file where a folder must be
        copy_text(target.leaf, sizeof target.leaf, walk.component);
        target.old = info;
        if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
            if (!may_use(folder, info)) {
                refusal = "another user's file in a shared folder";
                break;
            }
        }
        target.exists = S_ISREG(info.st_mode);
        give(S_ISREG(info.st_mode) ? TargetKind::PLAIN : TargetKind::DEVICE_OR_PIPE, folder);
        return;
    }
    close(folder);
    if (last_link_folder >= 0) close(last_link_folder);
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

// Opens the name that was looked at, in its folder and never through a link,
// and writes it in place: only if it is still the file that was checked, and
// (a plain file) emptied first.
OutputResult write_in_place(int folder, const char* name, const struct stat& checked,
                            std::span<const std::uint8_t> bytes) {
    const int fd = openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OutputResult::NAME_REFUSED;
    struct stat now {};
    if (fstat(fd, &now) != 0 || !same_inode(now, checked) ||
        (now.st_mode & S_IFMT) != (checked.st_mode & S_IFMT)) {
        close(fd);
        return OutputResult::NAME_REFUSED;
    }
    bool written = (!S_ISREG(now.st_mode) || ftruncate(fd, 0) == 0) && write_all(fd, bytes);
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

// A fresh ".<leaf>.<random>" in temporary_name.
void next_temporary_name(const char* leaf) {
    const std::size_t stem = strnlen(leaf, TEMPORARY_STEM);
    temporary_name[0] = '.';
    std::memcpy(temporary_name + 1, leaf, stem);
    temporary_name[stem + 1] = '.';
    random_characters(temporary_name + stem + 2);
    temporary_name[stem + 2 + RANDOM_CHARACTERS] = '\0';
}

// A new named file ".<leaf>.<random>" in `folder`, made exclusively (never an
// existing file, never through a link), where the file system makes no
// unnamed one; its name in temporary_name.
int create_named_temporary(int folder, const char* leaf) {
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        next_temporary_name(leaf);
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

// The ending signals, the real-time ones included, as a set.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ENDING_SIGNALS) sigaddset(&set, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&set, signal_number);
    return set;
}

// While it lives, an ending signal removes a named temporary file before the
// program ends; a signal the program ignores stays ignored. block() and
// unblock() keep the signals out while a name is made or taken away, so the
// handler never sees half of either.
class SignalCleanup {
  public:
    SignalCleanup() : ending_(ending_signals()) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            installed_[signal_number] = false;
            if (sigismember(&ending_, signal_number) != 1) continue;
            struct sigaction current {};
            if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = remove_temporary_and_end;
            cleanup.sa_flags = SA_RESETHAND;
            sigemptyset(&cleanup.sa_mask);
            installed_[signal_number] =
                sigaction(signal_number, &cleanup, &saved_[signal_number]) == 0;
        }
    }
    ~SignalCleanup() {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (installed_[signal_number])
                sigaction(signal_number, &saved_[signal_number], nullptr);
        }
    }
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
    void block() { sigprocmask(SIG_BLOCK, &ending_, &previous_); }
    void unblock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  private:
    sigset_t ending_{};
    sigset_t previous_{};
    std::array<struct sigaction, NSIG> saved_{};
    std::array<bool, NSIG> installed_{};
};

// Gives the unnamed file `fd` the name `name` in `folder`.
bool link_unnamed(int fd, int folder, const char* name) {
    if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EACCES && errno != EINVAL) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// The new file's owner and bits, where it replaces one.
bool keep_owner_and_bits(int fd) {
    if (!target.exists) return true;
    // The owner and group stay where the user may give them (root may);
    // elsewhere the file becomes the user's, as any new file does.
    if (target.old.st_uid != geteuid() || target.old.st_gid != getegid()) {
        const bool owner_kept = fchown(fd, target.old.st_uid, target.old.st_gid) == 0 ||
                                fchown(fd, static_cast<uid_t>(-1), target.old.st_gid) == 0;
        static_cast<void>(owner_kept);
    }
    return fchmod(fd, target.old.st_mode & PERMISSION_BITS) == 0;
}

// The file made unnamed in the folder, written, flushed, and only then given
// a name: the final one where there is no file yet, else a temporary one
// renamed over the old file at once, with every ending signal held off
// between the two. A run ended at any moment before leaves nothing.
// Returns false with errno set when the unnamed file could not be made.
bool replace_by_unnamed(int folder, std::span<const std::uint8_t> bytes, OutputResult& result) {
    const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) return false;
    bool written = keep_owner_and_bits(fd) && write_all(fd, bytes) && fsync(fd) == 0;
    result = OutputResult::WRITE_FAILED;
    if (written) {
        const sigset_t ending = ending_signals();
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &ending, &previous);
        bool named = !target.exists && link_unnamed(fd, folder, target.leaf);
        if (!named && (target.exists || errno == EEXIST)) {
            for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
                next_temporary_name(target.leaf);
                if (link_unnamed(fd, folder, temporary_name)) {
                    named = renameat(folder, temporary_name, folder, target.leaf) == 0;
                    if (!named) {
                        rename_error = errno;
                        unlinkat(folder, temporary_name, 0);
                    }
                    break;
                }
                if (errno != EEXIST) break;
            }
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (named) result = OutputResult::WRITTEN;
    }
    close(fd);
    errno = 0;
    return true;
}

// The named way, where the file system makes no unnamed file: the temporary
// file beside the final one, written, flushed and renamed over it; an ending
// signal removes it first.
OutputResult replace_by_named(int folder, std::span<const std::uint8_t> bytes) {
    SignalCleanup cleanup;
    cleanup.block();
    const int fd = create_named_temporary(folder, target.leaf);
    const int create_error = errno;
    if (fd >= 0) {
        temporary_folder = folder;
        temporary_armed = 1;
    }
    cleanup.unblock();
    if (fd < 0) {
        errno = create_error;
        return OutputResult::NAME_REFUSED;
    }
    bool written = keep_owner_and_bits(fd) && write_all(fd, bytes) && fsync(fd) == 0;
    written = close(fd) == 0 && written;

    cleanup.block();
    const bool renamed = written && renameat(folder, temporary_name, folder, target.leaf) == 0;
    if (written && !renamed) rename_error = errno;
    if (!renamed) unlinkat(folder, temporary_name, 0);
    temporary_armed = 0;
    cleanup.unblock();
    return renamed ? OutputResult::WRITTEN : OutputResult::WRITE_FAILED;
}

// A plain file replaced whole. Where the folder takes no new file, the file
// is written in place instead.
OutputResult replace_plain(int folder, std::span<const std::uint8_t> bytes) {
    // A file the user may not write is not replaced behind its back: that is
    // the name error an open for writing gives.
    if (target.exists && faccessat(folder, target.leaf, W_OK, AT_EACCESS) != 0)
        return OutputResult::NAME_REFUSED;

    OutputResult result = OutputResult::WRITE_FAILED;
    rename_error = 0;
    if (!replace_by_unnamed(folder, bytes, result)) {
        const int error = errno;
        const bool unsupported = error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
        if (unsupported) {
            result = replace_by_named(folder, bytes);
        } else {
            result = OutputResult::NAME_REFUSED;
            errno = error;
        }
        if (result == OutputResult::NAME_REFUSED) {
            const int create_error = errno;
            if (create_error == EACCES || create_error == EPERM || create_error == EROFS) {
                return target.exists ? write_in_place(folder, target.leaf, target.old, bytes)
                                     : OutputResult::NAME_REFUSED;
            }
            return create_error == ENOSPC || create_error == EDQUOT ? OutputResult::WRITE_FAILED
                                                                    : OutputResult::NAME_REFUSED;
        }
    }
    // A sticky folder keeps the file of its owner from being replaced by
    // others: that file is written in place.
    if (result == OutputResult::WRITE_FAILED && (rename_error == EPERM || rename_error == EACCES))
        return write_in_place(folder, target.leaf, target.old, bytes);
    // Makes the new name itself last; a folder opened only as a path cannot
    // be flushed, so the flush goes through a readable descriptor of it.
    if (result == OutputResult::WRITTEN) {
        const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0) {
            fsync(readable);
            close(readable);
        }
    }
    return result;
}

// The program's own descriptor, written where it stands and in its own mode.
OutputResult write_descriptor(int fd, std::span<const std::uint8_t> bytes) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return OutputResult::NAME_REFUSED;
    // The console text written so far comes first.
    std::fflush(nullptr);
    return write_all(fd, bytes) ? OutputResult::WRITTEN : OutputResult::WRITE_FAILED;
}

// A /proc link of another process's descriptor: a device, a pipe or a socket
// reached through it is written in place; a plain file is refused.
OutputResult write_magic_link(int folder, const char* name, std::span<const std::uint8_t> bytes) {
    const int fd = openat(folder, name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return OutputResult::NAME_REFUSED;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        close(fd);
        return OutputResult::NAME_REFUSED;
    }
    bool written = write_all(fd, bytes);
    written = close(fd) == 0 && written;
    return written ? OutputResult::WRITTEN : OutputResult::WRITE_FAILED;
}

}  // namespace

const char* output_refusal_cause() {
    return refusal;
}

OutputResult write_output_file(const char* name, std::span<const std::uint8_t> bytes) {
    resolve(name);
    OutputResult result = OutputResult::NAME_REFUSED;
    switch (target.kind) {
        case TargetKind::REFUSED:
            return OutputResult::NAME_REFUSED;
        case TargetKind::DESCRIPTOR:
            return write_descriptor(target.descriptor, bytes);
        case TargetKind::MAGIC_LINK:
            result = write_magic_link(target.folder, target.leaf, bytes);
            break;
        case TargetKind::DEVICE_OR_PIPE:
            result = write_in_place(target.folder, target.leaf, target.old, bytes);
            break;
        case TargetKind::PLAIN:
            result = replace_plain(target.folder, bytes);
            break;
    }
    close(target.folder);
    return result;
}

}  // namespace glim
