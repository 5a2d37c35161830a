// A program as glimsa and glimko are built: it sees the public face and the
// programs' common folder, and (with GLIM_PROBE_STAGE) tries to reach a stage
// of the pipeline, which the build must refuse.
#include <glim/glim.h>

#include "common/messages.h"
#if defined(GLIM_PROBE_STAGE)
#include "locate/binarize.h"
#endif

int main() {
    const glim::WorkspacePtr workspace = glim::make_workspace();
    return workspace && !glim::reader_english(131).empty() ? 0 : 1;
}
