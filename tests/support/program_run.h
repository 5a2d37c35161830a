// Running one of the real programs from a test or a survey tool: no shell,
// a fixed argument list, standard output captured.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int exit_code;    // -1 when the program did not end normally
    std::string out;  // everything it wrote to standard output
};

// Runs `program` with `args`, standard output captured.
RunResult run_program(const std::string& program, const std::vector<std::string>& args);
