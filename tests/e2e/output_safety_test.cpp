// Nothing lost on a failed write, run with the real programs: glimko's output
// replaced whole (full disk, file size limit, a signal, a reader at the same
// time), links followed or refused by the shared-folder rule, FIFOs and
// devices written in place, the clipboard folder store never blocking and
// never touching a user's files, and glimsa's lost output reported as 74.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "e2e/e2e_support.h"

using namespace glim;

namespace {

namespace fs = std::filesystem;

// Serves as user id and group id alike: exec_child passes it to setgid and setuid, and the
// settings give it files, links and folders that must not belong to the user running the test.
constexpr uid_t OTHER_USER = 65534;
// Stands for the user running the test, in the settings below.
constexpr uid_t SELF = static_cast<uid_t>(-1);
// A run that takes longer has hung: it is killed and the case fails.
constexpr int RUN_DEADLINE_MS = 30000;

// LOG: "log.bin" in the run's folder, opened for appending, as `>> log.bin` does.
// BROKEN: a pipe whose reader is gone.
enum class Stdout : std::uint8_t { PIPE, CLOSED, FULL, LOG, BROKEN };

// Everything exec_child needs for one run. `cwd` has to be filled in, as Scene::launch does: chdir
// to an empty path fails and the child exits with 126.
struct Launch {
    // Handed to execv, which does not search PATH, so this is a path and not a bare name.
    const char* program = GLIMKO_PATH;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> env;  // "NAME=value" added to the environment
    Stdout out = Stdout::PIPE;
    long file_size_limit = -1;  // bytes, -1 for none; SIGXFSZ stays at its default
    uid_t uid = 0;              // 0: the test's own user; else run as this user
};

// A reaped run sets either `exit_code` or `signal` and leaves the other at its default. A run that
// could not be started keeps all the defaults, so its -1 matches no expected exit code.
struct Finished {
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
    bool hung = false;
    std::string out;
    std::string err;
};

// The parent's side of a run: the child and the reading ends of its two pipes. -1 means not
// started for `pid`, and closed or never opened for the descriptors.
struct Running {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// The programs copied where any user may run them: a run as another user
// must not depend on where the checkout lives (a private home folder, a
// folder of mode 0700 as mktemp -d makes). "" when they cannot be copied.
const std::string& reachable_copy(const char* program) {
    // The folder of the copies, removed when the test binary ends.
    struct Copies {
        std::string folder;
        Copies() {
            std::string pattern = "/tmp/glim_programs_XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) return;
            folder = pattern;
            std::error_code error;
            bool copied = chmod(pattern.c_str(), 0755) == 0;
            for (const char* original : {GLIMKO_PATH, GLIMSA_PATH}) {
                const fs::path copy = fs::path(pattern) / fs::path(original).filename();
                fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
                copied = copied && !error && chmod(copy.c_str(), 0755) == 0;
            }
            if (copied) {
                paths[0] = (fs::path(pattern) / fs::path(GLIMKO_PATH).filename()).string();
                paths[1] = (fs::path(pattern) / fs::path(GLIMSA_PATH).filename()).string();
            }
        }
        ~Copies() {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
        std::string paths[2];
    };
    static const Copies copies;
    return copies.paths[std::string(program) == GLIMKO_PATH ? 0 : 1];
}

[[noreturn]] void exec_child(const Launch& launch, int out_fd, int err_fd) {
    if (chdir(launch.cwd.c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C", 1);  // the bytes compared must not depend on the user's locale
    for (const std::string& entry : launch.env) putenv(const_cast<char*>(entry.c_str()));
    umask(022);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (launch.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                           static_cast<rlim_t>(launch.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    dup2(err_fd, 2);
    if (launch.out == Stdout::PIPE) {
        dup2(out_fd, 1);
    } else if (launch.out == Stdout::CLOSED) {
        close(1);
    } else if (launch.out == Stdout::BROKEN) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) _exit(126);
        close(ends[0]);
        close(ends[1]);
    } else if (launch.out == Stdout::LOG) {
        const int log = open("log.bin", O_WRONLY | O_APPEND | O_CLOEXEC);
        if (log < 0 || dup2(log, 1) != 1) _exit(126);
    } else {
        const int full = open("/dev/full", O_WRONLY);
        if (full != 1) {
            dup2(full, 1);
            close(full);
        }
    }
    if (launch.uid != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(launch.uid) != 0 || setuid(launch.uid) != 0)) {
        _exit(126);
    }
    const char* program = launch.uid != 0 ? reachable_copy(launch.program).c_str() : launch.program;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
}

// Forks the program and returns at once, leaving the caller free to send a signal before it calls
// finish, which must follow to close the pipes and reap the child. A failure shows as a `pid` of
// -1.
Running start(const Launch& launch) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    Running running;
    // Close-on-exec keeps the spare pipe ends out of the program. A reading end left open there
    // would hide a broken pipe, and a second writing end would outlive a closed standard output.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return running;
    running.pid = fork();
    if (running.pid == 0) exec_child(launch, out[1], err[1]);
    // As long as the parent holds a writing end, read never reports the end of the pipe, and
    // finish would wait for its deadline on every run.
    close(out[1]);
    close(err[1]);
    if (running.pid < 0) {
        close(out[0]);
        close(err[0]);
        return running;
    }
    running.out = out[0];
    running.err = err[0];
    return running;
}

// Uses the monotonic clock, so setting the system's time during a run does not move the deadline.
// 12 s and 345678901 ns give 12000 + 345 = 12345.
std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reads both pipes to their end and reaps the program; kills it at the deadline.
Finished finish(Running& running) {
    Finished finished;
    // After a failed start there is nothing to read or reap, and waitpid with -1 would wait for
    // any child, such as a Scene's helper.
    if (running.pid < 0) return finished;
    const std::int64_t deadline = now_ms() + RUN_DEADLINE_MS;
    char chunk[4096];
    // Both pipes are served in one loop: reading one to its end first could block for good once
    // the program had filled the other. poll skips an entry whose descriptor is -1, so a finished
    // pipe needs no special care.
    while (running.out >= 0 || running.err >= 0) {
        pollfd fds[2] = {{running.out, POLLIN, 0}, {running.err, POLLIN, 0}};
        // Worked out anew on each turn, so a program that keeps printing cannot stretch its time.
        const int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) {
            finished.hung = true;
            kill(running.pid, SIGKILL);
            break;
        }
        // An interrupted poll reports no events, so the loop below reads nothing and the outer
        // loop polls again.
        if (poll(fds, 2, left) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? running.out : running.err;
            // Any event counts, not just POLLIN: when the writer has gone, poll may report POLLHUP
            // alone, and only the read that follows returns the 0 that closes this side.
            if (fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? finished.out : finished.err).append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // `fd` refers to the field in `running`, so the -1 is what ends the outer loop
                // once both sides are done.
                close(fd);
                fd = -1;
            }
        }
    }
    // Only a deadline or a failed poll leaves a pipe open here.
    for (int fd : {running.out, running.err}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    // Also collects a program that was just killed at the deadline; it then shows `hung` together
    // with SIGKILL as its signal.
    waitpid(running.pid, &status, 0);
    if (WIFEXITED(status)) finished.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
    return finished;
}

Finished run(const Launch& launch) {
    Running running = start(launch);
    return finish(running);
}

// A string can hold the zero bytes of a bitmap, so files and captured output are compared with the
// same ==.
std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = e2e::read_file(path);
    return {bytes.begin(), bytes.end()};
}

void write_text(const std::string& path, const std::string& text) {
    e2e::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Read once, before the tests start. It is the expected bitmap wherever a case of the table writes
// 01234 with the options 0 and 0.
const std::string WORKED_EXAMPLE =
    read_text(std::string(GLIM_TEST_DATA) + "/golden/writer/worked_example.bmp");

// glimko's last lines for each outcome.
const std::string SUCCESS_LINE = "    success!!\n";
const std::string WRITE_FAILED_LINE = "    Unsuccess!!\n";
std::string failure_lines(std::uint16_t status) {
    return "    Unsuccess!!\n" + std::string(writer_message(status));
}

// Bitmaps compared without printing their bytes.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << actual.size() << " bytes, not the " << expected.size() << " expected";
}

// An empty `end` fits every text, which is how a table entry without an `ending` accepts any
// output. The sizes are compared first because the subtraction would wrap around for a text
// shorter than `end`.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> names_in(const std::string& folder) {
    // Names with a leading dot are listed too, so a hidden temporary file shows up. A folder that
    // cannot be opened yields an empty list instead of an exception.
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the name itself, so a link shows as a link and not as its target. The result
// holds type and permission bits, hence the 07777 masks at the callers; 0 stands for a name that
// cannot be examined and matches no file type.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// One case's folder (the programs' working folder), what the case holds open
// in it, and a file system mounted there; all undone when the case ends.
class Scene {
  public:
    Scene() {
        // mkdtemp writes the chosen name into this string and makes the folder with mode 0700. If
        // that fails `dir_` stays empty, which the table's test checks before it uses the folder.
        std::string pattern = testing::TempDir() + "glim_output_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~Scene() {
        if (fd >= 0) close(fd);
        // A helper may still be waiting in open for a reader that never came, so it is killed
        // before it is waited for.
        if (helper > 0) {
            kill(helper, SIGKILL);
            waitpid(helper, nullptr, 0);
        }
        // Has to come before the removal, as a folder with a file system mounted on it cannot be
        // deleted. MNT_DETACH takes the mount away even while something in it is still in use.
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A copy would kill the same helper and remove the same folder a second time.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    [[nodiscard]] const std::string& dir() const { return dir_; }
    [[nodiscard]] std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // A run of `program` in the folder, the store in its "cb" folder.
    [[nodiscard]] Launch launch(const char* program, std::vector<std::string> args) const {
        Launch l;
        l.program = program;
        l.args = std::move(args);
        l.cwd = dir_;
        l.env = {"GLIM_CLIPBOARD_DIR=cb"};
        return l;
    }
    // glimko's bitmap of `text` under `name`, as a step of a case's setting.
    bool write_symbol(const std::string& text, const std::string& name) const {
        // Judged by the last line printed and not by the exit code. It runs as the test's own
        // user, since `uid` is left at 0, so under root the file belongs to root. `name` may carry
        // a suffix, as in "tiny/sym.bmp/8".
        return ends_with(run(launch(GLIMKO_PATH, {"0", "0", "*" + text, name})).out, SUCCESS_LINE);
    }
    // What glimsa reads from `name`.
    [[nodiscard]] std::string read_symbol(const std::string& name) const {
        // Returns standard output alone, so a failed read shows up as a text that differs from the
        // expected one, such as "56789\n".
        return run(launch(GLIMSA_PATH, {name})).out;
    }

    // The reading end of a FIFO, kept open for as long as the program may write to it.
    int fd = -1;
    // A child process that feeds a FIFO.
    pid_t helper = -1;
    // Set only after mount succeeded, so the destructor does not unmount a folder that is not a
    // mount point.
    std::string mounted;

  private:
    std::string dir_;
};

// ---------------------------------------------------------------- settings

// Each returns an empty text, or why the case cannot be set up here (a skip).
using Setting = std::function<std::string(Scene&)>;
// Each checks what the run left behind.
using Check = std::function<void(Scene&, const Finished&)>;

std::string nothing(Scene&) {
    return "";
}

// The old text differs from the 01234 that most write cases produce, so a kept file can be told
// from a replaced one.
std::string old_symbol(Scene& s) {
    return s.write_symbol("56789", "sym.bmp") ? "" : "glimko could not write sym.bmp";
}

std::string store_folder(Scene& s) {
    return mkdir(s.file("cb").c_str(), 0700) == 0 ? "" : "no folder for the store";
}

// The store's folder with a FIFO under one of the store's own names.
Setting store_with_fifo(const char* name) {
    // The lambda copies the pointer and not the characters, and it runs long after this call, so
    // `name` has to be a string literal or live as long.
    return [=](Scene& s) -> std::string {
        const std::string why = store_folder(s);
        return mkfifo(s.file(std::string("cb/") + name).c_str(), 0600) == 0 ? why : "no FIFO";
    };
}

// An 8 KiB file system holding the 8-bit bitmap of 01234, 7614 bytes: no
// room for the 24-bit one.
std::string tiny_disk(Scene& s) {
    if (geteuid() != 0) return "mounting a tmpfs needs root";
    const std::string tiny = s.file("tiny");
    mkdir(tiny.c_str(), 0755);
    // With pages of 4 KiB the size gives two pages, and 7614 bytes occupy both, so a temporary
    // file beside sym.bmp finds no room for its data.
    if (mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=8k") != 0) {
        return std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    // Recorded before the symbol is written, so the mount is undone even if that step fails.
    s.mounted = tiny;
    return s.write_symbol("01234", "tiny/sym.bmp/8") ? ""
                                                     : "the 8-bit symbol did not fit the tmpfs";
}

// A sticky folder that everybody may write, as /tmp, holding a link to the
// secret outside it; `link_owner` owns the link and `folder_owner` the folder.
Setting shared_folder(const char* link, const char* link_text, uid_t link_owner,
                      uid_t folder_owner) {
    // The two owners pick the outcome. A link of OTHER_USER in a folder of SELF belongs neither to
    // the runner nor to the folder's owner, and the cases expect a refusal. With OTHER_USER for
    // both, or SELF for both, they expect the link to be followed. The text pointers are copied as
    // they are, so they have to be literals.
    return [=](Scene& s) -> std::string {
        if ((link_owner != SELF || folder_owner != SELF) && geteuid() != 0) {
            return "only root can give a link to another user";
        }
        // SELF is resolved only now, when the case runs, to the user the test really has.
        const uid_t link_uid = link_owner == SELF ? geteuid() : link_owner;
        const uid_t folder_uid = folder_owner == SELF ? geteuid() : folder_owner;
        write_text(s.file("secret"), "secret");
        // 0640 differs from the 0644 of a new file, so replaced_through can see that the old bits
        // were carried over.
        chmod(s.file("secret").c_str(), 0640);
        const std::string shared = s.file("shared");
        // mkdir's mode is cut by the test's own umask, so chmod sets the exact bits, with 01000 as
        // the sticky bit.
        if (mkdir(shared.c_str(), 0777) != 0 || chmod(shared.c_str(), 01777) != 0 ||
            chown(shared.c_str(), folder_uid, folder_uid) != 0) {
            return "no shared folder";
        }
        const std::string path = shared + "/" + link;
        // lchown changes the owner of the link; chown would follow it and give away the secret.
        if (symlink(link_text, path.c_str()) != 0 ||
            lchown(path.c_str(), link_uid, link_uid) != 0) {
            return "no link in the shared folder";
        }
        return "";
    };
}

// Whether the other user can run the programs in the scene's folder, which
// is opened to others: "" or why not.
std::string other_user_can_work_in(Scene& s) {
    if (geteuid() != 0) return "only root can run the programs as another user";
    if (reachable_copy(GLIMKO_PATH).empty() || reachable_copy(GLIMSA_PATH).empty())
        return "the programs cannot be copied where another user may run them";
    if (chmod(s.dir().c_str(), 0755) != 0) return "the folder cannot be opened to others";
    const pid_t probe = fork();
    if (probe == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
            _exit(1);
        const bool reached = access(reachable_copy(GLIMKO_PATH).c_str(), X_OK) == 0 &&
                             access(s.dir().c_str(), X_OK) == 0;
        _exit(reached ? 0 : 2);
    }
    int status = 1;
    if (probe < 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status))
        return "this system does not let root become another user";
    if (WEXITSTATUS(status) == 1) return "this system does not let root become another user";
    if (WEXITSTATUS(status) != 0)
        return "another user cannot reach the test's temporary folder (" + testing::TempDir() + ")";
    return "";
}

// A sticky folder that everybody may write, owned by the user, where another
// user has put a file anyone may write (or a FIFO) under the name the user writes.
Setting planted_in_shared_folder(bool fifo) {
    return [=](Scene& s) -> std::string {
        if (geteuid() != 0) return "only root can give a file to another user";
        const std::string shared = s.file("shared");
        const std::string planted = shared + "/planted.bmp";
        if (mkdir(shared.c_str(), 0777) != 0 || chmod(shared.c_str(), 01777) != 0)
            return "no shared folder";
        if (fifo) {
            if (mkfifo(planted.c_str(), 0666) != 0) return "no FIFO";
        } else {
            write_text(planted, "planted");
        }
        if (chmod(planted.c_str(), 0666) != 0 ||
            chown(planted.c_str(), OTHER_USER, OTHER_USER) != 0)
            return "the file cannot be given to another user";
        // A reader waiting on the FIFO, as the planter would have one.
        if (fifo) s.fd = open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return "";
    };
}

// The secret is as it was, and so is the link.
void secret_kept(Scene& s, const Finished&) {
    EXPECT_EQ(read_text(s.file("secret")), "secret");
    // A program that replaced the name itself would leave the secret untouched but turn the link
    // into a plain file.
    EXPECT_TRUE(S_ISLNK(mode_of(s.file("shared/planted.bmp"))));
}

// The link's target holds the new bitmap with its old bits, the link stays.
Check replaced_through(const char* link, const char* target_name) {
    return [=](Scene& s, const Finished&) {
        EXPECT_TRUE(S_ISLNK(mode_of(s.file(link))));
        EXPECT_TRUE(same_bytes(read_text(s.file(target_name)), WORKED_EXAMPLE));
        // The mask drops the file type; 0640 is what shared_folder gave the secret.
        EXPECT_EQ(mode_of(s.file(target_name)) & 07777, 0640u);
    };
}

// sym.bmp holds the old symbol, whole, and nothing else was left beside it.
void old_symbol_kept(Scene& s, const Finished&) {
    // Reading the symbol back with glimsa shows that the old file is still usable, and the exact
    // list of names shows that no temporary file stayed.
    EXPECT_EQ(s.read_symbol("sym.bmp"), "56789\n");
    EXPECT_EQ(names_in(s.dir()), std::vector<std::string>{"sym.bmp"});
}

// ---------------------------------------------------------------- the table

struct OutputCase {
    // Names the case in failure traces and in the line printed for a skipped one.
    std::string title = {};
    const char* program = GLIMKO_PATH;
    std::vector<std::string> args = {};
    Setting setting = nothing;
    Stdout out = Stdout::PIPE;
    // Replaces the environment that Scene::launch fills in, so the store's folder has to be named
    // here again.
    std::vector<std::string> env = {"GLIM_CLIPBOARD_DIR=cb"};
    uid_t uid = 0;              // 0: the test's own user
    long file_size_limit = -1;  // bytes, -1 for none
    int exit_code = 0;
    std::string ending = {};  // the end of standard output; "" for any
    // Left empty when the exit code, the ending and standard error say enough.
    Check check = nullptr;
};

const std::vector<std::string> WRITE_01234 = {"0", "0", "*01234", "sym.bmp"};

// The environment of a glimko that meets a file system without O_TMPFILE:
// it then makes its temporary file under a name.
const std::vector<std::string> NO_UNNAMED_FILES_ENV = {
    "LD_PRELOAD=" NO_UNNAMED_FILES, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};

std::vector<OutputCase> output_cases() {
    std::vector<OutputCase> cases = {
        // A new file and a replaced one.
        {.title = "new file: 0666 less the umask, no temporary left",
         .args = WRITE_01234,
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
                 EXPECT_EQ(mode_of(s.file("sym.bmp")) & 07777, 0644u);
                 EXPECT_EQ(names_in(s.dir()), std::vector<std::string>{"sym.bmp"});
             }},
        {.title = "replaced file keeps its bits",
         .args = WRITE_01234,
         .setting =
             [](Scene& s) {
                 const std::string why = old_symbol(s);
                 chmod(s.file("sym.bmp").c_str(), 0604);
                 return why;
             },
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
                 EXPECT_EQ(mode_of(s.file("sym.bmp")) & 07777, 0604u);
             }},

        {.title = "file system without unnamed files: a new file by its named temporary",
         .args = WRITE_01234,
         .env = NO_UNNAMED_FILES_ENV,
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
                 EXPECT_EQ(mode_of(s.file("sym.bmp")) & 07777, 0644u);
                 EXPECT_EQ(names_in(s.dir()), std::vector<std::string>{"sym.bmp"});
             }},
        {.title = "file system without unnamed files: a file replaced, its bits kept",
         .args = WRITE_01234,
         .setting =
             [](Scene& s) {
                 const std::string why = old_symbol(s);
                 chmod(s.file("sym.bmp").c_str(), 0604);
                 return why;
             },
         .env = NO_UNNAMED_FILES_ENV,
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
                 EXPECT_EQ(mode_of(s.file("sym.bmp")) & 07777, 0604u);
                 EXPECT_EQ(names_in(s.dir()), std::vector<std::string>{"sym.bmp"});
             }},
        {.title = "file system without unnamed files: a file size limit leaves nothing",
         .args = WRITE_01234,
         .setting = old_symbol,
         .env = NO_UNNAMED_FILES_ENV,
         .file_size_limit = 4096,
         .exit_code = 255,
         .ending = WRITE_FAILED_LINE,
         .check = old_symbol_kept},

        // Failed writes: the old file stays whole, no new name appears.
        {.title = "full disk keeps the old file",
         .args = {"0", "0", "*56789", "tiny/sym.bmp"},
         .setting = tiny_disk,
         .exit_code = 255,
         .ending = WRITE_FAILED_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_EQ(s.read_symbol("tiny/sym.bmp"), "01234\n");
                 EXPECT_EQ(names_in(s.file("tiny")), std::vector<std::string>{"sym.bmp"});
             }},
        {.title = "full disk leaves no new file",
         .args = {"0", "0", "*56789", "tiny/new.bmp"},
         .setting = tiny_disk,
         .exit_code = 255,
         .ending = WRITE_FAILED_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_EQ(names_in(s.file("tiny")), std::vector<std::string>{"sym.bmp"});
             }},
        {.title = "file size limit: a failed write, not a death",
         .args = WRITE_01234,
         .setting = old_symbol,
         .file_size_limit = 4096,
         .exit_code = 255,
         .ending = WRITE_FAILED_LINE,
         .check = old_symbol_kept},

        // Links.
        {.title = "planted link in a shared folder is refused",
         .args = {"0", "0", "*01234", "shared/planted.bmp"},
         .setting = shared_folder("planted.bmp", "../secret", OTHER_USER, SELF),
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR),
         .check = secret_kept},
        {.title = "planted link to a folder, further up the name, is refused",
         .args = {"0", "0", "*01234", "shared/up/secret"},
         .setting = shared_folder("up", "..", OTHER_USER, SELF),
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR),
         .check = [](Scene& s,
                     const Finished&) { EXPECT_EQ(read_text(s.file("secret")), "secret"); }},
        {.title = "own link leading to a planted one is refused",
         .args = {"0", "0", "*01234", "mine.bmp"},
         .setting =
             [](Scene& s) {
                 const std::string why =
                     shared_folder("planted.bmp", "../secret", OTHER_USER, SELF)(s);
                 const bool linked = symlink("shared/planted.bmp", s.file("mine.bmp").c_str()) == 0;
                 return linked ? why : "no link";
             },
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR),
         .check = secret_kept},
        {.title = "planted file in a shared folder is refused, not written in place",
         .args = {"0", "0", "*01234", "shared/planted.bmp"},
         .setting = planted_in_shared_folder(false),
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR),
         .check =
             [](Scene& s, const Finished& f) {
                 EXPECT_EQ(read_text(s.file("shared/planted.bmp")), "planted");
                 EXPECT_NE(f.err.find("another user's file in a shared folder"), std::string::npos);
             }},
        {.title = "planted FIFO in a shared folder is refused",
         .args = {"0", "0", "*01234", "shared/planted.bmp"},
         .setting = planted_in_shared_folder(true),
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR),
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(S_ISFIFO(mode_of(s.file("shared/planted.bmp"))));
             }},
        {.title = "link of the shared folder's owner is followed",
         .args = {"0", "0", "*01234", "shared/planted.bmp"},
         .setting = shared_folder("planted.bmp", "../secret", OTHER_USER, OTHER_USER),
         .ending = SUCCESS_LINE,
         .check = replaced_through("shared/planted.bmp", "secret")},
        {.title = "own link in a shared folder: its target replaced, the link kept",
         .args = {"0", "0", "*01234", "shared/planted.bmp"},
         .setting = shared_folder("planted.bmp", "../secret", SELF, SELF),
         .ending = SUCCESS_LINE,
         .check = replaced_through("shared/planted.bmp", "secret")},
        {.title = "chain of links to a name not yet made",
         .args = {"0", "0", "*01234", "a.bmp"},
         .setting =
             [](Scene& s) {
                 mkdir(s.file("sub").c_str(), 0755);
                 const bool made = symlink("b.bmp", s.file("a.bmp").c_str()) == 0 &&
                                   symlink("sub/../sub/new.bmp", s.file("b.bmp").c_str()) == 0;
                 return made ? "" : "no links";
             },
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(S_ISLNK(mode_of(s.file("a.bmp"))));
                 EXPECT_TRUE(S_ISLNK(mode_of(s.file("b.bmp"))));
                 EXPECT_TRUE(same_bytes(read_text(s.file("sub/new.bmp")), WORKED_EXAMPLE));
             }},

        // Names that are not plain files are written in place.
        {.title = "FIFO as output",
         .args = {"0", "0", "*01234", "out.fifo"},
         .setting =
             [](Scene& s) {
                 if (mkfifo(s.file("out.fifo").c_str(), 0644) != 0) return "no FIFO";
                 // Open for reading first, so that the writer's open does not
                 // wait; a pipe holds the whole bitmap.
                 s.fd = open(s.file("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                 return s.fd >= 0 ? "" : "the FIFO cannot be opened";
             },
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 std::string bytes(WORKED_EXAMPLE.size() + 1, '\0');
                 const ssize_t n = read(s.fd, bytes.data(), bytes.size());
                 bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                 EXPECT_TRUE(same_bytes(bytes, WORKED_EXAMPLE));
                 EXPECT_TRUE(S_ISFIFO(mode_of(s.file("out.fifo"))));
             }},
        {.title = "device as output",
         .args = {"0", "0", "*01234", "/dev/null"},
         .ending = SUCCESS_LINE,
         .check = [](Scene&, const Finished&) { EXPECT_TRUE(S_ISCHR(mode_of("/dev/null"))); }},
        {.title = "standard output by its /dev name",
         .args = {"0", "0", "*01234", "/dev/stdout"},
         .ending = SUCCESS_LINE,
         .check =
             [](Scene&, const Finished& f) {
                 EXPECT_NE(f.out.find(WORKED_EXAMPLE), std::string::npos);
             }},
        {.title = "standard output appending to a file stays appending",
         .args = {"0", "0", "*01234", "/dev/stdout"},
         .setting =
             [](Scene& s) {
                 write_text(s.file("log.bin"), "LOG\n");
                 return "";
             },
         .out = Stdout::LOG,
         .check =
             [](Scene& s, const Finished&) {
                 const std::string log = read_text(s.file("log.bin"));
                 EXPECT_EQ(log.rfind("LOG\n  Tarvomo\n", 0), 0u) << log.substr(0, 40);
                 EXPECT_NE(log.find(WORKED_EXAMPLE), std::string::npos);
                 EXPECT_TRUE(ends_with(log, SUCCESS_LINE));
             }},
        {.title = "descriptor name of a descriptor open for reading",
         .args = {"0", "0", "*01234", "/dev/fd/0"},
         .exit_code = app::FILE_NAME_ERROR,
         .ending = failure_lines(app::FILE_NAME_ERROR)},
        {.title = "FIFO as the data file",
         .args = {"0", "0", "data.fifo", "sym.bmp"},
         .setting =
             [](Scene& s) {
                 const std::string fifo = s.file("data.fifo");
                 if (mkfifo(fifo.c_str(), 0644) != 0) return "no FIFO";
                 s.helper = fork();
                 if (s.helper == 0) {
                     const int fd = open(fifo.c_str(), O_WRONLY);
                     _exit(fd >= 0 && write(fd, "01234", 5) == 5 ? 0 : 1);
                 }
                 return s.helper > 0 ? "" : "no writer for the FIFO";
             },
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
             }},

        // The clipboard folder store.
        {.title = "FIFO as the store's bitmap",
         .program = GLIMSA_PATH,
         .args = {"@cb"},
         .setting = store_with_fifo(".glim-clipboard-dib"),
         .exit_code = 131,
         .ending = "?E131\n"},
        {.title = "FIFO as the store's text",
         .args = {"0", "0", "@cb", "sym.bmp"},
         .setting = store_with_fifo(".glim-clipboard-text"),
         .exit_code = app::CLIPBOARD_ERROR,
         .ending = failure_lines(app::CLIPBOARD_ERROR)},
        {.title = "FIFO as the store's lock",
         .program = GLIMSA_PATH,
         .args = {"@cb"},
         .setting = store_with_fifo(".glim-clipboard-lock"),
         .exit_code = 131,
         .ending = "?E131\n"},
        {.title = "user's files and FIFOs in the store's folder are left alone",
         .args = {"0", "0", "*01234", "@cb"},
         .setting =
             [](Scene& s) {
                 std::string why = store_folder(s);
                 write_text(s.file("cb/text"), "my text");
                 write_text(s.file("cb/lock"), "my lock");
                 if (mkfifo(s.file("cb/dib").c_str(), 0600) != 0) why += "no FIFO";
                 return why;
             },
         .ending = SUCCESS_LINE,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_EQ(s.read_symbol("@cb"), "01234\n");
                 EXPECT_EQ(read_text(s.file("cb/text")), "my text");
                 EXPECT_EQ(read_text(s.file("cb/lock")), "my lock");
                 EXPECT_TRUE(S_ISFIFO(mode_of(s.file("cb/dib"))));
             }},

        // glimsa's output lost.
        {.title = "glimsa into a full disk",
         .program = GLIMSA_PATH,
         .args = {"sym.bmp"},
         .setting = old_symbol,
         .out = Stdout::FULL,
         .exit_code = 74},
        {.title = "glimsa with standard output closed",
         .program = GLIMSA_PATH,
         .args = {"sym.bmp"},
         .setting = old_symbol,
         .out = Stdout::CLOSED,
         .exit_code = 74},
        {.title = "glimsa's report into a full disk",
         .program = GLIMSA_PATH,
         .args = {"sym.bmp", "@ts"},
         .setting = old_symbol,
         .out = Stdout::FULL,
         .exit_code = 74},
        {.title = "glimsa's failed read into a full disk",
         .program = GLIMSA_PATH,
         .args = {"missing.bmp"},
         .out = Stdout::FULL,
         .exit_code = 74},
        {.title = "glimsa into a pipe whose reader is gone",
         .program = GLIMSA_PATH,
         .args = {"sym.bmp"},
         .setting = old_symbol,
         .out = Stdout::BROKEN,
         .exit_code = 74},
        {.title = "glimko into a full disk: the bitmap written, the run lost",
         .args = WRITE_01234,
         .out = Stdout::FULL,
         .exit_code = 74,
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
             }},
        {.title = "glimko into a pipe whose reader is gone",
         .args = WRITE_01234,
         .out = Stdout::BROKEN,
         .exit_code = 74},
        {.title = "glimko's help into a full disk",
         .args = {"--help"},
         .out = Stdout::FULL,
         .exit_code = 74},
        {.title = "clipboard on a full store keeps the old bitmap",
         .args = {"0", "0", "*01234", "@cb"},
         .setting =
             [](Scene& s) {
                 const std::string why = store_folder(s);
                 return s.write_symbol("56789", "@cb") ? why : "no bitmap on the clipboard";
             },
         .file_size_limit = 4096,
         .exit_code = app::CLIPBOARD_ERROR,
         .ending = failure_lines(app::CLIPBOARD_ERROR),
         .check =
             [](Scene& s, const Finished&) {
                 EXPECT_EQ(s.read_symbol("@cb"), "56789\n");
                 EXPECT_EQ(names_in(s.file("cb")).size(), 2u);  // the bitmap and the lock
             }},
        {.title = "glimsa to the clipboard and a full disk: the clipboard still takes the text",
         .program = GLIMSA_PATH,
         .args = {"sym.bmp", "@cb"},
         .setting = old_symbol,
         .out = Stdout::FULL,
         .exit_code = 74,
         .check =
             [](Scene& s, const Finished&) {
                 const Finished again = run(s.launch(GLIMKO_PATH, {"0", "0", "@cb", "again.bmp"}));
                 EXPECT_TRUE(ends_with(again.out, SUCCESS_LINE)) << again.out;
                 EXPECT_EQ(s.read_symbol("again.bmp"), "56789\n");
             }},
    };

    // A linked store folder, by every spelling: refused, nothing made behind it.
    for (const char* spelling :
         {"cblink", "cblink/", "cblink/.", "cblink//", "cblink/./", "./cblink/./."}) {
        cases.push_back(
            {.title = std::string("store folder spelt ") + spelling,
             .args = {"0", "0", "*01234", "@cb"},
             .setting =
                 [](Scene& s) {
                     const std::string why = store_folder(s);
                     return symlink("cb", s.file("cblink").c_str()) == 0 ? why : "no link";
                 },
             .env = {std::string("GLIM_CLIPBOARD_DIR=") + spelling},
             .exit_code = app::CLIPBOARD_ERROR,
             .ending = failure_lines(app::CLIPBOARD_ERROR),
             .check = [](Scene& s,
                         const Finished&) { EXPECT_TRUE(names_in(s.file("cb")).empty()); }});
    }

    // As another user, where root's rights do not blur the rules.
    const auto as_other_user = [](Setting then) {
        return [then](Scene& s) -> std::string {
            const std::string why = other_user_can_work_in(s);
            return why.empty() ? then(s) : why;
        };
    };
    cases.push_back({.title = "folder that takes no new file: written in place",
                     .args = WRITE_01234,
                     .setting = as_other_user([](Scene& s) {
                         const std::string why = old_symbol(s);
                         chmod(s.file("sym.bmp").c_str(), 0666);
                         return why;
                     }),
                     .uid = OTHER_USER,
                     .ending = SUCCESS_LINE,
                     .check = [](Scene& s, const Finished&) {
                         EXPECT_TRUE(same_bytes(read_text(s.file("sym.bmp")), WORKED_EXAMPLE));
                         EXPECT_EQ(names_in(s.dir()), std::vector<std::string>{"sym.bmp"});
                     }});
    cases.push_back({.title = "read-only file in the user's own folder is not replaced",
                     .args = {"0", "0", "*01234", "own/sym.bmp"},
                     .setting = as_other_user([](Scene& s) {
                         const std::string own = s.file("own");
                         const bool made =
                             mkdir(own.c_str(), 0755) == 0 &&
                             s.write_symbol("56789", "own/sym.bmp") &&
                             chmod((own + "/sym.bmp").c_str(), 0444) == 0 &&
                             chown((own + "/sym.bmp").c_str(), OTHER_USER, OTHER_USER) == 0 &&
                             chown(own.c_str(), OTHER_USER, OTHER_USER) == 0;
                         return made ? "" : "no folder for the other user";
                     }),
                     .uid = OTHER_USER,
                     .exit_code = app::FILE_NAME_ERROR,
                     .ending = failure_lines(app::FILE_NAME_ERROR),
                     .check = [](Scene& s, const Finished&) {
                         EXPECT_EQ(s.read_symbol("own/sym.bmp"), "56789\n");
                     }});
    return cases;
}

TEST(OutputSafety, RunsLoseNothingAndFollowOnlySafeNames) {
    for (const OutputCase& c : output_cases()) {
        SCOPED_TRACE(c.title);
        Scene scene;
        ASSERT_FALSE(scene.dir().empty());
        const std::string why = c.setting(scene);
        if (!why.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.title.c_str(), why.c_str());
            continue;
        }
        Launch launch = scene.launch(c.program, c.args);
        launch.env = c.env;
        launch.out = c.out;
        launch.uid = c.uid;
        launch.file_size_limit = c.file_size_limit;
        const Finished finished = run(launch);
        if (finished.hung) {
            ADD_FAILURE() << "the run hung and was killed";
            continue;
        }
        EXPECT_EQ(finished.signal, 0);
        EXPECT_EQ(finished.exit_code, c.exit_code) << finished.err;
        EXPECT_TRUE(ends_with(finished.out, c.ending))
            << finished.out.substr(finished.out.size() > 200 ? finished.out.size() - 200 : 0);
        const std::string name = std::string(c.program) == GLIMKO_PATH ? "glimko: " : "glimsa: ";
        if (c.exit_code == 74) {
            EXPECT_EQ(finished.err, name + "the result could not be written to standard output\n");
        } else if (c.exit_code != 0) {
            // One line naming the program (the lines themselves: options_test).
            EXPECT_EQ(finished.err.rfind(name, 0), 0u) << finished.err;
            EXPECT_EQ(finished.err.find('\n'), finished.err.size() - 1) << finished.err;
        } else {
            EXPECT_EQ(finished.err, "");
        }
        if (c.check) c.check(scene, finished);
    }
}

// True once the running program holds a file without a name in `folder`
// (its descriptor's link reads "<folder>/#<inode> (deleted)"); false when it
// ended first or the deadline passed.
bool holds_unnamed_file(pid_t pid, const std::string& folder) {
    std::error_code error;
    const std::string prefix = fs::canonical(folder, error).string() + "/#";
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::int64_t deadline = now_ms() + RUN_DEADLINE_MS; now_ms() < deadline;) {
        DIR* listing = opendir(descriptors.c_str());
        if (listing == nullptr) return false;
        bool found = false;
        while (const dirent* entry = readdir(listing)) {
            char target[4096];
            const ssize_t length =
                readlinkat(dirfd(listing), entry->d_name, target, sizeof target - 1);
            if (length > 0 && std::string(target, static_cast<std::size_t>(length))
                                      .compare(0, prefix.size(), prefix) == 0) {
                found = true;
            }
        }
        closedir(listing);
        if (found) return true;
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid) {
            return false;
        }
        usleep(20);
    }
    return false;
}

// Starts glimko and sends it `signal_number` at the first sign of its write
// in `folder`: the unnamed file held open, or, for a named temporary, the
// first name made or written there. (Not the unnamed file's linking: a
// SIGKILL between the link under a temporary name and the rename over the
// old file, two system calls apart, is the one moment nothing can mend.)
Running start_and_signal(const Launch& launch, const std::string& folder, bool named,
                         int signal_number) {
    if (!named) {
        Running running = start(launch);
        if (holds_unnamed_file(running.pid, folder)) kill(running.pid, signal_number);
        return running;
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY);
    Running running = start(launch);
    pollfd event{watch, POLLIN, 0};
    if (watch >= 0 && poll(&event, 1, RUN_DEADLINE_MS) == 1) kill(running.pid, signal_number);
    if (watch >= 0) close(watch);
    return running;
}

// Each signal that ends a run, sent at the first sign of the write in the
// folder (the file made, or written): the name keeps the old bitmap or the
// new one, whole, and no temporary file is left behind, SIGKILL included.
// The same where the file system makes no file without a name, and the
// temporary has one: every signal that can be caught removes it (SIGKILL,
// which cannot, is left out there). SIGPIPE is ignored by the programs: that
// run simply finishes.
TEST(OutputSafety, SignalDuringTheWriteLeavesAWholeFile) {
    Scene scene;
    // M4-L with 22-pixel modules: bitmaps of about 0.9 MB, long enough in the
    // writing for the signal to land in it.
    const std::vector<std::string> new_args = {"0", "5", "*22222", "sym.bmp", "22"};
    ASSERT_TRUE(ends_with(run(scene.launch(GLIMKO_PATH, new_args)).out, SUCCESS_LINE));
    const std::string new_bytes = read_text(scene.file("sym.bmp"));
    ASSERT_TRUE(ends_with(run(scene.launch(GLIMKO_PATH, {"0", "5", "*11111", "sym.bmp", "22"})).out,
                          SUCCESS_LINE));
    const std::string old_bytes = read_text(scene.file("sym.bmp"));
    ASSERT_NE(old_bytes, new_bytes);

    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        Launch launch = scene.launch(GLIMKO_PATH, new_args);
        if (named) {
            launch.env.insert(launch.env.end(), NO_UNNAMED_FILES_ENV.begin(),
                              NO_UNNAMED_FILES_ENV.end());
        }
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                        SIGPIPE, SIGXCPU, SIGVTALRM, SIGKILL}) {
            if (named && signal_number == SIGKILL) continue;
            SCOPED_TRACE(strsignal(signal_number));
            int ended_by_signal = 0;
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(round);
                write_text(scene.file("sym.bmp"), old_bytes);
                Running running = start_and_signal(launch, scene.dir(), named, signal_number);
                const Finished finished = finish(running);
                ended_by_signal += finished.signal == signal_number ? 1 : 0;
                const std::string now = read_text(scene.file("sym.bmp"));
                EXPECT_TRUE(now == old_bytes || now == new_bytes) << now.size() << " bytes";
                std::vector<std::string> names = names_in(scene.dir());
                // A SIGKILL that lands between the new file's naming and the
                // rename over the old one (no call links over a name) leaves
                // that name, holding the whole new bitmap: the one window the
                // manual page states. Any other leftover is a fault.
                if (signal_number == SIGKILL && names.size() == 2 && names[1] == "sym.bmp" &&
                    names[0].rfind(".sym.bmp.", 0) == 0) {
                    EXPECT_EQ(read_text(scene.file(names[0])), new_bytes);
                    std::remove(scene.file(names[0]).c_str());
                    names = names_in(scene.dir());
                }
                EXPECT_EQ(names, std::vector<std::string>{"sym.bmp"});
            }
            // Otherwise every run finished first, and the rounds showed nothing.
            if (signal_number != SIGPIPE) {
                EXPECT_GT(ended_by_signal, 0);
            }
        }
    }
}

// The same for the clipboard's folder store: a signal during the put leaves
// the old bitmap or the new one, and none of the store's temporary files.
TEST(OutputSafety, SignalDuringAClipboardPutLeavesNoTemporary) {
    Scene scene;
    ASSERT_EQ(store_folder(scene), "");
    const std::vector<std::string> new_args = {"0", "5", "*22222", "@cb", "22"};
    int ended_by_signal = 0;
    for (const int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(scene.write_symbol("11111", "@cb"));
            Running running =
                start_and_signal(scene.launch(GLIMKO_PATH, new_args), scene.file("cb"), false,
                                 signal_number);
            const Finished finished = finish(running);
            ended_by_signal += finished.signal == signal_number ? 1 : 0;
            const std::string now = scene.read_symbol("@cb");
            EXPECT_TRUE(now == "11111\n" || now == "22222\n") << now;
            EXPECT_EQ(names_in(scene.file("cb")),
                      (std::vector<std::string>{".glim-clipboard-dib", ".glim-clipboard-lock"}));
        }
    }
    EXPECT_GT(ended_by_signal, 0);
}

// Another user swaps two names of theirs in a shared folder, over and over,
// while glimko (run as root, the victim) writes through one of them: never
// does a swap send the write to the victim's file.
TEST(OutputSafety, NamesSwappedInASharedFolderNeverReachAnotherFile) {
    struct Race {
        const char* title;
        const char* output;  // what glimko writes, in the scene's folder
        const char* victim;  // the victim's file a swapped name leads to
        // The other user's two names, one of them the name glimko walks.
        std::function<bool(const std::string& shared)> plant;
        const char* name;
        const char* other;
    };
    const std::vector<Race> races = {
        {"FIFO and a link to the victim's file", "shared/x.bmp", "secret",
         [](const std::string& shared) {
             return mkfifo((shared + "/x.bmp").c_str(), 0666) == 0 &&
                    symlink("../secret", (shared + "/alt").c_str()) == 0;
         },
         "x.bmp", "alt"},
        {"folder and a link to the victim's folder", "shared/d/sub/x.bmp", "vdir/sub/x.bmp",
         [](const std::string& shared) {
             return mkdir((shared + "/d").c_str(), 0777) == 0 &&
                    mkdir((shared + "/d/sub").c_str(), 0777) == 0 &&
                    symlink("../vdir", (shared + "/alt").c_str()) == 0;
         },
         "d", "alt"},
    };
    constexpr int ROUNDS = 150;
    for (const Race& race : races) {
        SCOPED_TRACE(race.title);
        Scene scene;
        const std::string why = other_user_can_work_in(scene);
        if (!why.empty()) GTEST_SKIP() << why;
        write_text(scene.file("secret"), "secret");
        ASSERT_EQ(mkdir(scene.file("vdir").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(scene.file("vdir/sub").c_str(), 0755), 0);
        write_text(scene.file("vdir/sub/x.bmp"), "secret");
        const std::string shared = scene.file("shared");
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);

        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        scene.helper = fork();
        ASSERT_GE(scene.helper, 0);
        if (scene.helper == 0) {
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0 ||
                !race.plant(shared)) {
                _exit(1);
            }
            const int folder = open(shared.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            // A reader on the FIFO, so that a writer's open never waits.
            const int reader = open((shared + "/x.bmp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            static_cast<void>(reader);
            if (write(ready[1], "r", 1) != 1) _exit(1);
            for (;;) renameat2(folder, race.name, folder, race.other, RENAME_EXCHANGE);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user could not plant the names";
        close(ready[0]);

        int hung = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            const Finished finished =
                run(scene.launch(GLIMKO_PATH, {"0", "0", "*01234", race.output}));
            hung += finished.hung ? 1 : 0;
        }
        kill(scene.helper, SIGKILL);
        waitpid(scene.helper, nullptr, 0);
        scene.helper = -1;
        EXPECT_EQ(hung, 0);
        EXPECT_EQ(read_text(scene.file(race.victim)), "secret");
    }
}

// glimsa in a loop over a file that glimko rewrites in a loop beside it:
// every read finds one of the two symbols, whole.
TEST(OutputSafety, ReaderNeverSeesATornFile) {
    Scene scene;
    const std::array<std::string, 2> texts = {"01234", "56789"};
    // Alternates between the two texts: an even `i` writes 01234, an odd one 56789.
    const auto rewrite = [&](std::size_t i) {
        return run(scene.launch(GLIMKO_PATH, {"0", "0", "*" + texts[i % 2], "sym.bmp", "12"}))
                   .exit_code == 0;
    };
    // Makes the file before any reader starts, so a missing file later counts as torn. The writer
    // goes on with index 1, so its first rewrite already changes the text.
    ASSERT_TRUE(rewrite(0));
    // Carries no data: closing the parent's writing end is the sign to stop. Close-on-exec keeps
    // the programs started meanwhile from holding that end open.
    int stop[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // With its own copy of the writing end open, the child would never see the pipe hang up
        // and would rewrite for ever.
        close(stop[1]);
        // poll with no waiting time returns 0 while the parent's end is open, and 1 for the
        // hang-up once it is closed.
        int rewrites = 0;
        // Until the test closes its end of the pipe.
        for (pollfd ended{stop[0], POLLIN, 0}; poll(&ended, 1, 0) == 0; ++rewrites) {
            // 255 is kept for a failed rewrite, which is why the count below stops at 250.
            if (!rewrite(static_cast<std::size_t>(rewrites) + 1)) _exit(255);
        }
        // An exit status holds eight bits, so a count of 300 would arrive as 44. Leaving by _exit
        // also keeps the child from running the Scene's destructor, which would delete the folder
        // under the reader.
        _exit(rewrites < 250 ? rewrites : 250);
    }
    close(stop[0]);
    int torn = 0;
    for (int read = 0; read < 100; ++read) {
        const Finished finished = run(scene.launch(GLIMSA_PATH, {"sym.bmp"}));
        // A half-written file would make glimsa fail or print something else; either symbol is
        // right, since the moment of the read is left to chance.
        const bool whole = finished.exit_code == 0 &&
                           (finished.out == texts[0] + "\n" || finished.out == texts[1] + "\n");
        torn += whole ? 0 : 1;
    }
    // Has to come before waitpid, as the writer goes on until this end is closed.
    close(stop[1]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(torn, 0);
    // Only after a normal exit does the status hold the writer's count.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "a rewrite failed";
    // Guards against a run that proves nothing: with hardly any rewrites, the reads would have met
    // a file at rest.
    EXPECT_GE(WEXITSTATUS(status), 5) << "too few rewrites overlapped the reads";
}

}  // namespace
