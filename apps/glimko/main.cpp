// glimko: writes one Micro QR Code symbol per run.
#include <clocale>
#include <csignal>

#include "common/console.h"
#include "glimko/command_line.h"

int main(int argc, char** argv) {
    // A file size limit then fails the write, which the run reports, instead
    // of ending the program halfway through it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader gone from the pipe is a failed write of standard output, which
    // the run reports as lost (74), not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    glim::hold_standard_descriptors();
    // The user's locale: its character set chooses how the own texts are written.
    std::setlocale(LC_ALL, "");
    return glim::run_writer(argc, argv);
}
