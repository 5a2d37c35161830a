// The format pass: Micro QR has one copy of its 15 format bits, and a
// smudge on them loses a symbol whose data is whole. The slice loop hands
// over the grids of each located slice whose format information was beyond
// its BCH repair; each is decoded, as sampled and transposed, with every
// symbol number and mask of the version its timing patterns show.
#include <cstring>

#include "decode/decode_matrix.h"
#include "read/strategies.h"

namespace glim {

void note_format_tries(ReadWorkspace& workspace, const SampledTries& kept, std::uint16_t slice) {
    if (workspace.format_read) return;
    for (std::uint32_t t = 0; t < READ_TRIES; ++t) {
        if ((kept.sampled >> t & 1u) == 0) continue;
        for (const ModuleMatrix& grid : {kept.grids[t], transposed(kept.grids[t])}) {
            if (decode_matrix_any_format(grid, workspace.format_text, workspace.format_info) ==
                ReadStatus::SUCCESS) {
                workspace.format_read = true;
                workspace.format_slice = slice;
                return;
            }
        }
    }
}

SliceOutcome run_format(ReadWorkspace& workspace, const PlaneView&, const SliceHook*) {
    if (!workspace.format_read) return {ReadStatus::FORMAT_UNCORRECTABLE, 0, Pass::FORMAT};
    std::memcpy(workspace.pass_text.data(), workspace.format_text.data(), READ_TEXT_SIZE);
    workspace.pass_info = workspace.format_info;
    return {ReadStatus::SUCCESS, static_cast<std::uint16_t>(workspace.format_slice + 1),
            Pass::FORMAT};
}

}  // namespace glim
