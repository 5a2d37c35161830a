// glimko: writes one Micro QR Code symbol per run.
#include "writer/command_line.h"

int main(int argc, char** argv) {
    return glim::run_writer(argc, argv);
}
