// Running one of the real programs from a test or a survey tool: no shell,
// a fixed argument list, standard output and standard error captured, and the
// C locale unless the caller asks for another, so that the bytes compared do
// not depend on the environment the tests run in.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int exit_code;    // -1 when the program did not end normally
    std::string out;  // everything it wrote to standard output
    std::string err;  // everything it wrote to standard error
};

struct RunOptions {
    std::vector<std::string> env;  // "NAME=value" entries set after LC_ALL=C, so they win
    std::string input;             // standard input's bytes (else /dev/null-like: empty)
    std::string cwd;               // the folder it runs in; empty for the test's own
};

// Runs `program` with `args`, standard output and standard error captured.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});
