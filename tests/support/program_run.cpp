// posix_spawn with standard input, output and error on pipes, output and
// error read to their ends together, then the exit status collected.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace {

// The name part of "NAME=value".
std::string variable_name(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    // An entry without '=' counts as a name as a whole, so it can still be matched and replaced.
    return equals != nullptr ? std::string(entry, equals) : std::string(entry);
}

// The test's environment with LC_ALL=C, then the caller's entries, each
// replacing any entry of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries{"LC_ALL=C"};
    for (const std::string& entry : extra) entries.push_back(entry);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string name = variable_name(*e);
        bool replaced = false;
        // Whole names are compared, not prefixes. LC_ALL is in entries from the start, so an
        // inherited LC_ALL is dropped here.
        for (const std::string& entry : entries) replaced |= variable_name(entry.c_str()) == name;
        if (!replaced) env.emplace_back(*e);
    }
    // Later entries of the same name win.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // If the caller passes LC_ALL=C.UTF-8, entry 0 (LC_ALL=C) finds its name again at k = 1
        // and is left out; entry 1 is kept.
        bool later = false;
        for (std::size_t k = i + 1; k < entries.size(); ++k) {
            later |= variable_name(entries[k].c_str()) == variable_name(entries[i].c_str());
        }
        if (!later) env.push_back(entries[i]);
    }
    return env;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    // argv and envp hold borrowed pointers, so program, args and env must stay unchanged until
    // posix_spawn returns. A null pointer ends both arrays.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = child_environment(options.env);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    RunResult result{-1, "", ""};
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the child from inheriting the test's pipe ends: holding its own copy of
    // in[1], it would never see the end of its input. The copies that dup2 makes at 0, 1 and 2 do
    // not carry the flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // If out[1] or err[1] stayed open here, read would never return 0 and the loop below would not
    // end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    // A child that never reads its input must not stop the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < options.input.size()) {
        const ssize_t n =
            write(in[1], options.input.data() + written, options.input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);

    std::array<char, 4096> buffer{};
    pollfd watch[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(watch, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN, so any event leads to read, whose 0
            // marks the end. poll skips an entry once its fd is -1.
            if (watch[i].fd < 0 || watch[i].revents == 0) continue;
            const ssize_t n = read(watch[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                close(watch[i].fd);
                watch[i].fd = -1;
                --open_ends;
            }
        }
    }
    int wstatus = 0;
    // A child killed by a signal fails WIFEXITED and leaves the -1 in place.
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.exit_code = WEXITSTATUS(wstatus);
    return result;
}
