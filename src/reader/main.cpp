// glimsa: reads a Micro QR Code symbol from a BMP file or the clipboard.
#include "reader/command_line.h"

int main(int argc, char** argv) {
    return glim::run_reader(argc, argv);
}
