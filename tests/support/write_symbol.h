// Symbols for the tests, written by the encoder from a text handed over as
// the programs hand it (NUL-terminated, in a chosen mode and format), and
// their rows as text to compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"

namespace test_support {

// encode_symbol of `text` (up to its first NUL) in `mode` as format `format`
// (0..7) into `matrix`: its status; `side`, when given, gets the side in
// modules that the encoder reports.
inline glim::WriteStatus write_symbol(glim::ModuleMatrix& matrix, const std::string& text,
                                      glim::Mode mode, std::uint16_t format,
                                      std::uint16_t* side = nullptr) {
    glim::EncodeResult result{};
    glim::WriteContext context{};
    context.format = format;
    context.mode = mode;
    context.text = reinterpret_cast<const unsigned char*>(text.c_str());
    context.matrix = &matrix;
    context.result = &result;
    const glim::WriteStatus status = glim::encode_symbol(context);
    if (side != nullptr) *side = result.size;
    return status;
}

// Rows 0 .. side - 1 of `matrix`, top row first, as # for dark and . for light.
inline std::vector<std::string> module_rows(const glim::ModuleMatrix& matrix, std::uint16_t side) {
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < side; ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < side; ++x)
            row += glim::module_at(matrix, x, y) == 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace test_support
