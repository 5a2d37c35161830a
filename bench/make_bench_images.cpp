// Writes the benchmark images symbol.bmp and noise.bmp into the folder named
// on the command line (the callgrind script reads them with glimsa).
#include <cstdio>

#include "bench_images.h"
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_bench_images <folder>\n", stderr);
        return 2;
    }
    return bench::write_bench_images(argv[1]) ? 0 : 1;
}
