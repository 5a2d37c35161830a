// The tries of one read attempt on a located symbol: the grid sampled turned
// by whole degrees and decoded, as sampled or transposed, for the slice loop
// and for the second chances that read a located symbol of their own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decode/decode_matrix.h"
#include "locate/locator_state.h"
#include "locate/read_attempt.h"

namespace glim {

// The module matrix turned over about its diagonal, as a mirrored symbol
// samples: module (x, y) becomes (y, x).
[[nodiscard]] ModuleMatrix transposed(const ModuleMatrix& matrix);

// The grids the tries of one read attempt sampled, as sampled: bit t of
// `sampled` set when try t ran. A try's grid depends only on the located
// symbol and the try, so the mirrored tries on the same symbol decode these
// rather than sample them again.
struct SampledTries {
    std::array<ModuleMatrix, READ_TRIES> grids;
    std::uint32_t sampled;
};

// The tries of one read attempt on a located symbol, the grid turned about
// the finder's direction (a, b), transposed with `mirrored`, sound symbols
// only with `sound_only`: SUCCESS at the first that decodes (text and summary
// in `text` and `info`), otherwise the status of the last try that ran
// (SUCCESS when none ran). With `kept`, each try's grid goes there.
[[nodiscard]] ReadStatus read_tries(LocatorState& state, std::int32_t a, std::int32_t b,
                                    bool mirrored, bool sound_only, std::span<char> text,
                                    SymbolInfo& info, SampledTries* kept = nullptr);

// The mirrored tries on the grids read_tries kept: each transposed and
// decoded, sound symbols only, with read_tries' outcome; with `read_try`,
// the try that read.
[[nodiscard]] ReadStatus mirrored_tries(const SampledTries& kept, std::span<char> text,
                                        SymbolInfo& info, std::int32_t* read_try = nullptr);

}  // namespace glim
