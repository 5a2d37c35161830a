// Reads the Micro QR symbol of a picture file and prints its text on standard
// output and its summary on standard error; on a failure, the reader's
// status as glimsa prints it (?E and three digits).
// Usage: read_file <picture file>
#include <glim/glim.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_file <picture file>\n");
        return 2;
    }
    // One workspace serves any number of reads, one at a time.
    const glim::WorkspacePtr workspace = glim::make_workspace();
    if (!workspace) {
        std::fprintf(stderr, "no memory for the workspace\n");
        return 1;
    }
    glim::ReadResult result{};
    if (glim::read_file(*workspace, argv[1], result) != glim::ReadStatus::SUCCESS) {
        std::printf("?E%03u\n", static_cast<unsigned>(glim::code(result.status)));
        return 1;
    }
    std::fwrite(result.text.data(), 1, result.text_length, stdout);
    std::fputs("\n", stdout);
    const char* const levels = "LMQ";
    std::fprintf(stderr, "M%u, level %c, %u codewords corrected, %u%% used, slice %u\n",
                 static_cast<unsigned>(result.version),
                 result.ec_level == glim::LEVEL_NONE ? '-' : levels[result.ec_level],
                 static_cast<unsigned>(result.corrected),
                 static_cast<unsigned>(result.used_percent), static_cast<unsigned>(result.slices));
    return 0;
}
