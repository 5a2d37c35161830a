// The tries of one read attempt: a located symbol's grid sampled at each
// turn and decoded, as sampled or transposed; the grids kept for the
// mirrored tries on the same symbol.
#include "read/read_tries.h"

namespace glim {

ModuleMatrix transposed(const ModuleMatrix& matrix) {
    ModuleMatrix out{};
    constexpr std::uint16_t stride = (MAX_SIDE + 7) / 8;
    for (std::uint16_t y = 0; y < MAX_SIDE; ++y) {
        for (std::uint16_t x = 0; x < MAX_SIDE; ++x) {
            if (module_at(matrix, x, y) == 1) {
                out.bytes[static_cast<std::size_t>(x) * stride + y / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (y % 8));
            }
        }
    }
    return out;
}

ReadStatus read_tries(LocatorState& state, std::int32_t a, std::int32_t b, bool mirrored,
                      bool sound_only, std::span<char> text, SymbolInfo& info, SampledTries* kept) {
    ReadStatus status = ReadStatus::SUCCESS;
    ModuleMatrix matrix{};
    if (kept != nullptr) kept->sampled = 0;
    for (std::int32_t t = 0; t < READ_TRIES; ++t) {
        // A skipped try leaves the status as the previous try left it.
        if (!sample_try(state, a, b, t, matrix)) {
            continue;
        }
        if (kept != nullptr) {
            kept->grids[static_cast<std::size_t>(t)] = matrix;
            kept->sampled |= 1u << t;
        }
        status = decode_matrix(mirrored ? transposed(matrix) : matrix, text, info, sound_only);
        if (status == ReadStatus::SUCCESS) {
            return ReadStatus::SUCCESS;
        }
    }
    return status;
}

ReadStatus mirrored_tries(const SampledTries& kept, std::span<char> text, SymbolInfo& info,
                          std::int32_t* read_try) {
    ReadStatus status = ReadStatus::SUCCESS;
    for (std::uint32_t t = 0; t < READ_TRIES; ++t) {
        if ((kept.sampled >> t & 1u) == 0) continue;
        status = decode_matrix(transposed(kept.grids[t]), text, info, true);
        if (status == ReadStatus::SUCCESS) {
            if (read_try != nullptr) *read_try = static_cast<std::int32_t>(t);
            return ReadStatus::SUCCESS;
        }
    }
    return status;
}

}  // namespace glim
